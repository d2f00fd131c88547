// SPDX-License-Identifier: MIT
#include "host/native_session/screenshot_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "host/recorders/shared/png_writer.h"

namespace kelmori {

std::string save_screenshot(const std::string& folder, const std::string& name,
                            const FrameView& picture) {
  const auto in_folder = [&](const std::string& file) {
    return folder.empty() ? std::filesystem::path(file) : std::filesystem::path(folder) / file;
  };
  // Written whole under a name of its own first, then given its name by a hard link, which
  // never replaces a file already there: no one sees a screenshot half written, and two shots
  // of one moment, or a file of that name, are never written over.
  const std::filesystem::path staged =
      in_folder("." + name + ".png.part-" + std::to_string(getpid()));
  try {
    write_png(staged.string(), picture);
  } catch (const std::runtime_error& error) {
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    // The error names the file asked for, not the name it was written under.
    std::string message = error.what();
    const std::size_t at = message.find(staged.string());
    if (at != std::string::npos) {
      message.replace(at, staged.string().size(), in_folder(name + ".png").string());
    }
    throw std::runtime_error(message);
  }
  for (int n = 1;; ++n) {
    const std::filesystem::path path =
        in_folder(name + (n == 1 ? "" : "-" + std::to_string(n)) + ".png");
    if (::link(staged.c_str(), path.c_str()) == 0) {
      ::unlink(staged.c_str());
      return path.string();
    }
    if (errno == EEXIST) continue;
    const std::string reason = std::strerror(errno);
    ::unlink(staged.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + reason);
  }
}

}  // namespace kelmori
