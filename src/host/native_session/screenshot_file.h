// SPDX-License-Identifier: MIT
#pragma once
#include <string>

#include "runtime/frame_view.h"

namespace kelmori {

// Writes `picture` into `folder` as NAME.png, the bytes `--record NAME.png --at T` writes, or
// as NAME-2.png, NAME-3.png and on where the name is taken; returns the path it wrote. Throws
// std::runtime_error, naming the folder or the file, when it cannot.
std::string save_screenshot(const std::string& folder, const std::string& name,
                            const FrameView& picture);

}  // namespace kelmori
