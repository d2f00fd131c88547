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
  // The last of a repeated parameter counts.
  EXPECT_EQ(read_page_settings("fps=20&fps=40").options.fps, 40);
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
      "fps=0: fps needs a whole number from 1 to 1000, not '0'; the default is used",
      "volume=loud: volume needs a whole number from 0 to 100, not 'loud'; the default is used",
      "mute takes no value or 1 or 0, not 'maybe': the sound stays on",
      "unknown parameter 'zoom' ignored (the page knows fps, mute, volume, speaker and t)",
      "speaker=<b> x: speaker needs small or raw, not '<b> x'; the default is used",
  };
  EXPECT_EQ(bad.notices, expected);
}

TEST(PageSettings, ANoticeQuotesAFewPrintableCharactersOnly) {
  const PageSettings long_one = read_page_settings("fps=" + std::string(100, '9') + "%0A");
  ASSERT_EQ(long_one.notices.size(), 1u);
  const std::string& line = long_one.notices[0];
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_LT(line.size(), 200u);
  EXPECT_NE(line.find("..."), std::string::npos);
  // The value as given, dashes and all, though the options' own "--fps" reads "fps".
  const PageSettings dashes = read_page_settings("fps=3--speaker%C2");
  ASSERT_EQ(dashes.notices.size(), 1u);
  EXPECT_EQ(dashes.notices[0],
            "fps=3--speaker?: fps needs a whole number from 1 to 1000, not '3--speaker?'; the "
            "default is used");
  // A NUL ends the options' message early; the value is still quoted as a notice quotes it.
  const PageSettings with_nul = read_page_settings("fps=v%FE%FF%00%00x" + std::string(60, 'y'));
  ASSERT_EQ(with_nul.notices.size(), 1u);
  EXPECT_EQ(with_nul.notices[0],
            "fps=v????xyyyyyyyyyyyyyyyyyy...: fps needs a whole number from 1 to 1000, not "
            "'v????xyyyyyyyyyyyyyyyyyy...'; the default is used");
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
    EXPECT_NE(settings.notices[0].find("which lasts 70.00 s"), std::string::npos) << bad;
    EXPECT_NE(settings.notices[0].find("the start is used"), std::string::npos) << bad;
  }
}

}  // namespace
}  // namespace kelmori
