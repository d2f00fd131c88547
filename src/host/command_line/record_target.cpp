// SPDX-License-Identifier: MIT
#include "host/command_line/record_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "host/command_line/option_table.h"

namespace kelmori {

// Tells what --record writes from its name, the first match deciding: "-", then a final '/', then
// the extension in lower case, so Clip.MP4 is a video and shots.gif/ a folder. The disk is asked
// only about an extension outside the list, so an existing folder called x.png still counts as a
// picture. The name must have at least one character, as back() requires.
RecordTarget record_target(const std::string& name) {
  namespace fs = std::filesystem;
  if (name == kStandardOutputName) return RecordTarget::Stream;
  if (name.back() == '/') return RecordTarget::Folder;
  std::string extension = fs::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension.empty()) return RecordTarget::Folder;
  if (extension == ".mp4") return RecordTarget::Mp4;
  if (extension == ".mkv") return RecordTarget::Matroska;
  if (extension == ".webm") return RecordTarget::WebM;
  if (extension == ".avi") return RecordTarget::Avi;
  if (extension == ".gif") return RecordTarget::Gif;
  if (extension == ".png") return RecordTarget::Picture;
  // An existing "out.d" is the folder; a new one needs its '/', so that a mistyped format is
  // not silently taken for a folder.
  std::error_code error;
  // With the error_code overload a failed lookup answers false and ends in the message below, not
  // in a filesystem_error.
  if (fs::is_directory(name, error)) return RecordTarget::Folder;
  throw std::invalid_argument(option_name(Option::Record) +
                              " writes a folder (a name without an extension, or ending in /), "
                              ".mp4, .mkv, .webm, .avi, .gif, .png or - (a stream on " +
                              std::string(kStandardOutputText) + "), not '" + name + "'");
}

}  // namespace kelmori
