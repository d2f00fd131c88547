// SPDX-License-Identifier: MIT
#pragma once

namespace kelmori {

// Each file of the benchmark registers its group; main() calls them in the order the report
// lists them.
void register_memory_floor();
void register_display_operations();
void register_numeric_operations();
void register_scene_frames();
void register_sdl_peer();
void register_scalers();
void register_terminal_output();
void register_seek();
void register_loop_memory();

}  // namespace kelmori
