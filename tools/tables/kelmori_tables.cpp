// SPDX-License-Identifier: MIT
// kelmori-tables: prints the program's table of options or of keys as tab-separated lines, a
// header line first, for what is made from them outside the program (the shell completions):
// `kelmori-tables options`, `kelmori-tables keys`.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/option_table.h"
#include "host/session/key_table.h"

namespace {

using namespace kelmori;

// Has no default label, so a compiler that checks switches over enums can point out a kind added
// without a word here.
std::string_view kind_name(OptionKind kind) {
  switch (kind) {
    case OptionKind::Flag:
      return "flag";
    case OptionKind::Whole:
      return "whole";
    case OptionKind::Choice:
      return "choice";
    case OptionKind::Size:
      return "size";
    case OptionKind::Moment:
      return "moment";
    case OptionKind::TimeOfDay:
      return "time-of-day";
    case OptionKind::KeyScript:
      return "key-script";
    case OptionKind::Path:
      return "path";
    case OptionKind::Factor:
      return "factor";
  }
  // Reached only by a value that matches no case; the cell is then empty but still takes its
  // column.
  return "";
}

// Joins the names with commas in the order of kPlaces, whatever order the set was built in; an
// empty set gives an empty string.
std::string places_text(Places places) {
  std::string text;
  for (const Place place : kPlaces) {
    if (!places.has(place)) continue;
    if (!text.empty()) text += ',';
    text += place_name(place);
  }
  return text;
}

// The cells with a tab between them, on one line.
void print_line(const std::vector<std::string>& cells) {
  std::string line;
  // The tab is left out before the first cell only, told by its address: {"", "x"} must give
  // "\tx". Testing the line for emptiness alone would drop that tab and shift the columns after
  // it. Cells go in unescaped, so none may hold a tab or a line break.
  for (const std::string& cell : cells)
    line += (line.empty() && &cell == &cells.front() ? "" : "\t") + cell;
  std::puts(line.c_str());
}

// One line for each form of each option, in the help's order.
void print_options() {
  // These ten names match the ten cells of each row below by position, so a column is added or
  // moved in both lists together.
  print_line({"# name", "alias", "kind", "value", "choices", "range", "default", "places", "page",
              "field"});
  for (const OptionRow& row : kOptionTable) {
    for (const OptionForm& form : row.forms) {
      // A form that applies nowhere gets no line, so an option with only such forms is absent from
      // the output.
      if (form.places.empty()) continue;
      // Only the value and the places come from the form; the other cells repeat on each line of
      // the same option.
      print_line({std::string(row.name), std::string(row.alias), std::string(kind_name(row.kind)),
                  std::string(form.value), std::string(row.choices), range_text(row),
                  std::string(row.default_value), places_text(form.places),
                  std::string(row.page_name), std::string(row.field)});
    }
  }
}

// For Seek and Player this is only the first word of the action; print_keys adds the second.
std::string_view command_name(KeyCommand command) {
  switch (command) {
    case KeyCommand::Break:
      return "break";
    case KeyCommand::Pause:
      return "pause";
    case KeyCommand::Quit:
      return "quit";
    case KeyCommand::ToggleFullscreen:
      return "fullscreen";
    case KeyCommand::Mute:
      return "mute";
    case KeyCommand::StopAsJob:
      return "stop-as-job";
    case KeyCommand::NextLook:
      return "next-look";
    case KeyCommand::Seek:
      return "seek";
    case KeyCommand::Player:
      return "player";
  }
  return "";
}

std::string_view seek_name(SeekKey seek) {
  switch (seek) {
    case SeekKey::Forward:
      return "forward";
    case SeekKey::Back:
      return "back";
    case SeekKey::NextPart:
      return "next-part";
    case SeekKey::PreviousPart:
      return "previous-part";
    case SeekKey::Home:
      return "home";
  }
  return "";
}

// "mute" is also a command's word, but here it follows "player", so the two actions stay distinct:
// "mute" and "player mute".
std::string_view player_name(PlayerKey key) {
  switch (key) {
    case PlayerKey::FrameForward:
      return "frame-forward";
    case PlayerKey::FrameBack:
      return "frame-back";
    case PlayerKey::Slower:
      return "slower";
    case PlayerKey::Faster:
      return "faster";
    case PlayerKey::HalfSpeed:
      return "half-speed";
    case PlayerKey::DoubleSpeed:
      return "double-speed";
    case PlayerKey::NormalSpeed:
      return "normal-speed";
    case PlayerKey::Screenshot:
      return "screenshot";
    case PlayerKey::ToggleLoop:
      return "loop";
    case PlayerKey::AbLoop:
      return "ab-loop";
    case PlayerKey::VolumeDown:
      return "volume-down";
    case PlayerKey::VolumeUp:
      return "volume-up";
    case PlayerKey::Mute:
      return "mute";
  }
  return "";
}

std::string_view host_name(KeyHost host) {
  switch (host) {
    case KeyHost::Window:
      return "window";
    case KeyHost::Terminal:
      return "terminal";
    case KeyHost::Page:
      return "page";
  }
  return "";
}

// One line for each key of the table.
void print_keys() {
  print_line({"# key", "action", "hosts", "held"});
  for (const KeyRow& row : kKeyTable) {
    std::string hosts;
    for (const KeyHost host : kKeyHosts) {
      if (!row.hosts.has(host)) continue;
      if (!hosts.empty()) hosts += ',';
      hosts += host_name(host);
    }
    std::string action(command_name(row.command));
    // The row's seek and player fields are read only under their own command, giving for example
    // "seek next-part"; other actions are a single word.
    if (row.command == KeyCommand::Seek) action += " " + std::string(seek_name(row.seek));
    if (row.command == KeyCommand::Player) action += " " + std::string(player_name(row.player));
    print_line({std::string(row.label), action, hosts, row.repeats ? "repeats" : "once"});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With any other number of arguments the name is empty, matches neither table and falls through
  // to the usage text.
  const std::string_view table = argc == 2 ? argv[1] : "";
  if (table == "options") {
    print_options();
    return 0;
  }
  if (table == "keys") {
    print_keys();
    return 0;
  }
  // Goes to stderr with status 2, so a script reading standard output gets no stray lines and can
  // tell the failure.
  std::fputs(
      "usage: kelmori-tables options|keys\n"
      "Prints the table as tab-separated lines, a header line first.\n",
      stderr);
  return 2;
}
