// SPDX-License-Identifier: MIT
// The one meaning of the keys on every real-time host, read from the table of keys; how each
// host's keys become the host-neutral keys it is given; README and the manual page held to the
// table.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/session/key_policy.h"
#include "host/terminal/key_decoder.h"
#include "host/web/web_keys.h"
#include "host/window/sdl_keys.h"

namespace kelmori {
namespace {

using K = KeyAction::Kind;
using N = HostKey::Name;

// The parameter hides the type of the same name inside the body, so the second `control` is the
// argument. Fields left out of the braces keep KeyAction's defaults, here and in the three helpers
// below.
KeyAction control(Control control) {
  return {.kind = K::Control, .control = control};
}
// A key passed on to the demo. The tables expect three ranges of code: the character itself below
// 256, 256 plus a scan code for named keys (Left is 256 + 75 = 331), and -1 for a key that only
// ends a wait.
KeyAction typed(int code) {
  return {.kind = K::KeyDown, .code = code};
}
KeyAction seek(SeekKey key) {
  return {.kind = K::Seek, .seek = key};
}
KeyAction player(PlayerKey key) {
  return {.kind = K::Player, .player = key};
}
// Ctrl travels as a flag beside the plain character, not folded into the code. Folding is left to
// key_action: character('s', true) goes in as 's' with ctrl set, and 19 is expected out, s being
// the 19th letter.
HostKey character(int code, bool ctrl = false) {
  return {.name = N::Character, .code = code, .ctrl = ctrl};
}
// Takes its key by value and returns the changed copy, so it can wrap a braced HostKey or another
// helper's result directly inside a table row.
HostKey held(HostKey key) {
  key.repeat = true;
  return key;
}
HostKey with_alt(HostKey key) {
  key.alt = true;
  return key;
}

TEST(KeyPolicy, OneMeaningForEveryHost) {
  // An expected value of {} is a KeyAction with nothing but defaults, the answer for a repeat that
  // must not act again. Rows come in pairs where repeats matter: "Pause" pauses, "held Pause"
  // gives {}, while "held ." still steps a frame.
  const struct {
    const char* name;
    HostKey key;
    KeyAction expected;
  } cases[] = {
      {"Esc", {.name = N::Escape}, control(Control::Break)},
      {"Ctrl+C", character('c', true), control(Control::Break)},
      {"Ctrl+Shift+C", character('C', true), control(Control::Break)},
      {"Ctrl+Break", {.name = N::Pause, .ctrl = true}, control(Control::Break)},
      {"Ctrl+Scroll Lock", {.name = N::ScrollLock, .ctrl = true}, control(Control::Break)},
      {"Pause", {.name = N::Pause}, control(Control::Pause)},
      {"held Esc", held({.name = N::Escape}), {}},
      {"held Pause", held({.name = N::Pause}), {}},
      {"Ctrl+\\", character('\\', true), {.kind = K::Quit}},
      {"F11", {.name = N::Function, .code = 11}, {.kind = K::ToggleFullscreen}},
      {"Alt+Enter", with_alt({.name = N::Enter}), {.kind = K::ToggleFullscreen}},
      {"held F11", held({.name = N::Function, .code = 11}), {}},
      // The next monitor look, once a press; Ctrl+C breaks (above), Alt+C is the demo's.
      {"c", character('c'), {.kind = K::NextLook}},
      {"C", character('C'), {.kind = K::NextLook}},
      {"held c", held(character('c')), {}},
      {"Alt+C", with_alt(character('c')), typed('c')},
      // The seek keys, which the demo never sees; the arrows step on while held.
      {"Right", {.name = N::Right}, seek(SeekKey::Forward)},
      {"held Left", held({.name = N::Left}), seek(SeekKey::Back)},
      {"Page Down", {.name = N::PageDown}, seek(SeekKey::NextPart)},
      {"N", character('N'), seek(SeekKey::NextPart)},
      {"held n", held(character('n')), {}},
      {"Page Up", {.name = N::PageUp}, seek(SeekKey::PreviousPart)},
      {"p", character('p'), seek(SeekKey::PreviousPart)},
      {"Home", {.name = N::Home}, seek(SeekKey::Home)},
      // The player's keys, which the demo never sees either; frame step and the volume go on
      // while held, the rest act once a press; L and l are two keys.
      {".", character('.'), player(PlayerKey::FrameForward)},
      {"held .", held(character('.')), player(PlayerKey::FrameForward)},
      {",", character(','), player(PlayerKey::FrameBack)},
      {"[", character('['), player(PlayerKey::Slower)},
      {"]", character(']'), player(PlayerKey::Faster)},
      {"held ]", held(character(']')), {}},
      {"{", character('{'), player(PlayerKey::HalfSpeed)},
      {"}", character('}'), player(PlayerKey::DoubleSpeed)},
      {"Backspace", {.name = N::Backspace}, player(PlayerKey::NormalSpeed)},
      {"s", character('s'), player(PlayerKey::Screenshot)},
      {"S", character('S'), player(PlayerKey::Screenshot)},
      {"held s", held(character('s')), {}},
      {"L", character('L'), player(PlayerKey::ToggleLoop)},
      {"l", character('l'), player(PlayerKey::AbLoop)},
      {"9", character('9'), player(PlayerKey::VolumeDown)},
      {"held 0", held(character('0')), player(PlayerKey::VolumeUp)},
      {"m", character('m'), {.kind = K::Mute}},
      {"Ctrl+S", character('s', true), typed(19)},
      {"Alt+.", with_alt(character('.')), typed('.')},
      // With Ctrl or Alt they are keys for the demo.
      {"Ctrl+N", character('n', true), typed(14)},
      {"Ctrl+Left", {.name = N::Left, .ctrl = true}, typed(256 + 75)},
      {"Alt+Home", with_alt({.name = N::Home}), typed(256 + 71)},
      // Every other key: characters as typed, named keys as 256 plus the PC's scan code.
      {"a", character('a'), typed('a')},
      {"held a", held(character('a')), typed('a')},
      {"Ctrl+A", character('A', true), typed(1)},
      {"space", character(' '), typed(' ')},
      {"æ", character(0xE6), typed(0xE6)},
      {"Enter", {.name = N::Enter}, typed('\r')},
      {"Ctrl+Backspace", {.name = N::Backspace, .ctrl = true}, typed(8)},
      {"Tab", {.name = N::Tab}, typed(9)},
      {"Up", {.name = N::Up}, typed(256 + 72)},
      {"Delete", {.name = N::Delete}, typed(256 + 83)},
      {"F1", {.name = N::Function, .code = 1}, typed(256 + 59)},
      {"F12", {.name = N::Function, .code = 12}, typed(256 + 134)},
      {"F13", {.name = N::Function, .code = 13}, typed(256)},
      {"an unnamed key", {.name = N::Other}, typed(256)},
      // Shift, Ctrl and the locks end a wait but leave nothing, once per press.
      {"Shift", {.name = N::Modifier}, typed(-1)},
      {"Scroll Lock", {.name = N::ScrollLock}, typed(-1)},
      {"held Shift", held({.name = N::Modifier}), {}},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed name
  // says which row failed. The whole table is asked as the window; answers that differ by host
  // belong in the next test.
  for (const auto& c : cases) EXPECT_EQ(key_action(c.key, KeyHost::Window), c.expected) << c.name;
}

// The keys that mean something on some hosts only: elsewhere they are the demo's.
TEST(KeyPolicy, TheHostsOwnKeysOnTheirHostsOnly) {
  using H = KeyHost;
  // Here the host is part of the row, so one key can be listed under several hosts with different
  // answers: Ctrl+Z is StopAsJob in the terminal but typed(26) in the window, z being the 26th
  // letter.
  const struct {
    const char* name;
    HostKey key;
    KeyHost host;
    KeyAction expected;
  } cases[] = {
      {"Space in the terminal, which sends no Pause", character(' '), H::Terminal,
       control(Control::Pause)},
      {"held Space in the terminal", held(character(' ')), H::Terminal, {}},
      {"Space in the window", character(' '), H::Window, typed(' ')},
      {"Space on the page", character(' '), H::Page, typed(' ')},
      {"Pause on the page", {.name = N::Pause}, H::Page, control(Control::Pause)},
      {"Ctrl+Break on the page",
       {.name = N::Pause, .ctrl = true},
       H::Page,
       control(Control::Break)},
      {"Ctrl+Z in the terminal", character('z', true), H::Terminal, {.kind = K::StopAsJob}},
      {"Ctrl+Z in the window", character('z', true), H::Window, typed(26)},
      {"C in the terminal", character('c'), H::Terminal, {.kind = K::NextLook}},
      {"C on the page", character('c'), H::Page, {.kind = K::NextLook}},
      {"Ctrl+\\ in the terminal", character('\\', true), H::Terminal, {.kind = K::Quit}},
      {"Ctrl+\\ on the page", character('\\', true), H::Page, typed('\\')},
      {"F11 on the page",
       {.name = N::Function, .code = 11},
       H::Page,
       {.kind = K::ToggleFullscreen}},
      {"F11 in the terminal", {.name = N::Function, .code = 11}, H::Terminal, typed(256 + 133)},
      {"Alt+Enter on the page", with_alt({.name = N::Enter}), H::Page, typed('\r')},
      {"M on the page", character('M'), H::Page, {.kind = K::Mute}},
      {"M in the window", character('M'), H::Window, {.kind = K::Mute}},
      {"l in the terminal", character('l'), H::Terminal, player(PlayerKey::AbLoop)},
      {". on the page", character('.'), H::Page, player(PlayerKey::FrameForward)},
      {"Ctrl+M on the page", character('m', true), H::Page, typed(13)},
      {"N in the terminal", character('n'), H::Terminal, seek(SeekKey::NextPart)},
      {"Esc on the page", {.name = N::Escape}, H::Page, control(Control::Break)},
  };
  for (const auto& c : cases) EXPECT_EQ(key_action(c.key, c.host), c.expected) << c.name;
}

// SDL's keycode names the key without its modifiers, so host_key has to apply Shift and Caps Lock
// itself. SDLK_c with either one is expected as 'C', and with both as 'c' again, because they
// cancel out. For keys that are not letters the shifted character is expected, as '{' from '['.
TEST(HostKeys, TheWindowsKeysByScancodeAndModifiers) {
  // The mod column is a mask in which the left and right keys have bits of their own. The rows
  // therefore mix KMOD_LCTRL with KMOD_RCTRL and KMOD_LSHIFT with KMOD_RSHIFT, so that testing for
  // one side only would fail.
  const struct {
    const char* name;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    HostKey expected;
  } cases[] = {
      {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, {.name = N::Escape}},
      {"Ctrl+Break", SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_RCTRL, {.name = N::Pause, .ctrl = true}},
      {"Shift+c", SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT, character('C')},
      {"Caps Lock c", SDL_SCANCODE_C, SDLK_c, KMOD_CAPS, character('C')},
      {"Shift with Caps Lock c", SDL_SCANCODE_C, SDLK_c, KMOD_LSHIFT | KMOD_CAPS, character('c')},
      {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, character('c', true)},
      {"digit", SDL_SCANCODE_7, SDLK_7, KMOD_NONE, character('7')},
      {"Shift+[", SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LSHIFT, character('{')},
      {"Shift+1", SDL_SCANCODE_1, SDLK_1, KMOD_RSHIFT, character('!')},
      {"full stop", SDL_SCANCODE_PERIOD, SDLK_PERIOD, KMOD_NONE, character('.')},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, {.name = N::Enter}},
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, with_alt({.name = N::Enter})},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, {.name = N::Function, .code = 11}},
      {"logo+Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LGUI, with_alt({.name = N::Right})},
      {"Left Shift", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, {.name = N::Modifier}},
      {"Scroll Lock", SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK, KMOD_NONE, {.name = N::ScrollLock}},
      {"Menu", SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, {.name = N::Other}},
  };
  for (const auto& c : cases) {
    // The braces zero the fields that the row does not set.
    SDL_Keysym key{};
    key.scancode = c.scancode;
    key.sym = c.sym;
    key.mod = c.mod;
    // The repeat flag is a separate argument because SDL keeps it in the keyboard event, not in
    // the SDL_Keysym. It is false for the whole table and tried once on its own below.
    EXPECT_EQ(host_key(key, false), c.expected) << c.name;
  }
  SDL_Keysym a{};
  a.scancode = SDL_SCANCODE_A;
  a.sym = SDLK_a;
  EXPECT_TRUE(host_key(a, true).repeat);
}

// A printable key arrives as its own character in UTF-8, other keys as a word. The two bytes C3 A6
// must come out as one code: the low bits 3 and 0x26 join as 3 * 64 + 38 = 230, which is 0xE6.
TEST(HostKeys, ThePagesKeysByTheirNames) {
  const struct {
    const char* key;
    bool ctrl;
    HostKey expected;
  } cases[] = {
      {"Escape", false, {.name = N::Escape}},
      {"Cancel", false, {.name = N::Pause, .ctrl = true}},  // Ctrl+Break in the browsers
      {"Pause", false, {.name = N::Pause}},
      {"c", true, character('c', true)},
      {"ArrowLeft", false, {.name = N::Left}},
      {"PageDown", false, {.name = N::PageDown}},
      {"N", false, character('N')},
      {"{", false, character('{')},
      {".", false, character('.')},
      {"Backspace", false, {.name = N::Backspace}},
      {" ", false, character(' ')},
      {"\xC3\xA6", false, character(0xE6)},  // æ
      {"F5", false, {.name = N::Function, .code = 5}},
      {"F25", false, {.name = N::Other}},
      {"Shift", false, {.name = N::Modifier}},
      {"Unidentified", false, {.name = N::Other}},
      {"", false, {.name = N::Other}},
  };
  for (const auto& c : cases) {
    HostKey expected = c.expected;
    // Ctrl can come from the flag passed in or from the key's name. "Cancel" is passed without
    // Ctrl and still expects it, so the row's own value must not be overwritten by c.ctrl.
    expected.ctrl = expected.ctrl || c.ctrl;
    EXPECT_EQ(host_key(c.key, c.ctrl, false, false), expected) << c.key;
  }
}

// A terminal sends Ctrl with a letter as a single control byte, which the decoder must turn back
// into the letter and the flag: 0x03 + 0x60 is 0x63, 'c'. Some of those bytes are also keys of
// their own, so 0x0D and 0x0A are expected as Enter and 0x09 as Tab, not as Ctrl with a letter.
TEST(HostKeys, TheTerminalsBytesAndSequences) {
  const struct {
    const char* name;
    // The Latin-1 row expects 0xE6, 230. Where plain char is signed the same byte reads as -26, so
    // the decoder has to widen it as unsigned.
    std::string bytes;
    HostKey expected;
  } cases[] = {
      {"lone Esc", "\x1b", {.name = N::Escape}},
      {"Ctrl+C", "\x03", character('c', true)},
      {"Ctrl+\\", "\x1c", character('\\', true)},
      {"Ctrl+Z", "\x1a", character('z', true)},
      {"Space, a key like any", " ", character(' ')},
      {"Enter as CR", "\r", {.name = N::Enter}},
      {"Enter as LF", "\n", {.name = N::Enter}},
      {"keypad Enter", "\x1bOM", {.name = N::Enter}},
      {"Tab", "\t", {.name = N::Tab}},
      {"Backspace as DEL", "\x7f", {.name = N::Backspace}},
      {"Backspace as BS", "\b", {.name = N::Backspace}},
      {"another control character", "\x1d", {.name = N::Other}},
      {"a", "a", character('a')},
      {"P", "P", character('P')},
      {"{", "{", character('{')},
      {"full stop", ".", character('.')},
      {"Alt+n, the letter", "\x1bn", character('n')},
      {"Latin-1", "\xe6", character(0xE6)},
      {"Up", "\x1b[A", {.name = N::Up}},
      {"Page Up", "\x1b[5~", {.name = N::PageUp}},
      {"F12", "\x1b[24~", {.name = N::Function, .code = 12}},
  };
  for (const auto& c : cases) {
    // A new decoder for each row, so that an unfinished sequence from one row cannot change how
    // the next is read.
    KeyDecoder decoder;
    std::vector<HostKey> keys;
    decoder.feed(c.bytes, keys);
    // A lone Esc is also the first byte of sequences such as "\x1b[A", so its meaning depends on
    // whether more bytes follow. flush tells the decoder that none do.
    decoder.flush(keys);
    // Comparing the whole vector also checks the count: a sequence that gave its key and then left
    // a stray '~' as a character would fail.
    EXPECT_EQ(keys, std::vector<HostKey>{c.expected}) << c.name;
  }
}

// The words of a line of a manual page's source that its macro sets in bold: ".B Ctrl+Z" and
// ".BR Esc ," give one each, ".BR Right \", \" Left" two, ".RB ( ESCDELAY ," one.
std::vector<std::string> bold_words(const std::string& line) {
  // Without a space, find gives npos and substr takes the whole line as the macro, leaving no
  // arguments.
  const std::size_t space = line.find(' ');
  const std::string macro = line.substr(0, space);
  std::vector<std::string> arguments;
  if (space != std::string::npos) {
    const std::string rest = line.substr(space + 1);
    // Splits as the macros do: spaces part the arguments, and an argument that opens with a quote
    // runs to the next quote, spaces included. Each branch moves `at` forward, which is what ends
    // the loop.
    for (std::size_t at = 0; at < rest.size();) {
      if (rest[at] == ' ') {
        ++at;
      } else if (rest[at] == '"') {
        // If the closing quote is absent, close is npos and the length stays huge, so substr takes
        // the rest of the line and `at` goes to its end.
        const std::size_t close = rest.find('"', at + 1);
        arguments.push_back(rest.substr(at + 1, close - at - 1));
        at = close == std::string::npos ? rest.size() : close + 1;
      } else {
        // min turns npos, when no space follows, into the end of the line, so that `at` stays a
        // valid position.
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        arguments.push_back(rest.substr(at, end - at));
        at = end;
      }
    }
  }
  // In the page's source a backslash is written \e, so "Ctrl+\e" becomes "Ctrl+\", the form the
  // labels use. Each replacement shortens the string by one character.
  for (std::string& argument : arguments) {
    for (std::size_t at; (at = argument.find("\\e")) != std::string::npos;)
      argument.replace(at, 2, "\\");
  }
  // .B sets all its arguments in bold as one phrase, so `.B Page Down` must give the single name
  // "Page Down", not two words.
  if (macro == ".B") {
    std::string all;
    for (const std::string& argument : arguments) all += (all.empty() ? "" : " ") + argument;
    return {all};
  }
  std::vector<std::string> bold;
  // .BR alternates bold and roman starting with bold, .RB starting with roman, so the bold
  // arguments are every second one from 0 or from 1. For another macro or plain text, first equals
  // the size and the loop adds nothing.
  const std::size_t first = macro == ".BR" ? 0 : macro == ".RB" ? 1 : arguments.size();
  for (std::size_t i = first; i < arguments.size(); i += 2) bold.push_back(arguments[i]);
  return bold;
}

// Returns a set, so the comparisons with the manual depend neither on the order of the table nor
// on how often a label occurs.
std::set<std::string> labels_on(KeyHost host) {
  std::set<std::string> labels;
  for (const KeyRow& row : kKeyTable) {
    if (row.hosts.has(host)) labels.emplace(row.label);
  }
  return labels;
}

// The manual page's Keys section names, in bold, each key of the table that the window has in
// its paragraph on the window, and each the terminal has in the one on the terminal; no other
// key.
TEST(KeyTable, TheManualNamesEachKeyOfTheWindowAndOfTheTerminal) {
  // KELMORI_SOURCE_DIR must be a string literal, as it is joined to the path by the compiler. If
  // the page cannot be opened, no line is read and the check on the number of paragraphs fails.
  std::ifstream manual(KELMORI_SOURCE_DIR "/docs/kelmori.1.in");
  // Bold, but no key: the shell's command, the variable.
  const std::set<std::string> not_keys = {"fg", "ESCDELAY"};
  std::vector<std::set<std::string>> paragraphs;
  bool in_keys = false;
  for (std::string line; std::getline(manual, line);) {
    // The heading opens the first paragraph itself, and any other .SH line ends the section. A .PP
    // directly after the heading would therefore leave an empty first set and upset the count of
    // two.
    if (line.rfind(".SH", 0) == 0) {
      in_keys = line == ".SH KEYS";
      if (in_keys) paragraphs.emplace_back();
    } else if (in_keys && line == ".PP") {
      paragraphs.emplace_back();
    } else if (in_keys) {
      for (const std::string& word : bold_words(line)) {
        // back() has a set to return because in_keys only becomes true together with the
        // emplace_back above.
        if (!not_keys.count(word)) paragraphs.back().insert(word);
      }
    }
  }
  // ASSERT, because the next two lines index both paragraphs. Their set comparisons work both
  // ways: a key absent from the page fails, and so does a bold word that is no key of that host.
  ASSERT_EQ(paragraphs.size(), 2u) << "the window's paragraph, then the terminal's";
  EXPECT_EQ(paragraphs[0], labels_on(KeyHost::Window));
  EXPECT_EQ(paragraphs[1], labels_on(KeyHost::Terminal));
}

// README's table of keys has a line for each key of the table, with something in the column
// of each host the key works on; every key it names is one of the table's.
TEST(KeyTable, ReadmeHasALineForEachKeyWithItsHosts) {
  std::ifstream readme(KELMORI_SOURCE_DIR "/README.md");
  // What its first column names that is no key of the table.
  const std::set<std::string> not_keys = {"any other key", "closing the window"};
  // Starts after the leading bar and ends each cell at a space followed by a bar, so text after
  // the last bar is dropped. "| m | x |  |" gives "m", "x" and an empty cell.
  const auto cells_of = [](const std::string& line) {
    std::vector<std::string> cells;
    for (std::size_t at = 1; at < line.size();) {
      std::size_t end = line.find(" |", at);
      if (end == std::string::npos) break;
      std::string cell = line.substr(at, end - at);
      // For a cell of spaces only, find_first_not_of gives npos and erase clears the whole string,
      // which is what makes a blank column count as empty later.
      cell.erase(0, cell.find_first_not_of(' '));
      cells.push_back(cell);
      at = end + 2;
    }
    return cells;
  };
  std::map<std::string, std::vector<std::string>> lines;  // a key's label: its line's cells
  std::vector<std::string> header;
  bool in_keys = false;
  for (std::string line; std::getline(readme, line);) {
    // The space in the prefix matters: a "### " heading does not match it and so does not end the
    // section.
    if (line.rfind("## ", 0) == 0) in_keys = line == "## Keys";
    // A separator row written "|---|" is passed over because no space follows its first bar.
    // Written "| --- |" it would be taken for a key and reported as unknown.
    if (!in_keys || line.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> cells = cells_of(line);
    if (header.empty()) {
      header = cells;
      continue;
    }
    // "Page Down or N", "Esc, Ctrl+C", "Ctrl+\\" (Markdown's escape).
    std::string names = cells.at(0);
    for (std::size_t at; (at = names.find("\\\\")) != std::string::npos;)
      names.replace(at, 2, "\\");
    // Brings both ways of listing keys to the one separator that the loop below splits on: "Page
    // Down or N" becomes "Page Down, N".
    for (std::size_t at; (at = names.find(" or ")) != std::string::npos;)
      names.replace(at, 4, ", ");
    // Splits on a comma with its space, so a comma can itself be a key: ", or ." has become ",, ."
    // and gives "," and then ".". After the last name start is size + 2, which ends the loop.
    for (std::size_t start = 0; start <= names.size();) {
      const std::size_t comma = std::min(names.find(", ", start), names.size());
      const std::string label = names.substr(start, comma - start);
      // Each name on a line gets that line's full set of cells. A label met again on a later line
      // replaces the earlier entry.
      if (!not_keys.count(label)) lines[label] = cells;
      start = comma + 2;
    }
  }
  // Fixes the order of the columns, since the last loop finds a host's cell by position alone:
  // kKeyHosts has to run window, terminal, page for i + 1 to be the right column. An unreadable
  // README fails here too, with an empty header.
  ASSERT_EQ(header, (std::vector<std::string>{"key", "window", "terminal", "page"}));
  for (const auto& line : lines) {
    const std::string& label = line.first;
    // First direction: each name in README must be a label of the table, letter for letter. The
    // loop after this one goes from the table back to README.
    const bool known = std::any_of(kKeyTable.begin(), kKeyTable.end(),
                                   [&](const KeyRow& row) { return row.label == label; });
    EXPECT_TRUE(known) << label << " is in README but not in the table of keys";
  }
  for (const KeyRow& row : kKeyTable) {
    const auto line = lines.find(std::string(row.label));
    // ASSERT, because the loop below goes through this iterator, which must not be end().
    ASSERT_NE(line, lines.end()) << row.label << " has no line in README's keys";
    for (std::size_t i = 0; i < kKeyHosts.size(); ++i) {
      // Only the hosts that have the key are checked; text in another host's column passes. Cell 0
      // holds the names, hence i + 1, and at() throws, failing the test, if the line has too few
      // cells.
      if (row.hosts.has(kKeyHosts[i])) {
        EXPECT_FALSE(line->second.at(i + 1).empty()) << row.label << " on " << header.at(i + 1);
      }
    }
  }
}

}  // namespace
}  // namespace kelmori
