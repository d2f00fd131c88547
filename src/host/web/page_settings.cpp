#include "host/web/page_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::size_t kQuoted = 24;
constexpr char32_t kReplacement = 0xFFFD;

// The page's parameters; one given twice counts the first time.
constexpr std::array<std::string_view, 5> kParameters{"fps", "mute", "volume", "speaker", "t"};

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

// One character of UTF-8 text: its code point and its length in bytes.
struct Character {
  char32_t code;
  std::size_t bytes;
};

// The character at `at`. A byte that begins no well-formed sequence (a stray continuation,
// an overlong form, a surrogate, beyond U+10FFFF, cut short) comes as U+FFFD, one byte long.
Character character_at(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return {kReplacement, 1};
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return {kReplacement, 1};
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  constexpr std::array<char32_t, 5> kLeast{0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {code, length};
}

// Whether a character shows as itself on a line of text: not a control character, nor one of
// the invisible marks that break a line or reorder or hide the text around them.
bool shows_as_itself(char32_t code) {
  const auto within = [code](char32_t low, char32_t high) { return code >= low && code <= high; };
  return !(code < 0x20 || within(0x7F, 0x9F) || within(0x200B, 0x200F) || within(0x2028, 0x202E) ||
           within(0x2060, 0x206F) || code == 0xFEFF || within(0xFFF9, 0xFFFB) ||
           within(0xFFFE, 0xFFFF));
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | code >> 6));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | code >> 12));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | code >> 18));
    out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// A value as a notice shows it: its first few characters, each as itself, or as U+FFFD
// where it would not show as a character (the page puts it on the screen as text).
std::string quoted(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t shown = 0; at < text.size() && shown < kQuoted; ++shown) {
    const Character c = character_at(text, at);
    append_utf8(out, shows_as_itself(c.code) ? c.code : kReplacement);
    at += c.bytes;
  }
  if (at < text.size()) out += "...";
  return out;
}

// The one number rule of the address: decimal digits, then a point and more digits where a
// fraction is allowed. No sign, blank, exponent or hexadecimal, which the command line's
// number readers would let through.
bool is_decimal(std::string_view text, bool fraction) {
  const auto digits = [](std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t point = fraction ? text.find('.') : std::string_view::npos;
  if (point == std::string_view::npos) return digits(text);
  return digits(text.substr(0, point)) && digits(text.substr(point + 1));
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

void add_notice(PageSettings& settings, std::string line) {
  if (settings.notices.size() < kNoticeLines) {
    settings.notices.push_back(std::move(line));
  } else {
    ++settings.more_notices;
  }
}

// What a whole-number parameter needs, in the words of the option that checks its range.
std::string whole_number_needs(std::string_view name) {
  return name == "fps" ? "a whole number from 1 to 1000" : "a whole number from 0 to 100";
}

// fps, volume and speaker: the window's option of the same name checks the value.
void apply_option(PageSettings& settings, const std::string& name, const std::string& value) {
  const std::string refused = quoted(name) + "=" + quoted(value) + ": ";
  if (name != "speaker" && !(name == "fps" && value == "max") && !is_decimal(value, false)) {
    add_notice(settings, refused + name + " needs " + whole_number_needs(name) + ", not '" +
                             quoted(value) + "'; the default is used");
    return;
  }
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
    add_notice(settings, refused + page_message(error.what(), value) + "; the default is used");
  }
}

}  // namespace

PageSettings read_page_settings(std::string_view query) {
  PageSettings settings;
  // How often each parameter came, and its first value.
  std::array<int, kParameters.size()> seen{};
  std::array<std::string, kParameters.size()> first;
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

    const auto known = std::find(kParameters.begin(), kParameters.end(), name);
    if (known == kParameters.end()) {
      add_notice(settings, "unknown parameter '" + quoted(name) +
                               "' ignored (the page knows fps, mute, volume, speaker and t)");
      continue;
    }
    const auto index = static_cast<std::size_t>(known - kParameters.begin());
    if (++seen[index] > 1) {
      // One line for the parameter, however often it comes again.
      if (seen[index] == 2) {
        add_notice(settings, name + " is given more than once: the first, " + name + "=" +
                                 quoted(first[index]) + ", counts");
      }
      continue;
    }
    first[index] = value;

    if (name == "mute") {
      bool on = false;
      if (flag_value(value, on)) {
        settings.options.mute = on;
      } else {
        add_notice(settings, "mute takes no value or 1 or 0, not '" + quoted(value) +
                                 "': the sound stays on");
      }
    } else if (name == "t") {
      settings.options.from_text = value;
    } else {
      apply_option(settings, name, value);
    }
  }
  return settings;
}

void resolve_page_moment(PageSettings& settings, std::int64_t length) {
  Options& options = settings.options;
  if (!options.from_text) return;
  const std::string& text = *options.from_text;
  const std::optional<std::int64_t> counts =
      is_decimal(text, true) ? parse_seconds(text) : std::nullopt;
  if (counts && *counts < length) {
    options.from = *counts;
    return;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(length) / kTimerHz);
  add_notice(settings, "t=" + quoted(text) +
                           ": t needs a moment in seconds from 0 to before the end of the run, "
                           "which lasts " +
                           seconds + " s when started at this time of day, not '" + quoted(text) +
                           "'; the start is used");
}

std::vector<std::string> notice_lines(const PageSettings& settings) {
  std::vector<std::string> lines = settings.notices;
  if (settings.more_notices > 0)
    lines.push_back("and " + std::to_string(settings.more_notices) + " more");
  return lines;
}

}  // namespace kelmori
