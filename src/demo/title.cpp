// SPDX-License-Identifier: MIT
#include <string_view>

#include "demo/elapsed.h"
#include "demo/scenes.h"

namespace kelmori {
namespace {

// Code page 865: 0x91 is "æ", 0x9B is "ø".
constexpr std::string_view kTitle1 = "Vi fra Kelmori Utd. pr\x91senterer";
constexpr std::string_view kTitle2 = "Monokrom gr\x9Bn KU oldschool pis";
constexpr std::string_view kTitle3 = "ca. her";

}  // namespace

// Ten seconds of a background whose colour is the whole seconds elapsed, with three title
// texts in their windows; then the blob scene.
void title_sequence(Runtime& rt) {
  rt.clear_screen();
  rt.select_screen_mode(7, 0, 1, 0);
  const float start = rt.clock();

  // Every use reads the clock anew.
  const auto whole_seconds = [&] { return floor_value(elapsed_since(rt, start)); };
  // Both bounds are tested, the lower first, each on its own reading.
  const auto within = [&](int low, int high) {
    const bool above = whole_seconds() > low;
    const bool below = whole_seconds() < high;
    return above && below;
  };
  const auto title = [&](std::string_view text) {
    rt.set_text_cursor(10, 10);
    rt.print_line(text);
  };

  for (;;) {
    rt.filled_box(0, 0, 320, 200, round_to_int16(whole_seconds()));
    if (within(2, 5)) title(kTitle1);
    if (within(5, 8)) title(kTitle2);
    if (within(8, 10)) title(kTitle3);
    // At ten whole seconds the blob scene takes over; a pass so slow that it skips the whole
    // eleventh second still hands over.
    if (whole_seconds() >= 10) rt.next_part(blob_scene);
    rt.page_copy(1, 0);
  }
}

}  // namespace kelmori
