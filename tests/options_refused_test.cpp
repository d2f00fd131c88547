// SPDX-License-Identifier: MIT
// Every command line the program refuses, as one table: the arguments, the exit code and the
// one line on stderr. Each row runs the built program; nothing may be written and nothing else
// may be said. To add a case, add a row: OUT in an argument stands for an empty folder of the
// row's own, which must still be empty afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "command_line.h"

namespace kelmori::testing {
namespace {

namespace fs = std::filesystem;

struct Refusal {
  const char* name;  // the test's name: letters, digits and underscores
  std::vector<std::string> arguments;
  int exit_code;
  // The start of the one line on stderr ("kelmori: " and what it says), OUT replaced as in the
  // arguments. Most rows give the whole line.
  std::string line;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

// A survey of the run tells --from and --at the run's length; the program takes well under
// a second for it, so a minute only stops a run that plays on.
constexpr std::chrono::seconds kDeadline{60};

const std::string kKeys =
    "kelmori: --keys needs items like 4.5:break or 2:space (keys: break, pause, space, enter or a "
    "letter), not ";
const std::string kTargets =
    "kelmori: --record writes a folder (a name without an extension, or ending in /), .mp4, .mkv, "
    ".webm, .avi, .gif, .png or - (a stream on standard output), not ";
const std::string kSize =
    "kelmori: --size needs a 4:3 size from 160x120 to 3840x2880 such as 1440x1080, not ";
const std::string kSizeTarget =
    "kelmori: --size goes with --record FILE.mp4, .mkv, .webm, .gif or .png; ";
// The whole run ends at 69.5356 s: the last millisecond a start may name is 69.535.
const std::string kFrom =
    "kelmori: --from needs a moment in seconds from 0 to 69.535 (the run ends at 69.5356 s), not ";
const std::string kWindow =
    "kelmori: --window needs a size from 160x120 to 7680x4320 such as 1280x960, not ";
const std::string kPlayingOnly =
    "kelmori: --fps max, --fullscreen, --window and --pixel-perfect are for playing the demo (the "
    "last three in the window), not --record";
const std::string kVirtualOnly =
    "kelmori: --start-time and --keys go with --record; the window follows the real clock and keys";

const Refusal kRefusals[] = {
    // Numbers out of range or not numbers.
    {"fps_zero",
     {"--record", "OUT/x", "--fps", "0"},
     2,
     "kelmori: --fps needs a whole number from 1 to 1000, not '0'"},
    {"fps_above_1000",
     {"--record", "OUT/x", "--fps", "1001"},
     2,
     "kelmori: --fps needs a whole number from 1 to 1000, not '1001'"},
    {"fps_a_word",
     {"--record", "OUT/x", "--fps", "ten"},
     2,
     "kelmori: --fps needs a whole number from 1 to 1000, not 'ten'"},
    {"fps_maximum_for_max",
     {"--fps", "maximum"},
     2,
     "kelmori: --fps needs a whole number from 1 to 1000, not 'maximum'"},
    {"volume_missing", {"--volume"}, 2, "kelmori: --volume needs a value (see --help)"},
    {"volume_below_0",
     {"--volume", "-1"},
     2,
     "kelmori: --volume needs a whole number from 0 to 100, not '-1'"},
    {"volume_above_100",
     {"--volume", "101"},
     2,
     "kelmori: --volume needs a whole number from 0 to 100, not '101'"},
    {"volume_trailing_letter",
     {"--volume", "5x"},
     2,
     "kelmori: --volume needs a whole number from 0 to 100, not '5x'"},
    {"volume_empty",
     {"--volume", ""},
     2,
     "kelmori: --volume needs a whole number from 0 to 100, not ''"},
    {"volume_fraction",
     {"--volume", "50.5"},
     2,
     "kelmori: --volume needs a whole number from 0 to 100, not '50.5'"},
    {"speaker_missing", {"--speaker"}, 2, "kelmori: --speaker needs a value (see --help)"},
    {"speaker_unknown",
     {"--speaker", "loud"},
     2,
     "kelmori: --speaker needs small or raw, not 'loud'"},
    {"speaker_in_capitals",
     {"--speaker", "RAW"},
     2,
     "kelmori: --speaker needs small or raw, not 'RAW'"},

    // Times of day and scripted keys.
    {"start_time_hour_25",
     {"--record", "OUT/x", "--start-time", "25:00:00"},
     2,
     "kelmori: --start-time needs a time of day as HH:MM:SS, not '25:00:00'"},
    {"start_time_short",
     {"--record", "OUT/x", "--start-time", "1:2"},
     2,
     "kelmori: --start-time needs a time of day as HH:MM:SS, not '1:2'"},
    {"start_time_second_60",
     {"--record", "OUT/x", "--start-time", "12:00:60"},
     2,
     "kelmori: --start-time needs a time of day as HH:MM:SS, not '12:00:60'"},
    {"keys_without_a_key", {"--record", "OUT/x", "--keys", "3"}, 2, kKeys + "'3'"},
    {"keys_unknown_key", {"--record", "OUT/x", "--keys", "3:banana"}, 2, kKeys + "'3:banana'"},
    {"keys_before_the_start", {"--record", "OUT/x", "--keys", "-1:break"}, 2, kKeys + "'-1:break'"},
    {"keys_in_the_window", {"--keys", "3:break"}, 2, kVirtualOnly},
    {"start_time_in_the_window", {"--start-time", "23:59:50"}, 2, kVirtualOnly},

    // Unknown options and missing values.
    {"unknown_option",
     {"--record", "OUT/x", "--frobnicate"},
     2,
     "kelmori: unknown option '--frobnicate' (see --help)"},
    {"unknown_option_after_a_flag",
     {"--record", "OUT/a.mkv", "--quiet", "--frobnicate"},
     2,
     "kelmori: unknown option '--frobnicate' (see --help)"},
    {"record_missing",
     {"--record", "OUT/x", "--record"},
     2,
     "kelmori: --record needs a value (see --help)"},
    {"size_missing",
     {"--record", "OUT/a.webm", "--size"},
     2,
     "kelmori: --size needs a value (see --help)"},

    // What --record can write.
    {"record_extension_after_an_extension",
     {"--record", "OUT/x.avi.bak"},
     2,
     kTargets + "'OUT/x.avi.bak'"},
    {"record_unknown_extension", {"--record", "OUT/x.d"}, 2, kTargets + "'OUT/x.d'"},
    {"record_text_file", {"--record", "OUT/x.txt"}, 2, kTargets + "'OUT/x.txt'"},
    {"record_into_a_missing_folder",
     {"--record", "OUT/missing/demo.mp4"},
     1,
     "kelmori: cannot write OUT/missing/demo.mp4: the folder OUT/missing does not exist"},
    {"record_frames_into_a_missing_folder",
     {"--record", "OUT/missing/frames"},
     1,
     "kelmori: cannot record into the folder OUT/missing/frames: the folder OUT/missing does "
     "not exist"},

    // A picture and its moment.
    {"picture_without_at",
     {"--record", "OUT/a.png"},
     2,
     "kelmori: --record FILE.png needs --at T, the moment of the picture in seconds"},
    {"at_for_a_video",
     {"--record", "OUT/a.mp4", "--at", "3"},
     2,
     "kelmori: --at goes with --record FILE.png"},
    {"at_for_a_folder",
     {"--record", "OUT/frames", "--at", "3"},
     2,
     "kelmori: --at goes with --record FILE.png"},
    {"at_in_the_window", {"--at", "3"}, 2, "kelmori: --at goes with --record FILE.png"},
    {"at_before_the_start",
     {"--record", "OUT/a.png", "--at", "-1"},
     2,
     "kelmori: --at needs a virtual time in seconds such as 4.5, not '-1'"},
    {"at_a_word",
     {"--record", "OUT/a.png", "--at", "soon"},
     2,
     "kelmori: --at needs a virtual time in seconds such as 4.5, not 'soon'"},
    {"at_past_the_run",
     {"--record", "OUT/x.png", "--at", "999"},
     2,
     "kelmori: --at needs a moment in seconds from 0 to 69.535 (the run ends at 69.5356 s), not "
     "'999'"},
    {"picture_with_to",
     {"--record", "OUT/a.png", "--at", "3", "--to", "4"},
     2,
     "kelmori: --to goes with --record of a folder, a video, a capture or a GIF"},
    {"picture_with_from",
     {"--record", "OUT/x.png", "--at", "3", "--from", "2"},
     2,
     "kelmori: --from is for the window, the terminal or a recording of a folder, a video, a "
     "capture or a GIF; a picture takes --at"},

    // Sizes of videos and pictures.
    {"size_not_4_to_3", {"--record", "OUT/a.mp4", "--size", "640x400"}, 2, kSize + "'640x400'"},
    {"size_too_small", {"--record", "OUT/a.mp4", "--size", "100x75"}, 2, kSize + "'100x75'"},
    {"size_too_large", {"--record", "OUT/a.mp4", "--size", "4000x3000"}, 2, kSize + "'4000x3000'"},
    {"size_odd_sides",
     {"--record", "OUT/a.mp4", "--size", "644x483"},
     2,
     "kelmori: --size 644x483 makes odd sides in a video: its width needs to be a multiple of 8, "
     "such as 960x720"},
    {"size_trailing_x", {"--record", "OUT/a.mp4", "--size", "640x480x"}, 2, kSize + "'640x480x'"},
    {"size_with_a_sign", {"--record", "OUT/a.mp4", "--size", "+640x480"}, 2, kSize + "'+640x480'"},
    {"size_for_a_folder",
     {"--record", "OUT/frames", "--size", "640x480"},
     2,
     kSizeTarget + "a folder keeps the native pixels"},
    {"size_for_a_capture",
     {"--record", "OUT/a.avi", "--size", "640x480"},
     2,
     kSizeTarget + "an .avi keeps the native pixels"},
    {"size_for_the_stream",
     {"--record", "-", "--size", "640x480"},
     2,
     kSizeTarget + "the stream on standard output keeps the native pixels"},
    {"size_in_the_window", {"--size", "640x480"}, 2, kSizeTarget + "the window's size is --window"},
    // A look is drawn where the picture is scaled; a capture and a folder keep native pixels.
    {"look_unknown",
     {"--look", "tv"},
     2,
     "kelmori: --look needs sharp, crt, green, amber or white, not 'tv'"},
    {"look_for_the_stream",
     {"--record", "-", "--look", "white"},
     2,
     "kelmori: --look is for playing, a video, a GIF or a picture; a capture keeps the native "
     "pixels, as an emulator captures them"},
    {"look_for_a_capture",
     {"--record", "OUT/a.avi", "--look", "green"},
     2,
     "kelmori: --look is for playing, a video, a GIF or a picture; a capture keeps the native "
     "pixels, as an emulator captures them"},
    {"look_for_a_folder",
     {"--record", "OUT/frames", "--look", "crt"},
     2,
     "kelmori: --look is for playing, a video, a GIF or a picture; a folder of frames keeps the "
     "native pixels, as an emulator captures them"},
    {"look_crt_for_a_gif",
     {"--record", "OUT/a.gif", "--look", "crt"},
     2,
     "kelmori: --look crt needs more than a GIF's 16 colours; a GIF takes --look green, amber or "
     "white"},
    {"look_for_a_native_picture",
     {"--record", "OUT/a.png", "--at", "4", "--look", "amber"},
     2,
     "kelmori: --look amber with a picture needs --size, such as --size 1440x1080: the native "
     "pixels leave no room for a monitor's look"},
    {"look_crt_in_the_terminal",
     {"--terminal", "--look", "crt"},
     2,
     "kelmori: --look crt draws scan lines, which a terminal's cells cannot show; the terminal "
     "takes --look green, amber or white"},
    // H.264 holds at most 36,864 macroblocks a frame and 2,073,600 a second at level 5.2; above
    // it x264 writes level 6, which many players refuse. 3424x2568 is the largest 4:3 size
    // at 60 frames a second (tested in video_sizes_test.cpp), a step of 8 more is too much.
    {"size_above_h264_level_5_2",
     {"--record", "OUT/a.mp4", "--size", "3840x2880"},
     2,
     "kelmori: --size 3840x2880 at 60 frames a second needs H.264 above level 5.2, which many "
     "players cannot decode: .mp4 and .mkv take at most 3424x2568 at that rate, a .webm any "
     "size"},
    {"size_a_step_above_h264_level_5_2",
     {"--record", "OUT/a.mkv", "--size", "3432x2574"},
     2,
     "kelmori: --size 3432x2574 at 60 frames a second needs H.264 above level 5.2"},
    {"fps_above_h264_level_5_2_at_the_default_size",
     {"--record", "OUT/a.mp4", "--fps", "1000"},
     2,
     "kelmori: --fps 1000 at the default size 1440x1080 needs H.264 above level 5.2, which many "
     "players cannot decode: .mp4 and .mkv take at most --size 832x624 at 1000 frames a second, "
     "a .webm any size"},

    // Where a recording ends.
    {"to_in_the_window",
     {"--to", "4"},
     2,
     "kelmori: --to goes with --record of a folder, a video, a capture or a GIF"},
    {"to_at_the_start",
     {"--record", "OUT/a.gif", "--to", "0"},
     2,
     "kelmori: --to needs a moment after the start, such as 10"},
    {"to_a_word",
     {"--record", "OUT/a.gif", "--to", "later"},
     2,
     "kelmori: --to needs a virtual time in seconds such as 4.5, not 'later'"},
    // --to may name the end itself, not a moment after it.
    {"to_past_the_end",
     {"--record", "OUT/a.gif", "--to", "80"},
     2,
     "kelmori: --to needs a moment in seconds up to 69.535 (the run ends at 69.5356 s), not "
     "'80'"},
    {"to_just_past_the_end",
     {"--record", "OUT/x", "--to", "69.536"},
     2,
     "kelmori: --to needs a moment in seconds up to 69.535 (the run ends at 69.5356 s), not "
     "'69.536'"},
    {"to_past_a_broken_off_run",
     {"--record", "OUT/x", "--keys", "20:break", "--to", "30"},
     2,
     "kelmori: --to needs a moment in seconds up to 21 (the run ends at 21 s), not '30'"},

    // Where the demo starts: the message names the run's length.
    {"from_past_the_end", {"--record", "OUT/x", "--from", "69.6"}, 2, kFrom + "'69.6'"},
    // Within the hundredth the run's length rounds to, and still past its end.
    {"from_just_past_the_end", {"--record", "OUT/x", "--from", "69.536"}, 2, kFrom + "'69.536'"},
    {"from_before_the_start", {"--record", "OUT/x", "--from", "-0.5"}, 2, kFrom + "'-0.5'"},
    {"from_far_past_the_end", {"--record", "OUT/x", "--from", "1e9"}, 2, kFrom + "'1e9'"},
    {"from_a_word", {"--record", "OUT/x", "--from", "soon"}, 2, kFrom + "'soon'"},
    {"from_nan", {"--record", "OUT/x", "--from", "nan"}, 2, kFrom + "'nan'"},
    {"from_inf", {"--record", "OUT/x", "--from", "inf"}, 2, kFrom + "'inf'"},
    {"from_minutes_and_seconds", {"--record", "OUT/x", "--from", "4:00"}, 2, kFrom + "'4:00'"},
    // The window's run starts at the local time of day, whose place between two system ticks
    // moves the run's end by up to a tick (69.54 or 69.59 s).
    {"from_past_the_end_in_the_window",
     {"--from", "80"},
     2,
     "kelmori: --from needs a moment in seconds from 0 to 69.5"},
    // A break at 20 s and the prompt answered a second later: the run is shorter.
    {"from_past_a_broken_off_run",
     {"--record", "OUT/x", "--keys", "20:break", "--from", "30"},
     2,
     "kelmori: --from needs a moment in seconds from 0 to 20.999 (the run ends at 21 s), not "
     "'30'"},
    {"from_after_to",
     {"--record", "OUT/x", "--from", "30", "--to", "20"},
     2,
     "kelmori: --from 30 needs a moment before --to 20"},

    // Options for playing, not recording, and for the window, not the terminal.
    {"window_too_small", {"--window", "100x100"}, 2, kWindow + "'100x100'"},
    {"window_one_side", {"--window", "1280"}, 2, kWindow + "'1280'"},
    {"window_three_sides", {"--window", "1280x960x2"}, 2, kWindow + "'1280x960x2'"},
    {"window_too_large", {"--window", "9000x4000"}, 2, kWindow + "'9000x4000'"},
    {"record_with_fps_max", {"--record", "OUT/x", "--fps", "max"}, 2, kPlayingOnly},
    {"record_with_fullscreen", {"--record", "OUT/x", "--fullscreen"}, 2, kPlayingOnly},
    {"record_with_window", {"--record", "OUT/x", "--window", "800x600"}, 2, kPlayingOnly},
    {"record_with_pixel_perfect", {"--record", "OUT/x", "--pixel-perfect"}, 2, kPlayingOnly},
    {"terminal_with_record",
     {"--terminal", "--record", "OUT/x"},
     2,
     "kelmori: --terminal plays the demo; it does not go with --record"},
    {"terminal_with_fullscreen",
     {"--terminal", "--fullscreen"},
     2,
     "kelmori: --fullscreen, --window and --pixel-perfect are for the window, not --terminal"},
};

std::string with_folder(std::string text, const fs::path& folder) {
  for (std::size_t at = 0; (at = text.find("OUT", at)) != std::string::npos;) {
    text.replace(at, 3, folder.string());
    at += folder.string().size();
  }
  return text;
}

class OptionsRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(OptionsRefused, WithOneLineOnStderrAndItsExitCodeBeforeAnythingIsWritten) {
  const Refusal& refusal = GetParam();
  const fs::path folder = scratch_path(std::string("refused-") + refusal.name);
  fs::create_directories(folder);
  std::vector<std::string> arguments;
  for (const std::string& argument : refusal.arguments) {
    arguments.push_back(with_folder(argument, folder));
  }
  const SeparateStreams run = run_kelmori_apart(arguments, kDeadline);
  ASSERT_FALSE(run.killed) << "still running after " << kDeadline.count() << " s: the "
                           << "arguments were taken; stderr: " << run.err;
  EXPECT_EQ(run.exit_code, refusal.exit_code) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  const std::string expected = with_folder(refusal.line, folder);
  const std::string line = run.err.substr(0, run.err.find('\n'));
  EXPECT_EQ(line.substr(0, expected.size()), expected) << "the whole line: " << line;
  std::vector<std::string> written;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    written.push_back(entry.path().string());
  }
  EXPECT_EQ(written, std::vector<std::string>{});
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionsRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelmori::testing
