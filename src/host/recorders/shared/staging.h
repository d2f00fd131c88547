// SPDX-License-Identifier: MIT
#pragma once
#include <filesystem>
#include <string>

namespace kelmori {

// A recording is written under a hidden name beside its target, ".NAME.part-PID", and put in
// place of the target only once it is complete.
std::filesystem::path staging_path(const std::filesystem::path& target);

// Whether `name` is one of the files a folder recording writes: frame-NNNNNN.png, audio.wav.
bool is_folder_recording_file(const std::string& name);

// Removes the files of a folder recording from `folder` and then the folder, if nothing else
// is left in it; nothing else is ever removed. Errors are ignored: what stays is stale.
void remove_folder_recording(const std::filesystem::path& folder);

// Removes what recordings into `target` that were killed left beside it: their staged files,
// and their staged folders' recording files. Only staging of processes that no longer run is
// touched; call it holding the target's lock.
void remove_stale_staging(const std::filesystem::path& target);

}  // namespace kelmori
