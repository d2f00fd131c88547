// SPDX-License-Identifier: MIT
// The terminal host's link to the terminal on its own: the terminal's replies taken out of its
// keys, what it says of itself when asked and the choice of picture made from it, and the
// pacing on its answers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/terminal/graphics_choice.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/reply_pacing.h"
#include "host/terminal/terminal_probe.h"

namespace kelmori {
namespace {

using Pixels = TerminalGraphics::Pixels;
using Name = HostKey::Name;
using Kind = TerminalReply::Kind;

// Checks on hand-written input how the host learns what its terminal can draw, with no real
// terminal or clock involved. Bytes go through KeyDecoder::feed(), which sorts them into keys and
// replies; take_answer() gathers such replies into a TerminalAnswers; and choose_graphics() weighs
// those answers against TERM and the options. Each stage is tested apart from the others. The
// ReplyPacing tests lead one object through a series of calls, so a check there depends on the
// calls above it.
TEST(KeyDecoder, TakesTheTerminalsRepliesOutOfItsKeys) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<HostKey> keys;
    std::vector<TerminalReply> replies;
  };
  // A reply's text is what lies between its introducer and its terminator. Attributes also lose
  // their '?' and kitty replies their G, so \x1b[?62;4;22c gives 62;4;22, while replies of kind
  // Other keep a leading '>' or '?'.
  const Case cases[] = {
      {"primary attributes", {"\x1b[?62;4;22c"}, {}, {{Kind::Attributes, "62;4;22"}}},
      {"secondary attributes", {"\x1b[>41;379;0c"}, {}, {{Kind::Other, ">41;379;0"}}},
      {"device status", {"\x1b[0n"}, {}, {{Kind::Other, "0"}}},
      {"the cursor's position asked with ?", {"\x1b[?3;1;1R"}, {}, {{Kind::Other, "?3;1;1"}}},
      {"kitty graphics", {"\x1b_Gi=31;OK\x1b\\"}, {}, {{Kind::Kitty, "i=31;OK"}}},
      {"an OSC colour, ended by BEL",
       {"\x1b]11;rgb:0000/0000/0000\x07"},
       {},
       {{Kind::Other, "11;rgb:0000/0000/0000"}}},
      {"a DCS", {"\x1bP1$r0m\x1b\\"}, {}, {{Kind::Other, "1$r0m"}}},
      {"among keys",
       {"a\x1b_Gi=31;OK\x1b\\\x1b[?62c\x1b[Ab"},
       {{Name::Character, 'a'}, {Name::Up}, {Name::Character, 'b'}},
       {{Kind::Kitty, "i=31;OK"}, {Kind::Attributes, "62"}}},
      {"split over reads, at every place",
       {"\x1b", "_Gi=3", "1;OK\x1b", "\\x\x1b[", "?6", "2c"},
       {{Name::Character, 'x'}},
       {{Kind::Kitty, "i=31;OK"}, {Kind::Attributes, "62"}}},
      {"a string cut off by a key's Esc", {"\x1b_Gi=31\x1b[A"}, {{Name::Up}}, {}},
      // A cursor position report without '?' is Shift+F3's sequence: no query asks for it.
      {"Shift+F3", {"\x1b[1;2R"}, {{Name::Function, 3}}, {}},
  };
  for (const Case& c : cases) {
    KeyDecoder decoder;
    std::vector<HostKey> keys;
    std::vector<TerminalReply> replies;
    // One decoder takes all the reads of a case, since a sequence may begin in one and end in
    // another: the split case starts with a lone Esc, which must not become a key before _Gi=3
    // follows.
    for (const std::string& bytes : c.reads) decoder.feed(bytes, keys, replies);
    EXPECT_FALSE(decoder.pending()) << c.name;
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(replies, c.replies) << c.name;
  }
}

TEST(KeyDecoder, AStringTooLongForAReplyIsDroppedAsItComes) {
  KeyDecoder decoder;
  std::vector<HostKey> keys;
  std::vector<TerminalReply> replies;
  decoder.feed("\x1bPq", keys, replies);
  // With the q before them these make 100,001 bytes in one string, fed in pieces so that the limit
  // has to hold across reads.
  for (int i = 0; i < 100; ++i) decoder.feed(std::string(1000, '~'), keys, replies);
  // The terminator must still be found after text has been dropped, or the x behind it would be
  // swallowed as part of the string.
  decoder.feed("\x1b\\x", keys, replies);
  EXPECT_EQ(keys, (std::vector<HostKey>{{Name::Character, 'x'}}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_LT(replies[0].text.size(), 5000u);
}

TEST(TerminalProbe, ReadsSixelsFromTheAttributesAndKittyGraphicsFromItsReply) {
  struct Case {
    const char* name;
    std::vector<TerminalReply> replies;
    TerminalAnswers answers;
  };
  // Expected answers are in the order answered, sixels, kitty. Sixels need a whole parameter equal
  // to 4, and kitty graphics need an OK for i=31, so i=7;OK does not count.
  const Case cases[] = {
      {"no reply", {}, {false, false, false}},
      {"a VT340's attributes", {{Kind::Attributes, "63;1;2;3;4;7;29"}}, {true, true, false}},
      // 64 and 14 are not 4.
      {"xterm's, without sixels",
       {{Kind::Attributes, "64;1;2;6;9;14;15;16;17;18;21;22;28"}},
       {true, false, false}},
      {"kitty's", {{Kind::Kitty, "i=31;OK"}, {Kind::Attributes, "62;"}}, {true, false, true}},
      {"kitty graphics refused",
       {{Kind::Kitty, "i=31;ENOENT:file not found"}, {Kind::Attributes, "62"}},
       {true, false, false}},
      {"another image's reply", {{Kind::Kitty, "i=7;OK"}, {Kind::Attributes, "62"}}, {true}},
      {"other replies", {{Kind::Other, "0"}, {Kind::Attributes, "62;4"}}, {true, true, false}},
  };
  for (const Case& c : cases) {
    TerminalAnswers answers;
    bool last = false;
    // Only the result for the last reply is kept. In each case that has replies this is an
    // attributes reply, for which take_answer() must return true; the empty case leaves the false
    // set above.
    for (const TerminalReply& reply : c.replies) last = take_answer(reply, answers);
    EXPECT_EQ(last, !c.replies.empty()) << c.name;
    EXPECT_EQ(answers.answered, c.answers.answered) << c.name;
    EXPECT_EQ(answers.sixels, c.answers.sixels) << c.name;
    EXPECT_EQ(answers.kitty, c.answers.kitty) << c.name;
  }
  // Asked last, so that its answer comes last.
  EXPECT_TRUE(probe_queries().ends_with(kAttributesQuery));
}

TEST(GraphicsChoice, TheTerminalsAnswerBeatsTheGuessFromTermAndTheCommandLineBeatsBoth) {
  struct Case {
    const char* name;
    std::string term;
    TerminalAnswers answers;
    TerminalOutput format;
    Pixels pixels;
  };
  // The first two rows carry no answer, so TERM decides. Once there is an answer TERM no longer
  // counts: xterm-kitty with neither kind of graphics gets symbols. A format set in the options
  // wins even over an answer that denies it, as in the last row.
  const Case cases[] = {
      {"no answer: TERM's guess", "xterm-kitty", {}, TerminalOutput::Detected, Pixels::Kitty},
      {"no answer: TERM's guess, symbols", "xterm", {}, TerminalOutput::Detected, Pixels::Symbols},
      {"sixels said under TERM=xterm",
       "xterm",
       {true, true, false},
       TerminalOutput::Detected,
       Pixels::Sixels},
      {"kitty before sixels", "xterm", {true, true, true}, TerminalOutput::Detected, Pixels::Kitty},
      {"an answer without either",
       "xterm-kitty",
       {true, false, false},
       TerminalOutput::Detected,
       Pixels::Symbols},
      {"in tmux, where it says so",
       "tmux-256color",
       {true, true, false},
       TerminalOutput::Detected,
       Pixels::Sixels},
      {"--format symbols", "xterm", {true, true, true}, TerminalOutput::Symbols, Pixels::Symbols},
      {"--format sixels", "xterm", {true, false, false}, TerminalOutput::Sixels, Pixels::Sixels},
  };
  for (const Case& c : cases) {
    Options options;
    options.terminal_output = c.format;
    const TerminalGraphics graphics =
        choose_graphics(options, {"TERM=" + c.term, "LANG=C.UTF-8"}, c.answers);
    EXPECT_EQ(graphics.pixels, c.pixels) << c.name;
  }
}

TEST(ReplyPacing, NoNewPictureWhileMoreThanOneIsUnanswered) {
  using namespace std::chrono;
  const steady_clock::time_point t0{};
  ReplyPacing pacing(true);
  EXPECT_TRUE(pacing.ready(t0));
  pacing.asked(t0);
  EXPECT_TRUE(pacing.ready(t0));  // one on its way
  pacing.asked(t0 + milliseconds(10));
  EXPECT_FALSE(pacing.ready(t0 + milliseconds(20)));
  // The link is slow: seconds without an answer hold the pictures back.
  EXPECT_FALSE(pacing.ready(t0 + seconds(4)));
  pacing.answered(t0 + seconds(4));
  EXPECT_TRUE(pacing.ready(t0 + seconds(4)));
  // One answer is still due: few enough for a new picture, but settled() needs none outstanding
  // here.
  EXPECT_FALSE(pacing.settled());
  pacing.answered(t0 + seconds(5));
  EXPECT_TRUE(pacing.settled());
  // Answers that never come are taken as lost, long after the last one came.
  pacing.asked(t0 + seconds(6));
  pacing.asked(t0 + seconds(6));
  // The limit runs here from the questions at 6 s, not from the answer at 5 s, and ready() turns
  // true exactly when kLostAfter has passed.
  EXPECT_FALSE(pacing.ready(t0 + seconds(6) + ReplyPacing::kLostAfter - milliseconds(1)));
  EXPECT_TRUE(pacing.ready(t0 + seconds(6) + ReplyPacing::kLostAfter));
  EXPECT_EQ(pacing.unanswered(), 0u);
  // Dropped with the terminal's input after a stop.
  pacing.asked(t0 + seconds(20));
  pacing.asked(t0 + seconds(20));
  pacing.forget();
  EXPECT_TRUE(pacing.ready(t0 + seconds(20)));
}

TEST(ReplyPacing, ATerminalThatHasNotAnsweredIsPacedAtTheNearEndUntilItDoes) {
  using namespace std::chrono;
  const steady_clock::time_point t0{};
  ReplyPacing pacing(false);
  // Made with false, the object lets every picture go, yet it still counts these ten questions.
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(pacing.ready(t0 + milliseconds(i)));
    pacing.asked(t0 + milliseconds(i));
  }
  EXPECT_TRUE(pacing.settled());  // nothing to wait for at the end
  // It answers after all, late: what went out unpaced is waited for.
  pacing.answered(t0 + seconds(1));
  EXPECT_TRUE(pacing.answering());
  EXPECT_FALSE(pacing.ready(t0 + seconds(1)));
  // Ten were asked and one answered, which leaves nine; eight more answers leave one, the most
  // that ready() allows.
  for (int i = 0; i < 8; ++i) pacing.answered(t0 + seconds(1));
  EXPECT_TRUE(pacing.ready(t0 + seconds(1)));
}

}  // namespace
}  // namespace kelmori
