#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/options.h"

namespace kelmori {

// What the page's address asks for: `?fps=N` (1 to 1000) or `?fps=max`, `?mute`,
// `?volume=N` (0 to 100), `?speaker=small|raw`, as the window's options, and `?t=T`, the
// moment in seconds the demo starts from, as --from.
struct PageSettings {
  Options options;
  // One line for each parameter the page cannot use, naming it; the default stands for it.
  std::vector<std::string> notices;
};

// Reads a query string ("?fps=30&mute", the "?" optional). Nothing in it is trusted: each
// value goes through the options' own checks, and a notice quotes at most a few characters.
PageSettings read_page_settings(std::string_view query);

// Checks `?t=` against a run of `length` timer counts: sets `options.from`, or adds a notice
// naming the run's length and leaves the start.
void resolve_page_moment(PageSettings& settings, std::int64_t length);

}  // namespace kelmori
