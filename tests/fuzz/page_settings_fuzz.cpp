// Reads arbitrary bytes as the page's query string. Whatever comes, the settings must be ones
// the demo can run with (the options in their ranges, a moment before the run's end), and
// every notice one short line of printable ASCII, since the page shows them as they are.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/web/page_settings.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::size_t kMaxInput = 4096;
// The whole run's length at noon, as the page's survey finds it.
constexpr std::int64_t kRunLength = 6954 * kTimerHz / 100;
// The longest notice: its fixed words and two values quoted at 24 characters and "...".
constexpr std::size_t kLongestNotice = 300;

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
  for (const std::string& notice : settings.notices) {
    check(!notice.empty() && notice.size() <= kLongestNotice, "a notice empty or too long");
    for (const char c : notice)
      check(c >= 0x20 && c < 0x7F, "a notice with other than printable ASCII");
  }
  return 0;
}
