// --help is made from the manual page; these tests hold the manual page to the parser, so that
// an option added, renamed or dropped in one shows in the other.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/command_line/options.h"

namespace kelmori {
namespace {

// The option names in the help's "Options:" entries: "--quiet, -q" gives --quiet and -q,
// "--record FILE.mp4" gives --record.
std::set<std::string> options_in_help() {
  std::istringstream help(usage_text());
  std::set<std::string> names;
  bool in_options = false;
  const std::regex entry(R"(^  (-[^\s,]+)(?: \S+)?(?:, (-\S+))?(?:  |$))");
  for (std::string line; std::getline(help, line);) {
    if (line == "Options:") {
      in_options = true;
    } else if (in_options && line.empty()) {
      break;
    } else if (std::smatch found; in_options && std::regex_search(line, found, entry)) {
      names.insert(found[1]);
      if (found[2].matched) names.insert(found[2]);
    }
  }
  return names;
}

// The option names the parser compares arguments with: every string literal in its source
// that is an option name and nothing more.
std::set<std::string> options_in_parser() {
  std::ifstream source(KELMORI_SOURCE_DIR "/src/host/command_line/options.cpp");
  const std::string text{std::istreambuf_iterator<char>(source), {}};
  const std::regex literal(R"re("(--?[a-z][a-z-]*)")re");
  std::set<std::string> names;
  for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it) {
    names.insert((*it)[1]);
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
