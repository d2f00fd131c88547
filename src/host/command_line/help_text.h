// SPDX-License-Identifier: MIT
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "host/command_line/option_table.h"

namespace kelmori {

// An entry of the manual page's OPTIONS: its tag ("--quiet, -q", "--fps N") and its text.
struct ManualEntry {
  std::string_view tag;
  std::string_view text;
};

// The manual page's entries, made from it when the build is configured.
std::span<const ManualEntry> manual_option_entries();

// The tag of an option's form as the manual page and the help write it: "--fps max",
// "--quiet, -q".
std::string option_tag(const OptionRow& row, const OptionForm& form);

// The help's entries for the forms of the options that apply at any of `places`, in the
// table's order, each with its text from the manual page, wrapped at 80 columns.
std::string options_help(Places places);

// The text of --help: the manual page's synopsis, the entries of every option, its keys and
// exit status.
std::string usage_text();

}  // namespace kelmori
