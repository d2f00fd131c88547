// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_graphics.h"

#include <chafa.h>

#include <cctype>
#include <memory>

extern char** environ;

namespace kelmori {
namespace {

std::string value_of(const std::vector<std::string>& environment, const std::string& name) {
  for (const std::string& entry : environment) {
    if (entry.compare(0, name.size() + 1, name + "=") == 0) return entry.substr(name.size() + 1);
  }
  return {};
}

}  // namespace

bool utf8_locale(const std::vector<std::string>& environment) {
  // The first of these that is set names the locale of characters, as setlocale() takes it.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::string locale = value_of(environment, name);
    if (locale.empty()) continue;
    for (char& c : locale) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  }
  return false;
}

std::vector<std::string> process_environment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  return environment;
}

TerminalGraphics detect_graphics(const std::vector<std::string>& environment) {
  std::vector<gchar*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<gchar*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::unique_ptr<ChafaTermInfo, decltype(&chafa_term_info_unref)> info(
      chafa_term_db_detect(chafa_term_db_get_default(), envp.data()), &chafa_term_info_unref);

  TerminalGraphics graphics;
  const std::string term = value_of(environment, "TERM");
  const bool multiplexed = !value_of(environment, "TMUX").empty() || term.rfind("screen", 0) == 0 ||
                           term.rfind("tmux", 0) == 0;
  if (!multiplexed) {
    if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1)) {
      graphics.pixels = TerminalGraphics::Pixels::Kitty;
    } else if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_BEGIN_SIXELS)) {
      graphics.pixels = TerminalGraphics::Pixels::Sixels;
    }
  }
  const std::string colorterm = value_of(environment, "COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit" ||
      chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT)) {
    graphics.colours = TerminalGraphics::Colours::True;
  } else if (chafa_term_info_have_seq(info.get(), CHAFA_TERM_SEQ_SET_COLOR_FGBG_256)) {
    graphics.colours = TerminalGraphics::Colours::Indexed256;
  }
  graphics.characters = utf8_locale(environment) ? TerminalGraphics::Characters::Unicode
                                                 : TerminalGraphics::Characters::Ascii;
  return graphics;
}

}  // namespace kelmori
