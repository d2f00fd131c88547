#include "host/web/page_settings.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::size_t kQuoted = 24;

// %XX escapes and '+' for a blank, as a browser writes a query.
std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [&](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i] == '+' ? ' ' : text[i]);
    }
  }
  return out;
}

// A value as a notice shows it: printable ASCII only, shortened.
std::string quoted(const std::string& text) {
  std::string out;
  for (const char c : text.substr(0, kQuoted)) {
    out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  }
  if (text.size() > kQuoted) out += "...";
  return out;
}

// The options' message for the page: "--fps needs ..." reads "fps needs ...", and the value
// it quotes is quoted as a notice quotes it. Only the message's own words lose their "--":
// the value is found first, whole, or where it holds a NUL (the message, a C string, ends
// there) by its start, quoted from there to the end.
std::string page_message(const std::string& message, const std::string& value) {
  const auto plain = [](std::string text) {
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--")) {
      text.erase(at, 2);
    }
    return text;
  };
  std::size_t at = message.rfind("'" + value + "'");
  std::size_t length = value.size() + 2;
  if (at == std::string::npos && value.find('\0') != std::string::npos) {
    at = message.rfind("'" + value.substr(0, value.find('\0')));
    length = message.size() - at;
  }
  if (at == std::string::npos) return plain(message);
  return plain(message.substr(0, at)) + "'" + quoted(value) + "'" +
         plain(message.substr(at + length));
}

bool flag_value(const std::string& value, bool& on) {
  constexpr std::array kOn{"", "1", "true", "yes", "on"};
  constexpr std::array kOff{"0", "false", "no", "off"};
  for (const char* word : kOn) {
    if (value == word) return on = true;
  }
  for (const char* word : kOff) {
    if (value == word) {
      on = false;
      return true;
    }
  }
  return false;
}

}  // namespace

PageSettings read_page_settings(std::string_view query) {
  PageSettings settings;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view item = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    const std::string name = decoded(item.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? "" : decoded(item.substr(equals + 1));

    if (name == "mute") {
      bool on = false;
      if (flag_value(value, on)) {
        settings.options.mute = on;
      } else {
        settings.notices.push_back("mute takes no value or 1 or 0, not '" + quoted(value) +
                                   "': the sound stays on");
      }
      continue;
    }
    if (name == "t") {
      settings.options.from_text = value;
      continue;
    }
    if (name != "fps" && name != "volume" && name != "speaker") {
      settings.notices.push_back("unknown parameter '" + quoted(name) +
                                 "' ignored (the page knows fps, mute, volume, speaker and t)");
      continue;
    }
    // The window's option of the same name checks the value.
    Options defaults = settings.options;
    try {
      const Options parsed = parse_options({"--" + name, value});
      if (name == "fps") {
        settings.options.fps = parsed.fps;
        settings.options.fps_given = parsed.fps_given;
        settings.options.fps_max = parsed.fps_max;
      } else if (name == "volume") {
        settings.options.volume = parsed.volume;
      } else {
        settings.options.speaker = parsed.speaker;
      }
    } catch (const std::invalid_argument& error) {
      settings.options = defaults;
      settings.notices.push_back(quoted(name) + "=" + quoted(value) + ": " +
                                 page_message(error.what(), value) + "; the default is used");
    }
  }
  return settings;
}

void resolve_page_moment(PageSettings& settings, std::int64_t length) {
  Options& options = settings.options;
  if (!options.from_text) return;
  const std::string& text = *options.from_text;
  const std::optional<std::int64_t> counts = parse_seconds(text);
  if (counts && *counts < length) {
    options.from = *counts;
    return;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(length) / kTimerHz);
  settings.notices.push_back("t=" + quoted(text) +
                             ": t needs a moment in seconds from 0 to before the end of the run, "
                             "which lasts " +
                             seconds + " s, not '" + quoted(text) + "'; the start is used");
}

}  // namespace kelmori
