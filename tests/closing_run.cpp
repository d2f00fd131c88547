// SPDX-License-Identifier: MIT
#include "closing_run.h"

#include <algorithm>

#include "demo/scenes.h"
#include "demo_run.h"
#include "screen_text.h"

namespace kelmori::testing {
namespace {

Shown read_back(std::int64_t at, const FrameView& view) {
  const std::size_t size = static_cast<std::size_t>(view.width) * view.height;
  const bool blank = std::all_of(view.pixels, view.pixels + size,
                                 [&](std::uint8_t p) { return p == view.pixels[0]; });
  std::vector<std::string> rows = screen_text(view);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return {at, view.mode, blank, rows};
}

// The callback sees each picture as the run goes on; exit code, tones, end time and final mode are
// taken after `runtime.run` returns.
WholeRun run() {
  WholeRun result;
  // The latest picture of the 320x200 mode, read back only once the closing screen begins.
  std::int64_t before_at = 0;
  FrameView before{};
  std::vector<std::uint8_t> before_pixels;
  WatchedMachine machine(test_settings(), [&](std::int64_t now, const FrameView& view, bool) {
    // Once `closing` holds something, every later picture is kept whatever its mode, so a return
    // to text mode at the end is recorded too.
    if (view.mode == 12 || !result.closing.empty()) {
      if (result.closing.empty()) result.closing.push_back(read_back(before_at, before));
      result.closing.push_back(read_back(now, view));
    } else if (view.mode == 7) {
      before_at = now;
      before = view;
      before_pixels.assign(view.pixels, view.pixels + view.width * view.height);
      // The copied view still points at the caller's pixels, so it is turned to the saved copy,
      // after `assign`, which may move the buffer.
      before.pixels = before_pixels.data();
    }
  });
  Runtime runtime(machine);
  result.exit_code = runtime.run(title_sequence);
  result.tones = machine.tone_changes();
  result.end = machine.now();
  const FrameView last = machine.on_view();
  result.mode_at_end = last.mode;
  result.blank_at_end = read_back(result.end, last).blank;
  return result;
}

}  // namespace

const WholeRun& whole_run() {
  // Initialised on the first call only; later calls share the same result, and references into it
  // stay valid between tests.
  static const WholeRun result = run();
  return result;
}

}  // namespace kelmori::testing
