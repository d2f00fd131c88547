#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/command_line/options.h"
#include "host/record/recorder.h"
#include "host/signals/interrupt.h"
#include "host/terminal/terminal_host.h"
#include "host/timeline/from_moment.h"
#include "host/window/sdl_window_host.h"
#include "version.h"

int main(int argc, char** argv) {
  using namespace kelmori;
  Options options;
  try {
    options = parse_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.help && !options.version) resolve_from(options);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "kelmori: %s\n", error.what());
    return 2;
  }
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kelmori %s\n", KELMORI_VERSION);
    return 0;
  }
  try {
    if (options.record) return record(options);
    if (options.terminal) return play_in_terminal(options);
    try {
      return play_in_window(options);
    } catch (const NoDisplay& none) {
      // Over SSH, on a server: the terminal is the display there is.
      if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "kelmori: %s\n", none.message().c_str());
        return 1;
      }
      std::fprintf(stderr,
                   "kelmori: no window can be opened (%s); playing in the terminal "
                   "(--terminal); to render the demo to files, use --record DIR\n",
                   none.what());
      return play_in_terminal(options);
    }
  } catch (const Interrupted& stop) {
    if (options.record) std::fprintf(stderr, "kelmori: interrupted; nothing was written\n");
    die_of_signal(stop.signal());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kelmori: %s\n", error.what());
    return 1;
  }
}
