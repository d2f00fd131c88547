// SPDX-License-Identifier: MIT
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/command_line/options.h"

namespace kelmori {

// What the page's address asks for: the options of the table that have a page name
// (option_table.h), such as `?fps=N` or `?fps=max`, `?mute`, `?volume=N`, `?speaker=small|raw`,
// each taking what the window's option of the same meaning takes, `?t=T`, the moment in
// seconds the demo starts from, as --from, and `?embed`, a flag of the page's own. Every number is
// written in decimal digits, with a decimal point where a fraction is allowed (t only): no sign,
// blank, exponent or hexadecimal. A parameter given more than once counts the first time.
struct PageSettings {
  Options options;
  // One line for each thing in the address the page cannot use, naming it; the default
  // stands for it. Only the first few are kept; `more_notices` counts the rest.
  std::vector<std::string> notices;
  std::size_t more_notices = 0;
  // `?embed`, the page's own parameter: laid out for a frame on another site's page.
  bool embed = false;
};

// The start screen shows at most this many lines about the address, then how many more.
inline constexpr std::size_t kNoticeLines = 5;

// Reads a query string ("?fps=30&mute", the "?" optional). Nothing in it is trusted: each
// value is checked against what the window's option of the same name takes, and a notice
// quotes at most a few characters, each as itself (what would not show as a character as
// U+FFFD). With `webgl` the page draws every look; without, crt (which needs scan lines) is
// said once and sharp used.
PageSettings read_page_settings(std::string_view query, bool webgl = false);

// Checks `?t=` against a run of `length` timer counts: sets `options.from`, or adds a notice
// naming the run's length, which depends on the time of day the page loaded at, and leaves
// the start.
void resolve_page_moment(PageSettings& settings, std::int64_t length);

// The lines the start screen shows: the notices kept, then "and N more" for the rest.
std::vector<std::string> notice_lines(const PageSettings& settings);

}  // namespace kelmori
