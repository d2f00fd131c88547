// SPDX-License-Identifier: MIT
// Emscripten's C library takes node's standard streams for terminals, pipes and files alike,
// and holds back what goes to them until a line ends: a progress bar redrawn in place would
// show only once the run is over, and a log would get every redraw. So kelmori-node reports as
// off a terminal, with the one summary line at the end (or nothing with --quiet).
extern "C" int isatty(int) {
  return 0;
}
