// SPDX-License-Identifier: MIT
#pragma once
#include "runtime/runtime.h"

namespace kelmori {

// The demo's procedures. Each one goes on into the next (through the runtime's next_part(), so
// that a host can note where each begins) and never returns; the chain ends with the end of
// the program in the closing screen.
void title_sequence(Runtime& rt);  // the program's entry
void blob_scene(Runtime& rt);
void star_scene(Runtime& rt);
void cube_scene(Runtime& rt);  // goes on into the closing screen
void closing_screen(Runtime& rt);

}  // namespace kelmori
