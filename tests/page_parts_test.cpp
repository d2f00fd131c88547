// SPDX-License-Identifier: MIT
// The page's parts that need no browser: what its address asks for and what its keys mean.
#include <gtest/gtest.h>

#include "host/web/page_settings.h"
#include "host/web/web_keys.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

TEST(PageSettings, ReadsTheWindowsOptionsFromTheQuery) {
  const PageSettings none = read_page_settings("");
  EXPECT_FALSE(none.options.fps_given);
  EXPECT_FALSE(none.options.mute);
  EXPECT_TRUE(none.notices.empty());

  const PageSettings all = read_page_settings("?fps=30&volume=5%30&speaker=raw&mute&&");
  EXPECT_TRUE(all.options.fps_given);
  EXPECT_FALSE(all.options.fps_max);
  EXPECT_EQ(all.options.fps, 30);
  EXPECT_EQ(all.options.volume, 50);  // %30 is '0'
  EXPECT_EQ(all.options.speaker, Speaker::Raw);
  EXPECT_TRUE(all.options.mute);
  EXPECT_TRUE(all.notices.empty());

  EXPECT_TRUE(read_page_settings("fps=max").options.fps_max);
  EXPECT_FALSE(read_page_settings("mute=0").options.mute);
  EXPECT_EQ(read_page_settings("look=amber").options.look, Look::Amber);
}

// Without WebGL the page's 2D canvas draws the mono looks as its colours; crt, which needs
// scan lines, is said once and the sharp picture shown. With WebGL every look is taken.
TEST(PageSettings, TheLooksTheCanvasShowsAndCrtSaidOnce) {
  for (Look look : kLooks) {
    const PageSettings settings =
        read_page_settings(std::string("look=") + look_name(look), /*webgl=*/true);
    EXPECT_EQ(settings.options.look, look);
    EXPECT_TRUE(settings.notices.empty()) << look_name(look);
  }
  for (const char* look : {"sharp", "green", "amber", "white"}) {
    const PageSettings settings = read_page_settings(std::string("look=") + look);
    EXPECT_EQ(look_name(settings.options.look), std::string(look));
    EXPECT_TRUE(settings.notices.empty()) << look;
  }
  const PageSettings crt = read_page_settings("look=crt&look=green");
  EXPECT_EQ(crt.options.look, Look::Sharp);
  EXPECT_EQ(crt.notices,
            (std::vector<std::string>{
                "look is given more than once: the first, look=crt, counts",
                "look=crt draws scan lines, which this page's 2D canvas does not; it shows "
                "look=green, amber or white, and sharp is used"}));
  EXPECT_EQ(read_page_settings("look=tv").notices,
            std::vector<std::string>{"look=tv: look needs sharp, crt, green, amber or white, not "
                                     "'tv'; the default is used"});
}

// ?embed, the page's own flag, read as the window's flags are.
TEST(PageSettings, EmbedIsAFlagOfThePagesOwn) {
  EXPECT_FALSE(read_page_settings("").embed);
  EXPECT_TRUE(read_page_settings("embed").embed);
  EXPECT_TRUE(read_page_settings("t=3&embed=1").embed);
  EXPECT_FALSE(read_page_settings("embed=off").embed);
  const PageSettings refused = read_page_settings("embed=maybe");
  EXPECT_FALSE(refused.embed);
  EXPECT_EQ(refused.notices,
            std::vector<std::string>{"embed takes no value or 1 or 0, not "
                                     "'maybe': the page stands as a page of its own"});
}

TEST(PageSettings, TheSpeedAndTheLoop) {
  const PageSettings player = read_page_settings("speed=0.5&loop");
  EXPECT_EQ(player.options.speed, PlaySpeed(1, 2));
  EXPECT_TRUE(player.options.loop);
  EXPECT_TRUE(player.notices.empty());
  const PageSettings too_fast = read_page_settings("speed=8&loop=2");
  EXPECT_TRUE(too_fast.options.speed.normal());
  EXPECT_FALSE(too_fast.options.loop);
  const std::vector<std::string> said = {
      "speed=8: speed needs a speed from 0.25 to 4 such as 0.5, not '8'; the default is used",
      "loop takes no value or 1 or 0, not '2': the demo plays once"};
  EXPECT_EQ(too_fast.notices, said);
}

// Every number in the address is decimal digits, with a fraction only for t: what the command
// line's readers would also take (a sign, blanks, hexadecimal, an exponent) is refused.
TEST(PageSettings, OneDecimalNumberRuleForEveryParameter) {
  struct Case {
    const char* query;
    bool taken;
  };
  const Case cases[] = {
      {"fps=30", true},     {"fps=030", true},    {"fps=0x1E", false},   {"fps=+30", false},
      {"fps=%2030", false}, {"fps=30.0", false},  {"fps=3e1", false},    {"fps=", false},
      {"volume=50", true},  {"volume=-0", false}, {"volume=5e1", false}, {"t=47", true},
      {"t=47.5", true},     {"t=0x2F", false},    {"t=4.7e1", false},    {"t=+47", false},
      {"t=%2047", false},   {"t=47.", false},     {"t=.5", false},       {"t=inf", false},
      {"t=nan", false},
  };
  for (const Case& c : cases) {
    PageSettings settings = read_page_settings(c.query);
    resolve_page_moment(settings, 70 * kTimerHz);
    EXPECT_EQ(settings.notices.empty(), c.taken) << c.query;
    const bool changed = settings.options.fps_given || settings.options.volume != 100 ||
                         settings.options.from.has_value();
    EXPECT_EQ(changed, c.taken) << c.query;
  }
  EXPECT_EQ(
      read_page_settings("fps=0x1E").notices.at(0),
      "fps=0x1E: fps needs a whole number from 1 to 1000, or max, not '0x1E'; the default is used");
}

// A parameter given again gets one line, however often it comes, and the first counts.
TEST(PageSettings, ARepeatedParameterCountsTheFirstTimeAndSaysSo) {
  const PageSettings twice = read_page_settings("fps=20&mute&fps=40&fps=50&t=3&t=4");
  EXPECT_EQ(twice.options.fps, 20);
  EXPECT_EQ(twice.options.from_text, "3");
  const std::vector<std::string> expected = {
      "fps is given more than once: the first, fps=20, counts",
      "t is given more than once: the first, t=3, counts",
  };
  EXPECT_EQ(twice.notices, expected);
  // A bad first value is refused, and still counts as the first.
  const PageSettings bad_first = read_page_settings("volume=loud&volume=50");
  EXPECT_EQ(bad_first.options.volume, 100);
  EXPECT_EQ(bad_first.notices.size(), 2u);
}

// Five lines at most, then one that counts the rest: a long address cannot push the start
// screen off.
TEST(PageSettings, AtMostFiveLinesThenHowManyMore) {
  std::string query;
  for (int i = 0; i < 1500; ++i) query += "p" + std::to_string(i) + "=1&";
  PageSettings many = read_page_settings(query + "fps=30&t=99");
  resolve_page_moment(many, 70 * kTimerHz);
  EXPECT_EQ(many.options.fps, 30);
  const std::vector<std::string> lines = notice_lines(many);
  ASSERT_EQ(lines.size(), kNoticeLines + 1);
  EXPECT_EQ(lines[0],
            "unknown parameter 'p0' ignored (the page knows t, fps, look, speaker, volume, mute, "
            "speed, loop and embed)");
  EXPECT_EQ(lines[4],
            "unknown parameter 'p4' ignored (the page knows t, fps, look, speaker, volume, mute, "
            "speed, loop and embed)");
  EXPECT_EQ(lines[5], "and 1496 more");  // 1495 parameters and the moment
  EXPECT_EQ(notice_lines(read_page_settings("a&b&c&d&e")).size(), 5u);
}

TEST(PageSettings, EachBadParameterGetsOneLineAndKeepsTheDefault) {
  const PageSettings bad =
      read_page_settings("fps=0&volume=loud&mute=maybe&zoom=2&speaker=%3Cb%3E+x");
  EXPECT_FALSE(bad.options.fps_given);
  EXPECT_EQ(bad.options.fps, 60);
  EXPECT_EQ(bad.options.volume, 100);
  EXPECT_FALSE(bad.options.mute);
  EXPECT_EQ(bad.options.speaker, Speaker::Small);
  const std::vector<std::string> expected = {
      "fps=0: fps needs a whole number from 1 to 1000, or max, not '0'; the default is used",
      "volume=loud: volume needs a whole number from 0 to 100, not 'loud'; the default is used",
      "mute takes no value or 1 or 0, not 'maybe': the sound stays on",
      "unknown parameter 'zoom' ignored (the page knows t, fps, look, speaker, volume, mute, "
      "speed, loop and embed)",
      "speaker=<b> x: speaker needs small or raw, not '<b> x'; the default is used",
  };
  EXPECT_EQ(bad.notices, expected);
}

TEST(PageSettings, ANoticeQuotesAFewCharactersEachAsItself) {
  const PageSettings long_one = read_page_settings("fps=" + std::string(100, '9') + "%0A");
  ASSERT_EQ(long_one.notices.size(), 1u);
  const std::string& line = long_one.notices[0];
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_LT(line.size(), 200u);
  EXPECT_NE(line.find("..."), std::string::npos);
  // The value as given, dashes and all, though the options' own "--fps" reads "fps".
  const PageSettings dashes = read_page_settings("speaker=3--speaker%C2");
  ASSERT_EQ(dashes.notices.size(), 1u);
  EXPECT_EQ(dashes.notices[0],
            "speaker=3--speaker\uFFFD: speaker needs small or raw, not '3--speaker\uFFFD'; the "
            "default is used");
  // A NUL ends the options' message early; the value is still quoted as a notice quotes it.
  const PageSettings with_nul = read_page_settings("speaker=v%FE%FF%00%00x" + std::string(60, 'y'));
  ASSERT_EQ(with_nul.notices.size(), 1u);
  const std::string shown = "v\uFFFD\uFFFD\uFFFD\uFFFDx" + std::string(18, 'y') + "...";
  EXPECT_EQ(with_nul.notices[0], "speaker=" + shown + ": speaker needs small or raw, not '" +
                                     shown + "'; the default is used");
}

// Letters of any script show as themselves, counted as characters, never cut inside one;
// what would not show as a character (a control, a byte that is no UTF-8, a mark that
// reorders the line) shows as U+FFFD.
TEST(PageSettings, NonAsciiShowsAsItself) {
  struct Case {
    const char* name;  // as the browser writes it in the address
    const char* shown;
  };
  const Case cases[] = {
      {"%C3%B8", "\u00F8"},                    // ø
      {"%E6%97%A5%E6%9C%AC", "\u65E5\u672C"},  // 日本
      {"%F0%9F%8E%B5", "\U0001F3B5"},          // a musical note, four bytes
      {"%C3", "\uFFFD"},                       // cut short
      {"%C0%AF", "\uFFFD\uFFFD"},              // an overlong '/'
      {"%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},     // a surrogate
      {"a%0Ab%7F", "a\uFFFDb\uFFFD"},          // line feed, DEL
      {"%C2%85", "\uFFFD"},                    // a C1 control
      {"x%E2%80%AEy", "x\uFFFDy"},             // right-to-left override
      {"%3Cb%3E", "<b>"},                      // text, never markup: the page's affair
  };
  for (const Case& c : cases) {
    const PageSettings settings = read_page_settings(std::string(c.name) + "=1");
    ASSERT_EQ(settings.notices.size(), 1u) << c.name;
    EXPECT_EQ(
        settings.notices[0],
        std::string("unknown parameter '") + c.shown +
            "' ignored (the page knows t, fps, look, speaker, volume, mute, speed, loop and embed)")
        << c.name;
  }
  // 24 characters of two bytes each, then "...".
  std::string long_name;
  for (int i = 0; i < 30; ++i) long_name += "%C3%B8";
  const std::string line = read_page_settings(long_name + "=1").notices.at(0);
  std::string expected;
  for (int i = 0; i < 24; ++i) expected += "\u00F8";
  EXPECT_NE(line.find("'" + expected + "...'"), std::string::npos) << line;
}

TEST(PageSettings, TheMomentMustLieWithinTheRun) {
  const std::int64_t length = 70 * kTimerHz;
  PageSettings good = read_page_settings("t=47.5");
  resolve_page_moment(good, length);
  EXPECT_EQ(good.options.from, 47 * kTimerHz + kTimerHz / 2);
  EXPECT_TRUE(good.notices.empty());

  for (const char* bad : {"t=70", "t=-1", "t=soon"}) {
    PageSettings settings = read_page_settings(bad);
    resolve_page_moment(settings, length);
    EXPECT_FALSE(settings.options.from) << bad;
    ASSERT_EQ(settings.notices.size(), 1u) << bad;
    // The run's length depends on the time of day it starts at, and the line says so.
    EXPECT_NE(settings.notices[0].find("which lasts 70.00 s when started at this time of day"),
              std::string::npos)
        << bad;
    EXPECT_NE(settings.notices[0].find("the start is used"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace kelmori
