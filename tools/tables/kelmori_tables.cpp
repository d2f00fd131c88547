// SPDX-License-Identifier: MIT
// kelmori-tables: prints the program's table of options as tab-separated lines, for what is
// made from it outside the program (the shell completions): `kelmori-tables options`.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/option_table.h"

namespace {

using namespace kelmori;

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
  }
  return "";
}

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
  for (const std::string& cell : cells)
    line += (line.empty() && &cell == &cells.front() ? "" : "\t") + cell;
  std::puts(line.c_str());
}

// One line for each form of each option, in the help's order.
void print_options() {
  print_line({"# name", "alias", "kind", "value", "choices", "range", "default", "places", "page",
              "field"});
  for (const OptionRow& row : kOptionTable) {
    for (const OptionForm& form : row.forms) {
      if (form.places.empty()) continue;
      print_line({std::string(row.name), std::string(row.alias), std::string(kind_name(row.kind)),
                  std::string(form.value), std::string(row.choices), range_text(row),
                  std::string(row.default_value), places_text(form.places),
                  std::string(row.page_name), std::string(row.field)});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view table = argc == 2 ? argv[1] : "";
  if (table == "options") {
    print_options();
    return 0;
  }
  std::fputs(
      "usage: kelmori-tables options\n"
      "Prints the table as tab-separated lines, a header line first.\n",
      stderr);
  return 2;
}
