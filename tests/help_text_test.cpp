// SPDX-License-Identifier: MIT
// --help is made from the table of options and the manual page's text for each; these tests
// hold the manual page, the help and the sources to the table, so that an option added,
// renamed or dropped in one shows in the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/help_text.h"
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

// The names and aliases of the table's options.
std::set<std::string> options_in_table() {
  std::set<std::string> names;
  for (const OptionRow& row : kOptionTable) {
    names.emplace(row.name);
    if (!row.alias.empty()) names.emplace(row.alias);
  }
  return names;
}

TEST(HelpText, ListsEveryOptionOfTheTableAndNoOther) {
  const std::set<std::string> help = options_in_help();
  const std::set<std::string> table = options_in_table();
  // The help was read as it is laid out: a change of layout fails here, not silently.
  ASSERT_GE(help.size(), 10u) << usage_text();
  for (const std::string& name : table) {
    EXPECT_TRUE(help.count(name)) << name << " is in the table but not in the help";
  }
  for (const std::string& name : help) {
    EXPECT_TRUE(table.count(name)) << name << " is in the help but not in the table";
  }
}

// The manual page's OPTIONS and the table, both ways: an entry for each form of each option,
// and no entry for anything else, so that an option added to one shows in the other.
TEST(HelpText, TheManualHasAnEntryForEachFormOfTheTableAndNoOther) {
  std::set<std::string> forms;
  for (const OptionRow& row : kOptionTable) {
    for (const OptionForm& form : row.forms) {
      if (!form.places.empty()) forms.insert(option_tag(row, form));
    }
  }
  std::set<std::string> entries;
  for (const ManualEntry& entry : manual_option_entries()) {
    EXPECT_TRUE(entries.emplace(entry.tag).second) << entry.tag << " is in the manual twice";
  }
  for (const std::string& form : forms) {
    EXPECT_TRUE(entries.count(form)) << form << " is in the table but has no manual entry";
  }
  for (const std::string& entry : entries) {
    EXPECT_TRUE(forms.count(entry)) << entry << " is in the manual but not in the table";
  }
}

// The manual's text states each range and default as the table has them.
TEST(HelpText, TheManualStatesTheTablesRangesAndDefaults) {
  for (const OptionRow& row : kOptionTable) {
    std::string said;
    for (const ManualEntry& entry : manual_option_entries()) {
      const std::string tag(entry.tag);
      if (tag == row.name || tag.rfind(std::string(row.name) + " ", 0) == 0 ||
          tag.rfind(std::string(row.name) + ",", 0) == 0) {
        said += tag + " " + std::string(entry.text) + "\n";
      }
    }
    ASSERT_FALSE(said.empty()) << row.name;
    const std::string range = range_text(row);
    if (!range.empty()) {
      EXPECT_NE(said.find(range), std::string::npos) << row.name << ": " << range;
    }
    if (!row.default_value.empty()) {
      EXPECT_NE(said.find(row.default_value), std::string::npos) << row.name;
    }
  }
}

// The table is the one place in the program's sources that spells an option's name: every other
// line that names an option takes the name from it.
TEST(HelpText, EachOptionsNameIsWrittenOnceInTheSources) {
  namespace fs = std::filesystem;
  const fs::path table = fs::path(KELMORI_SOURCE_DIR) / "src/host/command_line/option_table.h";
  for (const auto& file : fs::recursive_directory_iterator(fs::path(KELMORI_SOURCE_DIR) / "src")) {
    if (!file.is_regular_file() || file.path() == table) continue;
    // The code without its comments, which may quote a name.
    std::ifstream source(file.path());
    std::string text;
    for (std::string line; std::getline(source, line);)
      text += line.substr(0, line.find("//")) + "\n";
    for (const OptionRow& row : kOptionTable) {
      // As the start of a string: "--fps" or "--fps max", not "--fpsx" nor a comment's --fps.
      const std::string quoted = "\"" + std::string(row.name);
      for (std::size_t at = text.find(quoted); at != std::string::npos;
           at = text.find(quoted, at + 1)) {
        const char after = at + quoted.size() < text.size() ? text[at + quoted.size()] : ' ';
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(after)) || after == '-')
            << file.path() << " spells " << row.name << " rather than taking it from the table";
      }
    }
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
