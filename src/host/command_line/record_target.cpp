#include "host/command_line/record_target.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kelmori {

RecordTarget record_target(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (extension == ".mp4") return RecordTarget::Mp4;
  if (extension == ".mkv") return RecordTarget::Matroska;
  if (extension == ".webm") return RecordTarget::WebM;
  if (extension == ".png") return RecordTarget::Picture;
  return RecordTarget::Folder;
}

}  // namespace kelmori
