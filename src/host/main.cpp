// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line/help_text.h"
#include "host/command_line/moment_check.h"
#include "host/command_line/option_table.h"
#include "host/command_line/options.h"
#include "host/command_line/record_target.h"
#include "host/recorders/folder/folder_recorder.h"
#include "host/recorders/picture/picture_recorder.h"
#include "host/recorders/video/video_recorder.h"
#include "host/session/local_time_of_day.h"
#include "host/signals/interrupt.h"
#include "host/terminal/terminal_host.h"
#include "host/window/sdl_window_host.h"
#include "version.h"

namespace {

// Records what --record names: a folder of frames, one video file or one picture. Returns the
// program's exit code; throws std::runtime_error when the output cannot be written and
// Interrupted when asked to stop.
int record(const kelmori::Options& options) {
  using namespace kelmori;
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
    case RecordTarget::Stream:
      return record_to_video(options, target, VideoContainer::MatroskaStream);
    case RecordTarget::Picture:
      return record_picture(options, target);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelmori;
  Options options;
  // Real time starts at the local time of day; checking the moments surveys the run from
  // there, and the real-time hosts take that survey rather than make it again.
  RealTimeStart start{.time_of_day = local_time_of_day()};
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    // A stream of pictures and sound is no text: on a terminal it is a mistake.
    if (options.record && record_target(*options.record) == RecordTarget::Stream &&
        isatty(STDOUT_FILENO)) {
      const std::string stream = option_name(Option::Record) + " " + kStandardOutputName;
      throw std::invalid_argument(stream +
                                  " writes a Matroska stream to standard output, which is a "
                                  "terminal; send it into a pipe or a file (kelmori " +
                                  stream + " | ffplay -)");
    }
    if (!options.help && !options.version) {
      const bool real_time = !options.record;
      start.survey =
          check_moments(options, real_time ? std::optional(start.time_of_day) : std::nullopt);
    }
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "kelmori: %s\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kelmori %s\n", KELMORI_VERSION);
    return 0;
  }
  try {
    if (options.record) return record(options);
    if (options.terminal) return play_in_terminal(options, std::move(start));
    try {
      return play_in_window(options, start);
    } catch (const NoDisplay& none) {
      // Over SSH, on a server: the terminal is the display there is.
      if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "kelmori: %s\n", none.message().c_str());
        return 1;
      }
      std::fprintf(stderr,
                   "kelmori: no window can be opened (%s); playing in the terminal "
                   "(--terminal); to render the demo to files, use --record DIR\n",
                   none.what());
      return play_in_terminal(options, std::move(start));
    }
  } catch (const Interrupted& stop) {
    if (options.record) {
      // What went into a pipe is gone; a file or folder is removed unless complete.
      const bool streamed = record_target(*options.record) == RecordTarget::Stream;
      std::fprintf(stderr, "kelmori: interrupted%s\n", streamed ? "" : "; nothing was written");
    }
    die_of_signal(stop.signal());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelmori: %s\n", error.what());
    return 1;
  }
}
