// SPDX-License-Identifier: MIT
// The window host end to end: the program under an Xvfb of the test's own, its sound through
// SDL's disk driver (raw samples into a file) or none, keys through XTEST, screenshots of the
// window read back into colour numbers and text. Every wait has a generous timeout and nothing
// is asserted about speed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>

#include "address_sanitizer.h"
#include "demo/scenes.h"
#include "demo_run.h"
#include "host/scaling/look_scaler.h"
#include "host/timeline/demo_timeline.h"
#include "png_pixels.h"
#include "runtime/runtime.h"
#include "runtime/tone_synth.h"
#include "screen_text.h"
#include "window_harness.h"

namespace kelmori::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartTimeout = 30s;
constexpr auto kSceneTimeout = 60s;

class WindowRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_display = new VirtualDisplay(1280, 1024); }
  static void TearDownTestSuite() {
    delete s_display;
    s_display = nullptr;
  }

  // Starts the program in a window; `audio` is SDL's audio driver ("disk" writes the samples to
  // audio.raw in the test's folder).
  // `env` adds to the environment.
  std::unique_ptr<Program> start(const std::vector<std::string>& arguments,
                                 const std::string& audio = "disk",
                                 std::map<std::string, std::string> env = {}) {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    m_folder = scratch_folder("window-" + name);
    env["DISPLAY"] = s_display->name();
    env["SDL_AUDIODRIVER"] = audio;
    env["SDL_DISKAUDIOFILE"] = m_folder + "/audio.raw";
    return std::make_unique<Program>(arguments, env, m_folder + "/stderr.txt");
  }

  unsigned long wait_for_window(Program& program) {
    const auto window = testing::wait_for_window(*s_display, program, kStartTimeout);
    if (!window) throw std::runtime_error("no window appeared");
    return *window;
  }

  // The 320x200 picture on view, once `accept` takes it.
  template <typename Accept>
  std::optional<NativePicture> wait_for_picture(unsigned long window, std::chrono::seconds timeout,
                                                Accept accept) {
    return poll_for(timeout, [&]() -> std::optional<NativePicture> {
      const auto shot = s_display->grab(window);
      if (!shot) return {};
      const auto rect = picture_rect(*shot);
      if (!rect) return {};
      NativePicture picture = read_native(*shot, *rect, 320, 200);
      if (!accept(picture, *rect)) return {};
      return picture;
    });
  }

  // Once the title's background is a colour (second 1 on), the program runs and reads keys.
  void wait_for_title(unsigned long window) {
    ASSERT_TRUE(wait_for_picture(window, kSceneTimeout, [](const NativePicture& p, auto&) {
      return p.pixels[0] >= 1 && p.pixels[0] <= 9;
    }));
  }

  std::string stderr_text() const { return read_file(m_folder + "/stderr.txt"); }
  std::string audio_path() const { return m_folder + "/audio.raw"; }

  static VirtualDisplay* s_display;
  std::string m_folder;
};

VirtualDisplay* WindowRun::s_display = nullptr;

// The same picture whichever way it is drawn: scaled on the CPU into the window's surface (the
// default under Xvfb), or through SDL's renderers, OpenGL (Mesa's, in software here) and SDL's
// own, with textures and a render target as on a GPU.
class TitlePicture : public WindowRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(TitlePicture, ShowsATitleAtRowTenOnItsBackgroundIn4To3) {
#if defined(UNDER_ADDRESS_SANITIZER)
  // Mesa's software OpenGL keeps a one-time allocation made in its driver, which is unloaded
  // by exit and keeps no frame pointers: AddressSanitizer's fast unwinder finds no name in
  // its stack to suppress the leak by, and under the slow one (fast_unwind_on_malloc=0) the
  // unwind tables LLVM registers for Mesa's compiled drawing code deadlock.
  if (GetParam() == "opengl") GTEST_SKIP() << "OpenGL under AddressSanitizer";
#endif
  std::map<std::string, std::string> env;
  if (!GetParam().empty()) env["SDL_RENDER_DRIVER"] = GetParam();
  auto program = start({"--window", "1000x600", "--fps", "30"}, "disk", env);
  const unsigned long window = wait_for_window(*program);

  // Each of the three titles stands at row 10 for a second or two, on the background of the
  // second it is shown in: any frame of one of them will do, however seldom the test looks.
  const std::string titles[] = {"Vi fra Kelmori Utd. pr\x91senterer",
                                "Monokrom gr\x9Bn KU oldschool pis", "ca. her"};
  PixelRect rect;
  std::uint8_t background = 0;
  const auto titled = wait_for_picture(window, kSceneTimeout, [&](const NativePicture& p, auto& r) {
    rect = r;
    background = p.pixels[0];
    const std::string row = screen_row(p.view(), 10);
    return background >= 1 && background <= 9 &&
           std::any_of(std::begin(titles), std::end(titles), [&](const std::string& title) {
             return row == std::string(9, ' ') + title;
           });
  });
  ASSERT_TRUE(titled) << "no frame with a title on its background";

  // Letterboxed in the 1000x600 window: 800x600, centred.
  EXPECT_EQ(rect.h, 600);
  EXPECT_NEAR(rect.w, 800, 1);
  EXPECT_NEAR(rect.x, (1000 - rect.w) / 2, 1);
  EXPECT_EQ(rect.y, 0);

  // Outside the title's cells everything is the background; the cells read back as the title.
  int stray = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool in_title = y >= 72 && y < 80 && x >= 72;
      if (!in_title && titled->pixels[y * 320 + x] != background) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
  const std::vector<std::string> text = screen_text(titled->view());
  for (int row = 1; row <= 25; ++row) {
    if (row == 10) continue;
    EXPECT_EQ(text[row - 1], "") << "row " << row;
  }

  s_display->press(window, {"Escape"});
  ASSERT_TRUE(wait_for_picture(window, kSceneTimeout, [](const NativePicture& p, auto&) {
    const auto text = screen_text(p.view());
    return std::find(text.begin(), text.end(), "*Break*") != text.end();
  }));
  s_display->press(window, {"space"});
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, TitlePicture, ::testing::Values("", "opengl", "software"),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("surface") : info.param;
                         });

// The `c` key turns the picture through the looks, each drawn as the recorder draws it at the
// picture's size: on the window's surface (the default under Xvfb) and through SDL's
// renderers alike. The title is held by Pause, read back from the sharp picture, and every
// look's screenshot is set against the recorder's picture of that page.
class LookKey : public WindowRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(LookKey, TurnsThroughTheLooksAsTheRecorderDrawsThem) {
#if defined(UNDER_ADDRESS_SANITIZER)
  if (GetParam() == "opengl") GTEST_SKIP() << "OpenGL under AddressSanitizer";
#endif
  std::map<std::string, std::string> env;
  if (!GetParam().empty()) env["SDL_RENDER_DRIVER"] = GetParam();
  auto program = start({"--window", "1280x960", "--fps", "30"}, "dummy", env);
  const unsigned long window = wait_for_window(*program);
  // A title on its background, held.
  const std::string title = std::string(9, ' ') + "Vi fra Kelmori Utd. pr\x91senterer";
  ASSERT_TRUE(wait_for_picture(window, kSceneTimeout, [&](const NativePicture& p, auto&) {
    return p.pixels[0] >= 1 && p.pixels[0] <= 9 && screen_row(p.view(), 10) == title;
  }));
  s_display->press(window, {"Pause"});
  wait_a_moment();
  PixelRect rect;
  NativePicture page;
  // The page as held: the same picture in two screenshots in a row.
  ASSERT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto first = s_display->grab(window);
    wait_a_moment();
    const auto second = s_display->grab(window);
    if (!first || !second || first->pixels != second->pixels) return {};
    const auto r = picture_rect(*second);
    if (!r) return {};
    rect = *r;
    page = read_native(*second, rect, 320, 200);
    return std::count(page.pixels.begin(), page.pixels.end(), 255) == 0 ? std::optional(true)
                                                                        : std::nullopt;
  }));
  ASSERT_EQ(rect.w, 1280);
  ASSERT_EQ(rect.h, 960);

  for (const Look look : {Look::Crt, Look::Green, Look::Amber, Look::White}) {
    SCOPED_TRACE(look_name(look));
    s_display->press(window, {"c"});
    const std::vector<std::uint8_t> want =
        look_picture_rgb(page.pixels.data(), 320, 200, rect.w, rect.h, look);
    // Within 2 levels in every channel of every pixel of the picture, once the window shows it.
    int worst = 256;
    const auto shown = poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
      const auto shot = s_display->grab(window);
      if (!shot || shot->width < rect.x + rect.w || shot->height < rect.y + rect.h) return {};
      int off = 0;
      for (int y = 0; y < rect.h; ++y) {
        for (int x = 0; x < rect.w; ++x) {
          const Rgb got = shot->at(rect.x + x, rect.y + y);
          const std::uint8_t* w = &want[3 * (static_cast<std::size_t>(y) * rect.w + x)];
          off = std::max(
              {off, std::abs(got.r - w[0]), std::abs(got.g - w[1]), std::abs(got.b - w[2])});
        }
      }
      worst = off;
      return off <= 2 ? std::optional(true) : std::nullopt;
    });
    EXPECT_TRUE(shown) << "the window's picture is up to " << worst << " levels off the look's";
  }
  // And round to sharp again: the page reads back as it was.
  s_display->press(window, {"c"});
  EXPECT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto shot = s_display->grab(window);
    if (!shot) return {};
    return read_native(*shot, rect, 320, 200).pixels == page.pixels ? std::optional(true)
                                                                    : std::nullopt;
  }));
  s_display->close(window);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, LookKey, ::testing::Values("", "opengl", "software"),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("surface") : info.param;
                         });

// Through SDL's OpenGL renderer (Mesa's, in software here, standing in for a GPU) the looks
// are drawn by the window's shader: the same picture as the recorder's of that look and size,
// within 2 levels per channel, in both modes and at sizes with and without full scan lines.
// A title is held by Pause, read back from the sharp picture and turned to the look by `c`;
// the closing screen, which stands still by itself, is opened with the look and set against
// the recorder's PNG of it.
struct ShaderCase {
  Look look;
  int width, height;
  bool large;  // the 640x480 mode (the closing screen), else the 320x200 one (a title)
};

void PrintTo(const ShaderCase& c, std::ostream* out) {
  *out << look_name(c.look) << " at " << c.width << "x" << c.height << " of "
       << (c.large ? "640x480" : "320x200");
}

class ShaderLook : public WindowRun, public ::testing::WithParamInterface<ShaderCase> {};

TEST_P(ShaderLook, DrawsTheRecordersPictureInTheShader) {
#if defined(UNDER_ADDRESS_SANITIZER)
  GTEST_SKIP() << "OpenGL under AddressSanitizer";
#endif
  const ShaderCase& c = GetParam();
  const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
  std::vector<std::string> arguments = {"--window", size, "--fps", "30"};
  if (c.large) arguments.insert(arguments.end(), {"--from", "62", "--look", look_name(c.look)});
  auto program =
      start(arguments, "dummy", {{"SDL_RENDER_DRIVER", "opengl"}, {"KELMORI_LOOK_LOG", "1"}});
  const unsigned long window = wait_for_window(*program);
  std::vector<std::uint8_t> want;
  if (c.large) {
    const std::string png = m_folder + "/closing.png";
    ASSERT_EQ(
        run_kelmori("--record " + png + " --at 62 --size " + size + " --look " + look_name(c.look))
            .exit_code,
        0);
    const auto rgb = read_png_rgb(png, c.width, c.height);
    ASSERT_TRUE(rgb);
    want = *rgb;
    // Not the black the window opens with.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](std::uint8_t v) { return v > 8; }));
  } else {
    wait_for_title(window);
    s_display->press(window, {"Pause"});
    NativePicture page;
    // The page as held: the same picture in two screenshots in a row.
    ASSERT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
      const auto first = s_display->grab(window);
      wait_a_moment();
      const auto second = s_display->grab(window);
      if (!first || !second || first->pixels != second->pixels) return {};
      if (second->width != c.width || second->height != c.height) return {};
      page = read_native(*second, {0, 0, c.width, c.height}, 320, 200);
      return std::count(page.pixels.begin(), page.pixels.end(), 255) == 0 ? std::optional(true)
                                                                          : std::nullopt;
    }));
    // Sharp is drawn without the shader.
    EXPECT_EQ(stderr_text().find("the look is drawn"), std::string::npos);
    // Each press turns to the next look once the window shows the last one.
    for (Look look = Look::Sharp; look != c.look; look = next_look(look)) {
      const auto before = s_display->grab(window);
      ASSERT_TRUE(before);
      s_display->press(window, {"c"});
      ASSERT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
        const auto shot = s_display->grab(window);
        return shot && shot->pixels != before->pixels ? std::optional(true) : std::nullopt;
      }));
    }
    want = look_picture_rgb(page.pixels.data(), 320, 200, c.width, c.height, c.look);
  }
  int worst = 256;
  const auto shown = poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto shot = s_display->grab(window);
    if (!shot || shot->width != c.width || shot->height != c.height) return {};
    int off = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Rgb got = shot->at(x, y);
        const std::uint8_t* w = &want[3 * (static_cast<std::size_t>(y) * c.width + x)];
        off =
            std::max({off, std::abs(got.r - w[0]), std::abs(got.g - w[1]), std::abs(got.b - w[2])});
      }
    }
    worst = off;
    return off <= 2 ? std::optional(true) : std::nullopt;
  });
  EXPECT_TRUE(shown) << "the shader's picture is up to " << worst << " levels off the look's";
  const std::string said = stderr_text();
  EXPECT_NE(said.find("kelmori: the look is drawn by an OpenGL shader\n"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("in software"), std::string::npos) << said;
  s_display->close(window);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, ShaderLook,
                         ::testing::Values(ShaderCase{Look::Crt, 1280, 960, false},
                                           ShaderCase{Look::Crt, 960, 720, false},
                                           ShaderCase{Look::Green, 1280, 960, false},
                                           ShaderCase{Look::Green, 960, 720, false},
                                           ShaderCase{Look::Crt, 1280, 960, true},
                                           ShaderCase{Look::Crt, 960, 720, true},
                                           ShaderCase{Look::Amber, 1280, 960, true},
                                           ShaderCase{Look::Amber, 960, 720, true}),
                         [](const auto& info) {
                           const ShaderCase& c = info.param;
                           return std::string(look_name(c.look)) + "_" + std::to_string(c.width) +
                                  "x" + std::to_string(c.height) +
                                  (c.large ? "_640x480" : "_320x200");
                         });

// Each break key shows the message and the prompt; the next key ends the program with 0.
class BreakKeys : public WindowRun,
                  public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(BreakKeys, ShowTheMessageAndTheNextKeyEndsWithZero) {
  auto program = start({"--window", "1000x600", "--fps", "30"}, "dummy");
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);

  s_display->press(window, GetParam());
  const auto message = wait_for_picture(window, kSceneTimeout, [](const NativePicture& p, auto&) {
    const auto text = screen_text(p.view());
    const auto at = std::find(text.begin(), text.end(), "*Break*");
    return at != text.end() && at + 1 != text.end() && at[1] == "Hit any key to return to system";
  });
  ASSERT_TRUE(message) << "no break message";
  EXPECT_TRUE(program->running()) << "the program waits for a key";

  s_display->press(window, {"space"});
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
  EXPECT_EQ(lines_of(stderr_text()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Window, BreakKeys,
                         ::testing::Values(std::vector<std::string>{"Escape"},
                                           std::vector<std::string>{"Control_L", "c"},
                                           std::vector<std::string>{"Control_L", "Pause"},
                                           std::vector<std::string>{"Control_R", "Scroll_Lock"}));

// Closing the window ends the program at once with code 0; SIGINT and SIGTERM end it at once
// too, by the signal, as a shell sees it (130, 143), and without a word.
enum class Ending { CloseButton, Interrupt, Terminate };

void PrintTo(Ending ending, std::ostream* out) {
  *out << (ending == Ending::CloseButton ? "close_button"
           : ending == Ending::Interrupt ? "sigint"
                                         : "sigterm");
}

class Endings : public WindowRun, public ::testing::WithParamInterface<Ending> {};

TEST_P(Endings, EndTheProgramAtOnceWithTheirStatus) {
  auto program = start({"--window", "800x600", "--fps", "30"});
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);
  int status = 0;
  switch (GetParam()) {
    case Ending::CloseButton:
      s_display->close(window);
      break;
    case Ending::Interrupt:
      program->signal(SIGINT);
      status = 128 + SIGINT;
      break;
    case Ending::Terminate:
      program->signal(SIGTERM);
      status = 128 + SIGTERM;
      break;
  }
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), status);
  EXPECT_EQ(lines_of(stderr_text()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Window, Endings,
                         ::testing::Values(Ending::CloseButton, Ending::Interrupt,
                                           Ending::Terminate),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return ::testing::PrintToString(info.param);
                         });

TEST_F(WindowRun, PauseKeyHoldsThePictureUntilAnotherKey) {
  auto program = start({"--window", "800x600", "--fps", "30"}, "dummy");
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);
  s_display->press(window, {"Pause"});

  // Held: the background, the whole seconds elapsed, stays while the seconds go by. The key
  // takes effect when the program next looks, so the picture counts as held once two looks at
  // least two seconds apart see the same one; a program that went on would have changed it.
  std::optional<NativePicture> held;
  auto held_since = std::chrono::steady_clock::now();
  const auto still = wait_for_picture(window, kSceneTimeout, [&](const NativePicture& p, auto&) {
    const auto now = std::chrono::steady_clock::now();
    if (!held || held->pixels != p.pixels) {
      held = p;
      held_since = now;
      return false;
    }
    return now - held_since >= 2s;
  });
  ASSERT_TRUE(still) << "the picture never stood still";

  // Another key goes on; the clock ran meanwhile, so the picture moves on at once.
  s_display->press(window, {"space"});
  EXPECT_TRUE(wait_for_picture(window, kSceneTimeout, [&](const NativePicture& p, auto&) {
    return p.pixels != held->pixels;
  }));
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 128 + SIGTERM);
}

// No GPU here: the window decides so before any OpenGL driver is loaded (Mesa's software one
// would map libLLVM and its drivers into the process).
TEST_F(WindowRun, WithoutAGpuLoadsNoOpenGlDriver) {
  auto program = start({"--window", "640x480"}, "dummy");
  wait_for_window(*program);
  const std::string maps = read_file("/proc/" + std::to_string(program->pid()) + "/maps");
  for (const char* library : {"libGL", "libEGL", "libLLVM", "_dri.so"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  }
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 128 + SIGTERM);
}

TEST_F(WindowRun, WithoutSoundDeviceItSaysSoOnceAndPlays) {
  auto program = start({"--window", "800x600", "--fps", "30"}, "no-such-driver");
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);
  program->signal(SIGTERM);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 128 + SIGTERM);
  const auto lines = lines_of(stderr_text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no sound"), std::string::npos) << lines[0];
}

// ---- The whole run and its sound ------------------------------------------------------------

struct Reference {
  std::vector<std::int16_t> samples;  // the recorder's sound of the whole run
  std::vector<std::uint8_t> closing;  // the closing screen's last picture, 640x480
};

Reference reference_run(int fps) {
  Reference reference;
  VirtualMachine::Settings settings = test_settings();
  settings.fps = fps;
  WatchedMachine machine(settings, [&](std::int64_t, const FrameView& view, bool) {
    if (view.mode == 12) reference.closing.assign(view.pixels, view.pixels + 640 * 480);
  });
  Runtime runtime(machine);
  EXPECT_EQ(runtime.run(title_sequence), 0);
  reference.samples = render_tone_changes(machine.tone_changes(), machine.now(), ToneSettings{});
  return reference;
}

std::vector<std::int16_t> read_samples(const std::string& path) {
  const std::string bytes = read_file(path);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Where the sound starts and ends: the first and last sample above a small level.
std::pair<std::size_t, std::size_t> sounding_span(const std::vector<std::int16_t>& samples) {
  const auto loud = [](std::int16_t s) { return std::abs(s) > 64; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
  if (first == samples.end()) return {0, 0};
  return {static_cast<std::size_t>(first - samples.begin()),
          static_cast<std::size_t>(samples.rend() - last)};
}

// Upward zero crossings in each 20 ms window from `from`: the tone's pitch over time.
std::vector<int> crossings(const std::vector<std::int16_t>& samples, std::size_t from,
                           std::size_t to) {
  constexpr std::size_t kWindow = 960;
  std::vector<int> counts;
  for (std::size_t start = from; start + kWindow <= to; start += kWindow) {
    int count = 0;
    for (std::size_t i = start + 1; i < start + kWindow; ++i) {
      count += samples[i - 1] < 0 && samples[i] >= 0;
    }
    counts.push_back(count);
  }
  return counts;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  long double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<long double>(samples[i]) * samples[i];
  return std::sqrt(
      static_cast<double>(sum / static_cast<long double>(std::max<std::size_t>(to - from, 1))));
}

TEST_F(WindowRun, WholeRunShowsTheClosingScreenPlaysTheRecordersTuneAndEndsWithZero) {
  const Reference reference = reference_run(30);
  // The default window on this 1280x1024 screen is 1280x960: the 640x480 mode at exactly 2x.
  auto program = start({"--fps", "30"});
  const unsigned long window = wait_for_window(*program);

  const auto closing = poll_for(std::chrono::seconds(180), [&]() -> std::optional<bool> {
    const auto shot = s_display->grab(window);
    if (!shot || shot->width != 1280 || shot->height != 960) return {};
    const NativePicture picture = read_native(*shot, {0, 0, 1280, 960}, 640, 480);
    if (picture.pixels != reference.closing) return {};
    return true;
  });
  EXPECT_TRUE(closing) << "the closing screen never matched the recorder's";
  ASSERT_EQ(program->wait_for_exit(std::chrono::seconds(180)), 0);
  EXPECT_FALSE(s_display->find_window("Kelmori")) << "the window closes at the end";

  const std::vector<std::int16_t> played = read_samples(audio_path());
  const auto [start, end] = sounding_span(played);
  const auto [ref_start, ref_end] = sounding_span(reference.samples);
  ASSERT_GT(end, start) << "no tune in the sound";
  ASSERT_GT(ref_end, ref_start);

  // The first note, from silence, is the recorder's to the sample: the same synthesiser.
  constexpr std::size_t kFirstNote = 4000;  // well inside the first 78 + 10 ticks
  ASSERT_GE(played.size(), start + kFirstNote);
  EXPECT_TRUE(std::equal(played.begin() + start, played.begin() + start + kFirstNote,
                         reference.samples.begin() + ref_start));

  // Both phrases without a gap, on the device's sample clock: as long as the recorder's to
  // within a couple of music ticks.
  const long long length = static_cast<long long>(end - start);
  const long long ref_length = static_cast<long long>(ref_end - ref_start);
  EXPECT_NEAR(length, ref_length, 200) << "tune of " << length / 48.0 << " ms";

  // The same pitches at the same moments, at the same level.
  const std::vector<int> pitch = crossings(played, start, end);
  const std::vector<int> ref_pitch = crossings(reference.samples, ref_start, ref_end);
  const std::size_t windows = std::min(pitch.size(), ref_pitch.size());
  int differing = 0;
  for (std::size_t i = 0; i < windows; ++i) differing += std::abs(pitch[i] - ref_pitch[i]) > 1;
  EXPECT_LE(differing, static_cast<int>(windows / 20)) << "of " << windows << " windows";
  EXPECT_NEAR(rms(played, start, end), rms(reference.samples, ref_start, ref_end),
              0.05 * rms(reference.samples, ref_start, ref_end));
}

// ---- The demo's time as a timeline ----------------------------------------------------------

// The recorder's frames at 60 a second, the window's rate under Xvfb: every frame's hash, the
// frames where the parts begin.
struct Frames {
  std::vector<std::size_t> hashes;
  std::map<std::size_t, std::size_t> index_of;  // the first frame with a hash
  DemoTimeline timeline;
  std::size_t frame_at(std::int64_t at) const {
    return static_cast<std::size_t>(at * 60 / kTimerHz);
  }
  std::size_t part_frame(Part part) const {
    return frame_at(timeline.part_starts[static_cast<int>(part)]);
  }
};

std::size_t hash_of(const std::vector<std::uint8_t>& pixels) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()));
}

Frames recorder_frames() {
  Frames frames;
  VirtualMachine machine(test_settings(), [&](std::int64_t index, const FrameView& view) {
    const std::vector<std::uint8_t> pixels(view.pixels, view.pixels + view.width * view.height);
    frames.hashes.push_back(hash_of(pixels));
    frames.index_of.emplace(frames.hashes.back(), static_cast<std::size_t>(index));
  });
  Runtime runtime(machine);
  runtime.run(title_sequence);
  frames.timeline = survey_timeline(test_settings());
  return frames;
}

// The default window on the 1280x1024 screen is 1280x960: both modes fill it.
std::optional<NativePicture> native_picture(VirtualDisplay& display, unsigned long window,
                                            bool large) {
  const auto shot = display.grab(window);
  if (!shot || shot->width != 1280 || shot->height != 960) return {};
  return read_native(*shot, {0, 0, 1280, 960}, large ? 640 : 320, large ? 480 : 200);
}

// The recorder's frame the window holds, once it holds one of those from `first` to `last`.
std::optional<std::size_t> held_frame(VirtualDisplay& display, unsigned long window,
                                      const Frames& frames, std::size_t first, std::size_t last) {
  return poll_for(kSceneTimeout, [&]() -> std::optional<std::size_t> {
    for (const bool large : {false, true}) {
      const auto picture = native_picture(display, window, large);
      if (!picture) continue;
      const auto found = frames.index_of.find(hash_of(picture->pixels));
      if (found == frames.index_of.end()) continue;
      // Frames that repeat (the title's, the closing screen's) count from their first.
      for (std::size_t i = found->second; i <= last && i < frames.hashes.size(); ++i) {
        if (i >= first && frames.hashes[i] == found->first) return i;
      }
    }
    return {};
  });
}

TEST_F(WindowRun, SeekKeysWhilePausedHoldTheRecordersFrameOfTheNewMoment) {
  const Frames frames = recorder_frames();
  auto program = start({}, "dummy");
  const unsigned long window = wait_for_window(*program);
  wait_for_title(window);
  s_display->press(window, {"Pause"});

  // The next part, by Page Down and by N, each from the first frame of its own, with the
  // position line over it for a moment.
  const Part parts[] = {Part::Blob, Part::Star, Part::Cube, Part::Closing};
  const char* keys[] = {"Next", "n", "Next", "n"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(part_name(parts[i]));
    s_display->press(window, {keys[i]});
    const bool large = parts[i] == Part::Closing;
    const int row = large ? 29 : 24;
    const std::string part = std::string("/ 1:10  ") + part_name(parts[i]);
    EXPECT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
      const auto picture = native_picture(*s_display, window, large);
      if (!picture || screen_row(picture->view(), row).find(part) == std::string::npos) return {};
      return true;
    })) << "no position line";
    const std::size_t frame = frames.part_frame(parts[i]);
    EXPECT_EQ(held_frame(*s_display, window, frames, frame, frame), frame);
  }

  // Back 5 s from the closing screen's first pause: the cube, still held.
  s_display->press(window, {"Left"});
  const std::size_t closing = frames.part_frame(Part::Closing);
  const auto cube = held_frame(*s_display, window, frames, closing - 300, closing - 1);
  ASSERT_TRUE(cube) << "no cube frame from 5 s before the closing screen on";
  // Forward 5 s: into the closing screen's pauses again.
  s_display->press(window, {"Right"});
  EXPECT_TRUE(held_frame(*s_display, window, frames, closing, frames.hashes.size() - 1));
  // Home: the program's first frame.
  s_display->press(window, {"Home"});
  EXPECT_EQ(held_frame(*s_display, window, frames, 0, 0), 0u);

  // Another key goes on from there; the break prompt, then a seek from it to the next part.
  s_display->press(window, {"space"});
  wait_for_title(window);
  s_display->press(window, {"Escape"});
  ASSERT_TRUE(wait_for_picture(window, kSceneTimeout, [](const NativePicture& p, auto&) {
    const auto text = screen_text(p.view());
    return std::find(text.begin(), text.end(), "*Break*") != text.end();
  })) << "no break message";
  s_display->press(window, {"Next"});
  EXPECT_TRUE(held_frame(*s_display, window, frames, frames.part_frame(Part::Blob),
                         frames.part_frame(Part::Star) - 1))
      << "no blob after the break prompt";
  EXPECT_TRUE(program->running());
  s_display->close(window);
  EXPECT_EQ(program->wait_for_exit(kStartTimeout), 0);
}

// The recorder's sound of a whole run that starts at `start_time_of_day` (system ticks): the
// moments where the scenes end follow the clock's readings, so the tune's place in the run
// depends on the time of day the program starts at.
std::vector<std::int16_t> recorder_samples(std::int64_t start_time_of_day) {
  VirtualMachine::Settings settings = test_settings();
  settings.start_time_of_day = start_time_of_day;
  VirtualMachine machine(settings);
  Runtime runtime(machine);
  runtime.run(title_sequence);
  return render_tone_changes(machine.tone_changes(), machine.now(), ToneSettings{});
}

TEST_F(WindowRun, FromSixtyOpensOnTheClosingScreenWithTheRecordersTuneFromThere) {
  const Reference reference = reference_run(60);
  auto program = start({"--from", "60"});
  const unsigned long window = wait_for_window(*program);
  const std::optional<std::int64_t> start_time_of_day = program->start_time_of_day();
  ASSERT_TRUE(start_time_of_day);
  EXPECT_TRUE(poll_for(kSceneTimeout, [&]() -> std::optional<bool> {
    const auto picture = native_picture(*s_display, window, true);
    if (!picture || picture->pixels != reference.closing) return {};
    return true;
  })) << "the closing screen never matched the recorder's";
  ASSERT_EQ(program->wait_for_exit(std::chrono::seconds(120)), 0);

  // The device plays silence until the hand-over, then the recorder's samples from 60 s,
  // mid-note: the synthesiser as the recorder has it there, for the time of day the program
  // started at.
  const std::vector<std::int16_t> played = read_samples(audio_path());
  const auto first =
      std::find_if(played.begin(), played.end(), [](std::int16_t s) { return s != 0; });
  constexpr std::size_t kStretch = 8000;
  ASSERT_GE(played.end() - first, static_cast<std::ptrdiff_t>(kStretch));
  const std::vector<std::int16_t> recorded = recorder_samples(*start_time_of_day);
  ASSERT_TRUE(
      std::equal(first, first + kStretch, recorded.begin() + (60 * 48000 - kToneSynthDelay)))
      << "the sound from 60 s is not the recorder's of the program's start";
  // The rest of the tune, on the device's clock: as long as the recorder's to within a couple
  // of music ticks.
  const auto [start, end] = sounding_span(played);
  const auto [ref_start, ref_end] = sounding_span(recorded);
  EXPECT_NEAR(
      static_cast<double>(end - start),
      static_cast<double>(static_cast<std::ptrdiff_t>(ref_end) - (60 * 48000 - kToneSynthDelay)),
      200);
  (void)ref_start;
}

// ---- No display ----------------------------------------------------------------------------

// No display server at all, one that cannot be reached, and SDL's drivers that show nothing:
// off a terminal each is the one line naming the recorder, with none of the libraries' own.
TEST(WindowHost, WithoutDisplayNamesTheRecorderAndExitsOne) {
  const std::map<std::string, std::string> cases[] = {{},
                                                      {{"SDL_VIDEODRIVER", "x11"}},
                                                      {{"SDL_VIDEODRIVER", "offscreen"}},
                                                      {{"SDL_VIDEODRIVER", "dummy"}}};
  for (const auto& env : cases) {
    const std::string folder = scratch_folder("window-no-display");
    Program program({}, env, folder + "/stderr.txt");
    EXPECT_EQ(program.wait_for_exit(kStartTimeout), 1);
    const auto lines = lines_of(read_file(folder + "/stderr.txt"));
    ASSERT_EQ(lines.size(), 1u) << read_file(folder + "/stderr.txt");
    EXPECT_NE(lines[0].find("--record"), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace kelmori::testing
