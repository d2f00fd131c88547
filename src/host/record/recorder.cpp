/*
 * Picks the recorder by the kind of target that --record names. A folder and a picture each have
 * their own, while the video containers and GIF share record_to_video and differ only in the
 * container passed.
 */
#include "host/record/recorder.h"

#include "host/command_line/record_target.h"
#include "host/record/folder_recorder.h"
#include "host/record/picture_recorder.h"
#include "host/video/video_recorder.h"

namespace kelmori {

int record(const Options& options) {
  const std::string& target = options.record.value();
  switch (record_target(target)) {
    case RecordTarget::Folder:
      return record_to_folder(options, target);
    case RecordTarget::Mp4:
      return record_to_video(options, target, VideoContainer::Mp4);
    case RecordTarget::Matroska:
      return record_to_video(options, target, VideoContainer::Matroska);
    case RecordTarget::WebM:
      return record_to_video(options, target, VideoContainer::WebM);
    case RecordTarget::Avi:
      return record_to_video(options, target, VideoContainer::Avi);
    case RecordTarget::Gif:
      return record_to_video(options, target, VideoContainer::Gif);
    case RecordTarget::Picture:
      return record_picture(options, target);
  }
  // Reached only when record_target returns a value that no case lists; without a default label
  // the compiler can warn about a kind left out.
  return 1;
}

}  // namespace kelmori
