// SPDX-License-Identifier: MIT
// The table of options as the parser reads it: every row's range taken to its ends and refused
// past them with a line made from the row, the check of what goes together by the places of the
// forms given, and the page taking the rows with a page name as the command line does.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line/option_table.h"
#include "host/command_line/options.h"
#include "host/web/page_settings.h"

namespace kelmori {
namespace {

std::string size_text(PictureSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The line parse_options refuses `arguments` with, or "" where it takes them.
std::string refusal(const std::vector<std::string>& arguments) {
  try {
    parse_options(arguments);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "";
}

// A place where each option applies, for a command line that gives it there.
std::vector<std::string> run_at(const OptionRow& row) {
  const Places places = row.places();
  if (places.has(Place::Window)) return {};
  if (places.has(Place::Terminal)) return {std::string(option_row(Option::Terminal).name)};
  const std::string record(option_row(Option::Record).name);
  if (places.has(Place::Folder)) return {record, "out"};
  if (places.has(Place::Mp4)) return {record, "out.mp4"};
  return {record, "out.png", std::string(option_row(Option::At).name), "1"};
}

// Each number and size the table bounds is taken at both ends of its range and refused a step
// past either, with the line the row's own range makes: a row added with a range is held to it.
TEST(OptionTable, EachRangeIsTakenToItsEndsAndRefusedPastThem) {
  int ranges = 0;
  for (const OptionRow& row : kOptionTable) {
    std::vector<std::pair<std::string, bool>> values;  // a value, and whether it is taken
    if (row.kind == OptionKind::Whole) {
      values = {{std::to_string(row.least), true},
                {std::to_string(row.most), true},
                {std::to_string(row.least - 1), false},
                {std::to_string(row.most + 1), false}};
    } else if (row.kind == OptionKind::Size) {
      // A step keeps a 4:3 size 4:3.
      const PictureSize step = row.four_by_three ? PictureSize{8, 6} : PictureSize{1, 1};
      values = {
          {size_text(row.smallest), true},
          {size_text(row.largest), true},
          {size_text({row.smallest.width - step.width, row.smallest.height - step.height}), false},
          {size_text({row.largest.width + step.width, row.largest.height + step.height}), false}};
    } else {
      continue;
    }
    ++ranges;
    for (const auto& [value, taken] : values) {
      std::vector<std::string> arguments = run_at(row);
      arguments.push_back(std::string(row.name));
      arguments.push_back(value);
      Options options;
      const std::string expected =
          taken ? ""
                : std::string(row.name) + " needs " + value_needs(row) + ", not '" + value + "'";
      try {
        options = parse_options(arguments);
        EXPECT_TRUE(taken) << row.name << " " << value << " was taken";
      } catch (const std::invalid_argument& error) {
        // A size H.264 cannot hold is refused later, for the video: not the range's line.
        if (taken && std::string(error.what()).find("H.264") != std::string::npos) continue;
        EXPECT_EQ(error.what(), expected) << row.name << " " << value;
      }
    }
  }
  EXPECT_GE(ranges, 4) << "--fps, --volume, --size and --window have ranges";
}

// A form given where none of its places is the run's is refused with its option's line; the
// first such option given is the one named, whatever the table's order.
TEST(OptionTable, TheFirstOptionGivenWhereItDoesNotApplyIsNamed) {
  const std::string fullscreen(option_row(Option::Fullscreen).name);
  const std::string at(option_row(Option::At).name);
  const std::string record(option_row(Option::Record).name);
  const std::string fps(option_row(Option::Fps).name);
  EXPECT_EQ(refusal({fullscreen, "--terminal", at, "3"}).rfind(fullscreen, 0), 0u);
  EXPECT_EQ(refusal({"--terminal", at, "3", fullscreen}).rfind(at, 0), 0u);
  // A value's form: --fps 30 goes with a recording, --fps max does not.
  EXPECT_EQ(refusal({record, "out", fps, "30"}), "");
  EXPECT_EQ(refusal({record, "out", fps, "max"}).rfind(fps + " max", 0), 0u);
  // Where it does nothing, a harmless option is taken all the same.
  EXPECT_EQ(refusal({"--quiet"}), "");
  EXPECT_EQ(refusal({record, "out.gif", "--mute"}), "");
}

// --help and --version are shown whatever else the line asks for, as long as each value reads.
TEST(OptionTable, HelpAndVersionAreShownWhateverElseIsAsked) {
  for (const Option shown : {Option::Help, Option::Version}) {
    const std::string name(option_row(shown).name);
    EXPECT_EQ(refusal({name, "--at", "3", "--fullscreen", "--record", "out.txt"}), "") << name;
    EXPECT_NE(refusal({name, "--fps", "0"}), "") << name;
  }
}

// The page takes each row with a page name as the command line takes its option: the ends of a
// range, a choice, a flag.
TEST(OptionTable, ThePageTakesWhatTheCommandLineTakes) {
  for (const OptionRow& row : kOptionTable) {
    if (row.page_name.empty()) continue;
    std::string value;
    if (row.kind == OptionKind::Whole) value = std::to_string(row.most);
    if (row.kind == OptionKind::Choice)
      value = std::string(row.choices.substr(0, row.choices.find('|')));
    if (row.kind == OptionKind::Moment) value = "1.5";
    if (row.kind == OptionKind::Factor) value = "0.25";
    const PageSettings page =
        read_page_settings(std::string(row.page_name) + (value.empty() ? "" : "=" + value));
    EXPECT_TRUE(page.notices.empty()) << row.page_name << ": " << page.notices.at(0);
    std::vector<std::string> arguments = {std::string(row.name)};
    if (row.kind != OptionKind::Flag) arguments.push_back(value);
    const Options given = parse_options(arguments);
    EXPECT_EQ(page.options.fps, given.fps) << row.page_name;
    EXPECT_EQ(page.options.fps_given, given.fps_given) << row.page_name;
    EXPECT_EQ(page.options.volume, given.volume) << row.page_name;
    EXPECT_EQ(page.options.speaker, given.speaker) << row.page_name;
    EXPECT_EQ(page.options.mute, given.mute) << row.page_name;
    EXPECT_EQ(page.options.from_text, given.from_text) << row.page_name;
    EXPECT_EQ(page.options.speed, given.speed) << row.page_name;
    EXPECT_EQ(page.options.loop, given.loop) << row.page_name;
  }
}

}  // namespace
}  // namespace kelmori
