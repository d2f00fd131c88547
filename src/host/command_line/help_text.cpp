// SPDX-License-Identifier: MIT
#include "host/command_line/help_text.h"

#include <algorithm>
#include <vector>

namespace kelmori {
namespace {

#include "manual_help.inc"

constexpr std::size_t kWidth = 80;
// Where an entry's text starts at the most; a longer tag has a line of its own.
constexpr std::size_t kWidestTagColumn = 26;
// A space the manual page does not break a line at.
constexpr char kNoBreak = '\037';

// The text filled greedily into lines of at most 80 columns, the first after `first`, the rest
// after `indent`; a word longer than a line has one of its own. Blanks where a line breaks go.
std::string wrap(std::string_view text, const std::string& indent, const std::string& first) {
  // Words and the blanks between them, in turn.
  std::vector<std::string_view> chunks;
  for (std::size_t at = 0; at < text.size();) {
    const bool blank = text[at] == ' ';
    std::size_t end = at;
    while (end < text.size() && (text[end] == ' ') == blank) ++end;
    chunks.push_back(text.substr(at, end - at));
    at = end;
  }
  std::string out;
  std::size_t next = 0;
  for (bool first_line = true; next < chunks.size(); first_line = false) {
    const std::string& lead = first_line ? first : indent;
    if (!first_line && chunks[next].front() == ' ') ++next;
    if (next == chunks.size()) break;
    const std::size_t width = kWidth - std::min(kWidth, lead.size());
    std::size_t used = 0;
    const std::size_t start = next;
    while (next < chunks.size() && used + chunks[next].size() <= width)
      used += chunks[next++].size();
    if (next == start) ++next;  // a word wider than the line
    std::size_t end = next;
    if (end - start > 1 && chunks[end - 1].front() == ' ') --end;
    if (!out.empty()) out += '\n';
    out += lead;
    for (std::size_t i = start; i < end; ++i) out += chunks[i];
  }
  std::replace(out.begin(), out.end(), kNoBreak, ' ');
  return out;
}

const ManualEntry* manual_entry(std::string_view tag) {
  for (const ManualEntry& entry : kManualOptions) {
    if (entry.tag == tag) return &entry;
  }
  return nullptr;
}

}  // namespace

std::span<const ManualEntry> manual_option_entries() {
  return kManualOptions;
}

std::string option_tag(const OptionRow& row, const OptionForm& form) {
  std::string tag(row.name);
  if (!row.alias.empty()) tag += ", " + std::string(row.alias);
  if (!form.value.empty()) tag += " " + std::string(form.value);
  return tag;
}

std::string options_help(Places places) {
  std::vector<std::pair<std::string, std::string_view>> entries;
  for (const OptionRow& row : kOptionTable) {
    for (const OptionForm& form : row.forms) {
      if ((form.places & places).empty()) continue;
      const std::string tag = option_tag(row, form);
      const ManualEntry* entry = manual_entry(tag);
      entries.emplace_back(tag, entry != nullptr ? entry->text : "");
    }
  }
  std::size_t column = 2;
  for (const auto& [tag, text] : entries) column = std::max(column, tag.size() + 4);
  column = std::min(column, kWidestTagColumn);
  std::string out;
  for (const auto& [tag, text] : entries) {
    const std::string indent(column, ' ');
    if (tag.size() + 4 > column) {
      out += "  " + tag + "\n" + wrap(text, indent, indent);
    } else {
      std::string first = "  " + tag;
      first.resize(column, ' ');
      out += wrap(text, indent, first);
    }
    out += '\n';
  }
  return out;
}

std::string usage_text() {
  std::string options = options_help(kCommandLine);
  options.pop_back();
  return std::string(kManualHead) + options + std::string(kManualTail);
}

}  // namespace kelmori
