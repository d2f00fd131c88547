// SPDX-License-Identifier: MIT
// The timeline bar's model, shared by the hosts: the moment at a point along it, the parts'
// marks, when it shows, its text form, where it goes over a picture and what it draws there,
// and what the session does with a pointer on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>

#include "demo_run.h"
#include "host/native_session/thread_sleep.h"
#include "host/scaling/picture_layout.h"
#include "host/session/real_time_session.h"
#include "host/timeline/bar_overlay.h"
#include "host/timeline/timeline_bar.h"
#include "screen_text.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;

// A run as long as the demo's, with its parts a little apart from the demo's own.
DemoTimeline example_timeline() {
  DemoTimeline timeline;
  timeline.length = counts(69.5);
  timeline.part_starts = {0, counts(10), counts(25), counts(40), counts(55)};
  return timeline;
}

TEST(TimelineBar, MomentsAlongTheBarStayWithinTheRunAndShortOfItsEnd) {
  const std::int64_t length = 83034112;  // one of the demo's, in whole system ticks
  const struct {
    double along;
    std::int64_t moment;
  } cases[] = {
      {0.0, 0},          {-0.25, 0},  // left of the bar
      {0.5, length / 2}, {0.25, length / 4},
      {1.0, length - 1},  // the end itself would be the program over
      {1.5, length - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(moment_along(c.along, length), c.moment) << c.along;
  EXPECT_EQ(moment_along(0.5, 0), 0) << "no run";
  EXPECT_DOUBLE_EQ(along_of(length / 4, length), 0.25);
  EXPECT_DOUBLE_EQ(along_of(-5, length), 0.0);
  EXPECT_DOUBLE_EQ(along_of(length + 5, length), 1.0);
  EXPECT_DOUBLE_EQ(along_of(5, 0), 0.0);
}

TEST(TimelineBar, MarksWhereEachPartTheRunReachesBegins) {
  DemoTimeline timeline = example_timeline();
  const auto at = [&](double seconds) { return along_of(counts(seconds), timeline.length); };
  EXPECT_EQ(part_marks(timeline), (std::vector<PartMark>{{Part::Title, 0},
                                                         {Part::Blob, at(10)},
                                                         {Part::Star, at(25)},
                                                         {Part::Cube, at(40)},
                                                         {Part::Closing, at(55)}}));
  // A run that breaks off in the star reaches neither the cube nor the closing screen.
  timeline.length = counts(30);
  timeline.part_starts[3] = timeline.part_starts[4] = timeline.length;
  EXPECT_EQ(part_marks(timeline).size(), 3u);
}

TEST(TimelineBar, TextBarFitsTheWidthDroppingThePartsNameThenTheBar) {
  const DemoTimeline timeline = example_timeline();
  const struct {
    double now;
    int columns;
    const char* text;
  } cases[] = {
      {47.9, 29, "0:47 [========|---] 1:10 cube"},
      {0, 30, "0:00 [|-----------] 1:10 title"},
      {69.4, 32, "1:09 [====|] 1:10 closing screen"},
      {69.4, 31, "1:09 [==================|] 1:10"},  // too narrow for the name
      {80, 30, "1:09 [=================|] 1:10"},     // past the end: at the end
      {10, 17, "0:10 [|----] 1:10"},
      {10, 16, "0:10 / 1:10"},  // too narrow for a bar
      {10, 6, "0:10 /"},
      {10, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_bar(counts(c.now), timeline, c.columns), c.text) << c.now << " " << c.columns;
  }
}

TEST(TimelineBar, ShowsAfterAMoveOrASeekKeysArrivalThroughADragAndFades) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  BarVisibility bar;
  EXPECT_EQ(bar.opacity(0, t0), 0) << "hidden until something shows it";

  bar.pointer_moved(t0);
  const struct {
    std::chrono::milliseconds after;
    double opacity;
  } fade[] = {{0ms, 1}, {1999ms, 1}, {2000ms, 1}, {2250ms, 0.75}, {2500ms, 0.5}, {3000ms, 0}};
  for (const auto& f : fade) {
    EXPECT_DOUBLE_EQ(bar.opacity(0, t0 + f.after), f.opacity) << f.after.count();
  }
  // Another move while it fades starts it again; an older time does not shorten it.
  bar.pointer_moved(t0 + 2500ms);
  bar.pointer_moved(t0 + 100ms);
  EXPECT_EQ(bar.opacity(0, t0 + 4499ms), 1);
  EXPECT_EQ(bar.opacity(0, t0 + 5500ms), 0);

  // Held by a drag, however long; released, it fades from the last move.
  bar.held(true);
  EXPECT_EQ(bar.opacity(0, t0 + 60s), 1);
  bar.held(false);
  bar.pointer_moved(t0 + 60s);
  EXPECT_EQ(bar.opacity(0, t0 + 62s), 1);
  EXPECT_EQ(bar.opacity(0, t0 + 63s), 0);

  // A seek key: shown until its run arrives (a slow one here), then as after a move.
  bar.seek_asked(0);
  EXPECT_EQ(bar.opacity(0, t0 + 100s), 1);
  EXPECT_EQ(bar.opacity(1, t0 + 101s), 1);
  EXPECT_EQ(bar.opacity(1, t0 + 103s), 1);
  EXPECT_DOUBLE_EQ(bar.opacity(1, t0 + 103500ms), 0.5);
  EXPECT_EQ(bar.opacity(1, t0 + 104s), 0);
}

TEST(TimelineBar, PointerOverTheWindowMapsOntoThePictureAndTheBar) {
  // A 1000x600 window letterboxes the 320x200 mode at 800x600 from x = 100.
  const PictureLayout layout = layout_picture(1000, 600, 320, 200, 5, 6, PictureFit::Aspect);
  ASSERT_EQ(layout.picture, (PixelRect{100, 0, 800, 600}));
  const PicturePoint corner = picture_point(layout, 320, 200, 100, 0);
  EXPECT_DOUBLE_EQ(corner.x, 0.5 * 320 / 800);
  EXPECT_DOUBLE_EQ(corner.y, 0.5 * 200 / 600);
  EXPECT_LT(picture_point(layout, 320, 200, 50, 300).x, 0) << "left of the picture";

  const BarGeometry g = bar_geometry(320, 200);
  EXPECT_EQ(g.box, (PixelRect{8, 180, 304, 20}));
  EXPECT_EQ(g.track, (PixelRect{16, 194, 288, 4}));
  EXPECT_EQ(g.text_y, 184);
  EXPECT_EQ(g.top, 166);
  // The taller modes: the same share of the width, the 8x16 cells.
  const BarGeometry large = bar_geometry(640, 480);
  EXPECT_EQ(large.box, (PixelRect{16, 440, 608, 40}));
  EXPECT_EQ(large.track, (PixelRect{32, 468, 576, 8}));

  const struct {
    PicturePoint at;
    double along;
    bool on_bar;
  } cases[] = {
      {{16, 195}, 0, true},       {{160, 195}, 0.5, true},
      {{304, 199.9}, 1, true},    {{2, 185}, 0, true},  // left of the track, on the box's edge
      {{318, 190}, 1, true},                            // right of it
      {{160, 179.5}, 0.5, false},                       // just above the box
      {{160, 205}, 0.5, false},                         // below the picture
      {{-3, 190}, 0, false},
  };
  for (const auto& c : cases) {
    const BarPoint point = bar_point(g, c.at);
    EXPECT_DOUBLE_EQ(point.along, c.along) << c.at.x << "," << c.at.y;
    EXPECT_EQ(point.on_bar, c.on_bar) << c.at.x << "," << c.at.y;
  }
}

TEST(TimelineBar, AClickInAColumnPutsTheKnobInThatColumn) {
  // A pointer anywhere within a column goes to a moment the knob then stands in that column,
  // in both kinds of mode and for the demo's runs of either length.
  for (const auto& [width, height] : {std::pair{320, 200}, {640, 480}}) {
    const BarGeometry g = bar_geometry(width, height);
    for (const std::int64_t length : {std::int64_t{82968576}, std::int64_t{83034112}}) {
      for (int column = g.track.x; column < g.track.x + g.track.w; ++column) {
        for (const double within : {0.02, 0.5, 0.98}) {
          const BarPoint point = bar_point(g, {column + within, g.track.y + 1.0});
          const std::int64_t moment = moment_along(point.along, length);
          ASSERT_EQ(knob_column(g, moment, length), column) << width << " " << within;
        }
      }
    }
  }
}

// A picture of one colour, and what reads as text where the bar goes over it.
struct Plain {
  std::vector<std::uint8_t> page;
  FrameView view;
  Plain(int width, int height) : page(static_cast<std::size_t>(width) * height, 2) {
    view = {width, height, page.data(), height == 200 ? 7 : 12, 1, 1};
  }
};

TEST(TimelineBar, DrawsOverACopyThePositionTheTrackTheKnobAndTheHoveredPartsName) {
  const DemoTimeline timeline = example_timeline();
  for (const auto& [w, h, r] : {std::tuple{320, 200, 24}, {640, 480, 29}}) {
    const int width = w, height = h, row = r;  // plain names, which a lambda may capture
    SCOPED_TRACE(width);
    Plain plain(width, height);
    const BarGeometry g = bar_geometry(width, height);
    const std::int64_t moment = counts(47.9);
    std::vector<std::uint8_t> buffer;
    const FrameView view = with_timeline_bar(
        plain.view, {.level = kBarLevels, .moment = moment, .hovered = Part::Star}, timeline,
        buffer);
    EXPECT_TRUE(std::all_of(plain.page.begin(), plain.page.end(), [](auto p) { return p == 2; }))
        << "the demo's page is never drawn on";
    const auto at = [&](int x, int y) {
      return view.pixels[static_cast<std::size_t>(y) * width + x];
    };

    // The position on the text grid where the position line goes, the star's name a row above.
    EXPECT_EQ(screen_row(view, row), std::string(g.text_x / 8, ' ') + "0:47 / 1:10  cube");
    const std::string label = screen_row(view, row - 2);
    EXPECT_NE(label.find("star"), std::string::npos) << label;
    EXPECT_EQ(
        label.find("star") * 8,
        static_cast<std::size_t>(knob_column(g, timeline.part_starts[2], timeline.length)) / 8 * 8)
        << "the name at its mark";

    // Along the track's middle row: red to the knob, the white knob, grey after it, lighter
    // in the star's part than in the others; black gaps where parts begin.
    const int knob = knob_column(g, moment, timeline.length);
    const int y = g.track.y + g.track.h / 2;
    const int star = knob_column(g, counts(30), timeline.length);
    const int blob = knob_column(g, counts(12), timeline.length);
    const int closing = knob_column(g, counts(60), timeline.length);
    EXPECT_EQ(at(blob, y), 12);
    EXPECT_EQ(at(star, y), 12);
    EXPECT_EQ(at(knob, y), 15);
    EXPECT_EQ(at(closing, y), 8);
    EXPECT_EQ(at(knob_column(g, counts(55), timeline.length), y), 0)
        << "the gap before the closing";
    // Above the track only the knob and the hovered part reach.
    const int unit = g.cell_height / 8;
    EXPECT_EQ(at(knob, g.track.y - unit), 15);
    EXPECT_EQ(at(closing, g.track.y - unit), 0);
    EXPECT_EQ(at(g.box.x, g.box.y), 0);
    // Outside the box and the label, the picture; nothing above the label's top.
    EXPECT_EQ(at(0, height - 1), 2);
    EXPECT_EQ(at(width - 1, g.box.y), 2);
    EXPECT_EQ(at(knob_column(g, timeline.part_starts[2], timeline.length), g.top), 0);
    EXPECT_TRUE(
        std::all_of(view.pixels, view.pixels + g.top * width, [](auto p) { return p == 2; }));
  }
}

TEST(TimelineBar, FadingLeavesAShareOfItsPixelsToThePicture) {
  const DemoTimeline timeline = example_timeline();
  Plain plain(320, 200);
  const BarGeometry g = bar_geometry(320, 200);
  const auto drawn = [&](int level) {
    std::vector<std::uint8_t> buffer;
    const FrameView view = with_timeline_bar(plain.view, {.level = level}, timeline, buffer);
    return std::count_if(view.pixels, view.pixels + 320 * 200, [](auto p) { return p != 2; });
  };
  const long area = static_cast<long>(g.box.w) * g.box.h;
  EXPECT_EQ(drawn(kBarLevels), area);
  EXPECT_EQ(drawn(kBarLevels / 2), area / 2);
  EXPECT_EQ(drawn(kBarLevels / 4), area / 4);
  EXPECT_EQ(drawn(0), 0);
}

// A session whose program never runs: where the pointer sends the timeline, and whether the
// demo is to be paused there.
class SessionBar : public ::testing::Test {
 protected:
  static std::chrono::steady_clock::time_point fixed_now() {
    return std::chrono::steady_clock::time_point{} + 1h;
  }
  static std::shared_future<DemoTimeline> survey() {
    std::promise<DemoTimeline> ready;
    ready.set_value(example_timeline());
    return ready.get_future().share();
  }

  ThreadSleep m_sleep;
  RealTimeSession m_session{{.steady_now = &fixed_now, .survey = survey()}, m_sleep};
  const std::chrono::steady_clock::time_point t0 = fixed_now();
  const std::int64_t length = example_timeline().length;
};

TEST_F(SessionBar, APressOnTheShownBarDragsTheDemoHeldAndTheReleasePlaysOn) {
  // Hidden, a press only shows the bar.
  m_session.pointer_pressed({.along = 0.5, .on_bar = true}, t0);
  m_session.pointer_released({.along = 0.5, .on_bar = true}, t0);
  EXPECT_EQ(m_session.position(), 0);

  // Above the bar, a press is no drag; moves there do nothing.
  m_session.pointer_pressed({.along = 0.4, .on_bar = false}, t0 + 10ms);
  m_session.pointer_moved({.along = 0.6, .on_bar = false}, t0 + 20ms);
  m_session.pointer_released({.along = 0.6, .on_bar = false}, t0 + 30ms);
  EXPECT_EQ(m_session.position(), 0);

  m_session.pointer_pressed({.along = 0.5, .on_bar = true}, t0 + 40ms);
  EXPECT_EQ(m_session.position(), moment_along(0.5, length));
  EXPECT_TRUE(m_session.timeline().paused()) << "held while dragged";
  // The drag may leave the bar; the moment follows the pointer along it.
  for (const double along : {0.55, 0.2, 0.9, 1.2}) {
    m_session.pointer_moved({.along = std::min(along, 1.0), .on_bar = false}, t0 + 50ms);
    EXPECT_EQ(m_session.position(), moment_along(along, length)) << along;
    EXPECT_TRUE(m_session.timeline().paused());
  }
  m_session.pointer_released({.along = 0.3, .on_bar = true}, t0 + 60ms);
  EXPECT_EQ(m_session.position(), moment_along(0.3, length));
  EXPECT_FALSE(m_session.timeline().paused()) << "it plays on from the release";
}

TEST_F(SessionBar, ADragOfAPausedDemoLeavesItPaused) {
  m_session.seek_to(counts(20), TimelineMachine::Arrival::Hold);
  ASSERT_TRUE(m_session.timeline().paused());
  m_session.pointer_moved({.along = 0.1, .on_bar = true}, t0);
  m_session.pointer_pressed({.along = 0.1, .on_bar = true}, t0);
  m_session.pointer_moved({.along = 0.8, .on_bar = true}, t0 + 10ms);
  m_session.pointer_released({.along = 0.8, .on_bar = true}, t0 + 20ms);
  EXPECT_EQ(m_session.position(), moment_along(0.8, length));
  EXPECT_TRUE(m_session.timeline().paused());
}

}  // namespace
}  // namespace kelmori::testing
