// SPDX-License-Identifier: MIT
#include "host/native_session/screenshot_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "host/recorders/shared/png_writer.h"

namespace kelmori {

std::string save_screenshot(const std::string& folder, const std::string& name,
                            const FrameView& picture) {
  for (int n = 1;; ++n) {
    const std::string file = name + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    const std::filesystem::path path =
        folder.empty() ? std::filesystem::path(file) : std::filesystem::path(folder) / file;
    // The name is taken by creating the file, so that two shots of one moment, or a file
    // already there, are never written over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
    }
    ::close(fd);
    try {
      write_png(path.string(), picture);
    } catch (const std::runtime_error&) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      throw;
    }
    return path.string();
  }
}

}  // namespace kelmori
