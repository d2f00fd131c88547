// SPDX-License-Identifier: MIT
// --help is made from the manual page; these tests hold the manual page to the parser, so that
// an option added, renamed or dropped in one shows in the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/options.h"

namespace kelmori {
namespace {

// The option names an entry of the help begins with: "  --quiet, -q  ..." gives --quiet and
// -q, "  --record FILE.mp4  ..." gives --record; a line of an entry's text gives none.
std::vector<std::string> entry_names(const std::string& line) {
  if (line.rfind("  -", 0) != 0) return {};
  // The names and their arguments stand before the two spaces that begin the entry's text.
  const std::string head = line.substr(2, line.find("  ", 2) - 2);
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t comma = head.find(", ", start);
    const std::string part = head.substr(start, comma - start);
    names.push_back(part.substr(0, part.find(' ')));
    if (comma == std::string::npos) return names;
    start = comma + 2;
  }
}

// The option names in the help's "Options:" entries.
std::set<std::string> options_in_help() {
  std::istringstream help(usage_text());
  std::set<std::string> names;
  bool in_options = false;
  for (std::string line; std::getline(help, line);) {
    if (line == "Options:") {
      in_options = true;
    } else if (in_options && line.empty()) {
      break;
    } else if (in_options) {
      for (const std::string& name : entry_names(line)) names.insert(name);
    }
  }
  return names;
}

// Whether a text is an option's name and nothing more: one or two dashes, a small letter, then
// small letters and dashes.
bool option_name(std::string_view text) {
  const std::size_t dashes = text.rfind("--", 0) == 0 ? 2 : text.rfind('-', 0) == 0 ? 1 : 0;
  if (dashes == 0 || text.size() == dashes || text[dashes] < 'a' || text[dashes] > 'z') {
    return false;
  }
  return std::all_of(text.begin() + dashes, text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

// The option names the parser compares arguments with: every string literal in its source
// that is an option name and nothing more.
std::set<std::string> options_in_parser() {
  std::ifstream source(KELMORI_SOURCE_DIR "/src/host/command_line/options.cpp");
  const std::string text{std::istreambuf_iterator<char>(source), {}};
  std::set<std::string> names;
  for (std::size_t open = text.find('"'); open != std::string::npos;) {
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string_view literal(text.data() + open + 1, close - open - 1);
    // A name's closing quote opens nothing; any other quote may open the next literal.
    const bool name = option_name(literal);
    if (name) names.insert(std::string(literal));
    open = name ? text.find('"', close + 1) : close;
  }
  return names;
}

TEST(HelpText, ListsEveryOptionOfTheParserAndNoOther) {
  const std::set<std::string> help = options_in_help();
  const std::set<std::string> parser = options_in_parser();
  // Both readings found what they look for: a change of layout fails here, not silently.
  ASSERT_GE(help.size(), 10u) << usage_text();
  ASSERT_GE(parser.size(), 10u);
  for (const std::string& name : parser) {
    EXPECT_TRUE(help.count(name)) << name << " is parsed but not in the manual page's options";
  }
  for (const std::string& name : help) {
    EXPECT_TRUE(parser.count(name)) << name << " is in the manual page but not parsed";
  }
}

TEST(HelpText, EveryOptionItListsIsAccepted) {
  for (const std::string& name : options_in_help()) {
    // With a value that may be wrong for it: the option itself must not be the unknown one.
    try {
      parse_options({name, "1"});
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()).find("unknown option '" + name + "'"), std::string::npos)
          << error.what();
    }
  }
}

TEST(HelpText, FitsEightyColumnsAndEndsItsLines) {
  const std::string help = usage_text();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.back(), '\n');
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
    EXPECT_EQ(line.find('\0'), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kelmori
