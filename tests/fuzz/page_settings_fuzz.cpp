// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as the page's query string. Whatever comes, the settings must be ones
// the demo can run with (the options in their ranges, a moment before the run's end), and
// every notice one short line of well-formed UTF-8 with no control character, since the page
// shows them as they are; no more lines than the start screen shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/web/page_settings.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::size_t kMaxInput = 4096;
// The whole run's length at noon, as the page's survey finds it.
constexpr std::int64_t kRunLength = 6954 * kTimerHz / 100;
// The longest notice, in characters: its fixed words and two values quoted at 24 characters
// and "...".
constexpr std::size_t kLongestNotice = 300;

// The characters of a notice, or -1 where it is not well-formed UTF-8 or holds a control
// character.
long notice_characters(const std::string& text) {
  long count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80    ? 1
                               : lead >= 0xF0 ? 4
                               : lead >= 0xE0 ? 3
                               : lead >= 0xC2 ? 2
                                              : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return -1;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return -1;
      code = code << 6 | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return -1;
    at += length;
  }
  return count;
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "page settings fuzz: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

}  // namespace
}  // namespace kelmori

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelmori;
  if (size > kMaxInput) return -1;
  PageSettings settings =
      read_page_settings(std::string_view(reinterpret_cast<const char*>(data), size));
  resolve_page_moment(settings, kRunLength);
  const Options& o = settings.options;
  check(o.fps >= 1 && o.fps <= 1000, "fps out of range");
  check(o.volume >= 0 && o.volume <= 100, "volume out of range");
  check(o.speaker == Speaker::Small || o.speaker == Speaker::Raw, "no such speaker");
  check(!o.from || (*o.from >= 0 && *o.from < kRunLength), "a moment outside the run");
  check(!o.record && !o.at && !o.to && !o.size && o.keys.empty(), "a recorder's option");
  const std::vector<std::string> lines = notice_lines(settings);
  check(lines.size() <= kNoticeLines + 1, "more lines than the start screen shows");
  for (const std::string& notice : lines) {
    const long characters = notice_characters(notice);
    check(characters >= 0, "a notice that is not well-formed UTF-8 or holds a control character");
    check(characters > 0 && characters <= static_cast<long>(kLongestNotice),
          "a notice empty or too long");
  }
  return 0;
}
