// SPDX-License-Identifier: MIT
// kelmori-node: the recorder on virtual time, built to WebAssembly and run by node, so that its
// frames and sound can be set beside the native recorder's. It records what the native
// recorder records but video: a folder of frames with audio.wav, or one picture.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line/help_text.h"
#include "host/command_line/moment_check.h"
#include "host/command_line/options.h"
#include "host/command_line/record_target.h"
#include "host/recorders/folder/folder_recorder.h"
#include "host/recorders/picture/picture_recorder.h"
#include "version.h"

namespace {

constexpr const char* kUsage = R"(Usage: node kelmori-node.js --record DIR|FILE.png [OPTIONS]

The Kelmori recorder in WebAssembly: renders the demo on virtual time, as kelmori --record
does, into DIR (frame-000000.png, ... one PNG per frame, and audio.wav) or, with --at T,
into the one picture FILE.png on view at T seconds. Video and the window are the native
program's.

Options, as for kelmori:
)";
// The options that apply to a folder or a picture, with the manual page's text for each.
std::string options_text() {
  return kelmori::options_help(kelmori::Places(kelmori::Place::Folder) | kelmori::Place::Picture);
}

// Video was refused with the options.
int record(const kelmori::Options& options) {
  using namespace kelmori;
  const std::string& target = *options.record;
  if (record_target(target) == RecordTarget::Picture) return record_picture(options, target);
  return record_to_folder(options, target);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kelmori;
  Options options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.help && !options.version && !options.record) {
      const OptionRow& record = option_row(Option::Record);
      throw std::invalid_argument(option_tag(record, form_at(record, Place::Folder)) + " or " +
                                  option_tag(record, form_at(record, Place::Picture)) +
                                  " is needed (see --help)");
    }
    if (options.record && is_video(record_target(*options.record))) {
      throw std::invalid_argument("no video here: record frames into a folder, or use kelmori");
    }
    if (!options.help && !options.version) check_moments(options);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "kelmori-node: %s\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    std::fputs(options_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kelmori-node %s\n", KELMORI_VERSION);
    return 0;
  }
  try {
    return record(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelmori-node: %s\n", error.what());
    return 1;
  }
}
