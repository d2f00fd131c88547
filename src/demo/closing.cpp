// SPDX-License-Identifier: MIT
#include <string_view>

#include "demo/scenes.h"

namespace kelmori {
namespace {

constexpr std::string_view kTagline = "und jetzt - tanzen zur Musik!!";
constexpr std::string_view kGreetings[] = {
    "Greets: Halvgar og hans \x91t",  // 0x91 is "æ"
    "Pelko, Vu, Dreb, Sajk, Fim, Rundel, Trel0vik, Dobbergrum, Ulvo",
    "Vrangsoft (KU rulez!!)",
    "...",
};
constexpr std::string_view kFirstPhrase =
    "T200l8o3gfego4ceo3go4cegl4eeel8egl4el8egl4el8eggfdo3bl4g";
constexpr std::string_view kSecondPhrase =
    "T200o3l8ggfgbo4do3gbo4dfl4bbbl8afl4bl8afl4bl8afageco3l4g";

}  // namespace

// The 640x480 screen: the tagline, a pause, the greetings, the tune in two phrases, a last
// pause, and the end of the program.
void closing_screen(Runtime& rt) {
  rt.clear_screen();
  rt.select_screen_mode(12);
  rt.print_line(kTagline);
  rt.pause(2);
  for (const std::string_view line : kGreetings) rt.print_line(line);
  rt.play(kFirstPhrase);
  rt.play(kSecondPhrase);
  rt.pause(3);
  rt.end_program();
}

}  // namespace kelmori
