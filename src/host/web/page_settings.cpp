// SPDX-License-Identifier: MIT
#include "host/web/page_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "host/command_line/option_table.h"
#include "runtime/timing.h"

namespace kelmori {
namespace {

constexpr std::size_t kQuoted = 24;
constexpr char32_t kReplacement = 0xFFFD;

// The page's own parameter, which no option of the window's has: ?embed, the page laid out
// for a frame (PageSettings::embed).
constexpr OptionRow kEmbedRow{
    .kind = OptionKind::Flag,
    .page_name = "embed",
    .page_keeps = "the page stands as a page of its own",
};

// The options the page takes, by their parameters' names, in the table's order, then its own.
std::vector<const OptionRow*> page_options() {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : kOptionTable) {
    if (!row.page_name.empty()) rows.push_back(&row);
  }
  rows.push_back(&kEmbedRow);
  return rows;
}

// "fps, mute, volume, speaker and t".
std::string page_names(const std::vector<const OptionRow*>& rows) {
  std::vector<std::string> names;
  for (const OptionRow* row : rows) names.emplace_back(row->page_name);
  return listed(names);
}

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
// fraction is allowed. No sign, blank, exponent or hexadecimal.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Larger than every range here, and small enough to multiply by ten.
constexpr std::int64_t kTooLarge = 1'000'000'000'000'000;

// A whole number, or nothing when `text` is not one; beyond kTooLarge, kTooLarge.
std::optional<std::int64_t> whole_number(std::string_view text) {
  if (!all_digits(text)) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) value = std::min(value * 10 + (c - '0'), kTooLarge);
  return value;
}

// Seconds, whole or with a fraction, in timer counts to the nearest; nothing when `text` is
// not a number. Digits beyond the ninth of the fraction are far below one count.
std::optional<std::int64_t> moment_counts(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = whole_number(text.substr(0, point));
  if (!whole) return std::nullopt;
  std::int64_t billionths = 0;
  if (point != std::string_view::npos) {
    const std::string_view fraction = text.substr(point + 1);
    if (!all_digits(fraction)) return std::nullopt;
    for (std::size_t i = 0; i < 9; ++i) {
      billionths = billionths * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
  }
  constexpr std::int64_t kBillion = 1'000'000'000;
  return std::min(*whole, kTooLarge / kTimerHz) * kTimerHz +
         (billionths * kTimerHz + kBillion / 2) / kBillion;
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

// What a refused value of a number or a word leaves: the default, and a line that says what
// the parameter needs.
void refuse(PageSettings& settings, const OptionRow& row, const std::string& value,
            const std::string& needs) {
  const std::string name(row.page_name);
  add_notice(settings, name + "=" + quoted(value) + ": " + name + " needs " + needs + ", not '" +
                           quoted(value) + "'; the default is used");
}

// A parameter's value, checked as the address's numbers and words are, then taken as the
// window's option of the same meaning takes it.
void apply_option(PageSettings& settings, const OptionRow& row, const std::string& value) {
  Options& options = settings.options;
  switch (row.kind) {
    case OptionKind::Flag: {
      bool on = false;
      if (!flag_value(value, on)) {
        add_notice(settings, std::string(row.page_name) + " takes no value or 1 or 0, not '" +
                                 quoted(value) + "': " + std::string(row.page_keeps));
      } else if (&row == &kEmbedRow) {
        settings.embed = on;
      } else if (on) {
        row.fill(options, row, value);
      }
      return;
    }
    case OptionKind::Whole: {
      const std::optional<std::int64_t> number = whole_number(value);
      if ((!row.choices.empty() && value == row.choices) ||
          (number && *number >= row.least && *number <= row.most)) {
        row.fill(options, row, value);
      } else {
        refuse(settings, row, value,
               value_needs(row) + (row.choices.empty() ? "" : ", or " + std::string(row.choices)));
      }
      return;
    }
    default:
      // A moment is checked against the run, once its length is known.
      try {
        row.fill(options, row, value);
      } catch (const std::invalid_argument&) {
        refuse(settings, row, value, value_needs(row));
      }
      return;
  }
}

}  // namespace

PageSettings read_page_settings(std::string_view query, bool webgl) {
  PageSettings settings;
  const std::vector<const OptionRow*> rows = page_options();
  // How often each parameter came, and its first value.
  std::vector<int> seen(rows.size());
  std::vector<std::string> first(rows.size());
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

    const auto known = std::find_if(rows.begin(), rows.end(),
                                    [&](const OptionRow* row) { return row->page_name == name; });
    if (known == rows.end()) {
      add_notice(settings, "unknown parameter '" + quoted(name) + "' ignored (the page knows " +
                               page_names(rows) + ")");
      continue;
    }
    const auto index = static_cast<std::size_t>(known - rows.begin());
    if (++seen[index] > 1) {
      // One line for the parameter, however often it comes again.
      if (seen[index] == 2) {
        add_notice(settings, name + " is given more than once: the first, " + name + "=" +
                                 quoted(first[index]) + ", counts");
      }
      continue;
    }
    first[index] = value;
    apply_option(settings, **known, value);
  }
  // Without WebGL the page draws on a 2D canvas, which shows the mono looks as its colours and
  // no scan lines.
  if (settings.options.look == Look::Crt && !webgl) {
    add_notice(settings,
               "look=crt draws scan lines, which this page's 2D canvas does not; it "
               "shows look=green, amber or white, and sharp is used");
    settings.options.look = Look::Sharp;
  }
  return settings;
}

void resolve_page_moment(PageSettings& settings, std::int64_t length) {
  Options& options = settings.options;
  if (!options.from_text) return;
  const std::string& text = *options.from_text;
  const std::optional<std::int64_t> counts = moment_counts(text);
  if (counts && *counts < length) {
    options.from = *counts;
    return;
  }
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(length) / kTimerHz);
  const std::string name(option_row(Option::From).page_name);
  add_notice(settings, name + "=" + quoted(text) + ": " + name +
                           " needs a moment in seconds from 0 to before the end of the run, "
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
