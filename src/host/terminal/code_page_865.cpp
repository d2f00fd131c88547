// SPDX-License-Identifier: MIT
#include "host/terminal/code_page_865.h"

namespace kelmori {
namespace {

struct Character {
  std::uint8_t byte;
  char32_t unicode;
  const char* ascii;
};

// The text characters above ASCII, by byte.
constexpr Character kUpper[] = {
    {0x80, U'\u00C7', "C"},   // Ç
    {0x81, U'\u00FC', "ue"},  // ü
    {0x82, U'\u00E9', "e"},   // é
    {0x83, U'\u00E2', "a"},   // â
    {0x84, U'\u00E4', "ae"},  // ä
    {0x85, U'\u00E0', "a"},   // à
    {0x86, U'\u00E5', "aa"},  // å
    {0x87, U'\u00E7', "c"},   // ç
    {0x88, U'\u00EA', "e"},   // ê
    {0x89, U'\u00EB', "e"},   // ë
    {0x8A, U'\u00E8', "e"},   // è
    {0x8B, U'\u00EF', "i"},   // ï
    {0x8C, U'\u00EE', "i"},   // î
    {0x8D, U'\u00EC', "i"},   // ì
    {0x8E, U'\u00C4', "AE"},  // Ä
    {0x8F, U'\u00C5', "AA"},  // Å
    {0x90, U'\u00C9', "E"},   // É
    {0x91, U'\u00E6', "ae"},  // æ
    {0x92, U'\u00C6', "AE"},  // Æ
    {0x93, U'\u00F4', "o"},   // ô
    {0x94, U'\u00F6', "oe"},  // ö
    {0x95, U'\u00F2', "o"},   // ò
    {0x96, U'\u00FB', "u"},   // û
    {0x97, U'\u00F9', "u"},   // ù
    {0x98, U'\u00FF', "y"},   // ÿ
    {0x99, U'\u00D6', "OE"},  // Ö
    {0x9A, U'\u00DC', "UE"},  // Ü
    {0x9B, U'\u00F8', "oe"},  // ø
    {0x9C, U'\u00A3', "L"},   // £
    {0x9D, U'\u00D8', "OE"},  // Ø
    {0x9E, U'\u20A7', "Pt"},  // ₧
    {0x9F, U'\u0192', "f"},   // ƒ
    {0xA0, U'\u00E1', "a"},   // á
    {0xA1, U'\u00ED', "i"},   // í
    {0xA2, U'\u00F3', "o"},   // ó
    {0xA3, U'\u00FA', "u"},   // ú
    {0xA4, U'\u00F1', "n"},   // ñ
    {0xA5, U'\u00D1', "N"},   // Ñ
    {0xA6, U'\u00AA', "a"},   // ª
    {0xA7, U'\u00BA', "o"},   // º
    {0xA8, U'\u00BF', "?"},   // ¿
    {0xAD, U'\u00A1', "!"},   // ¡
    {0xAE, U'\u00AB', "<<"},  // «
    {0xAF, U'\u00A4', "*"},   // ¤
    {0xE1, U'\u00DF', "ss"},  // ß
};

const Character* upper(std::uint8_t byte) {
  for (const Character& c : kUpper) {
    if (c.byte == byte) return &c;
  }
  return nullptr;
}

}  // namespace

bool is_text_character(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || upper(byte) != nullptr;
}

char32_t unicode_of(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return byte;
  const Character* c = upper(byte);
  return c != nullptr ? c->unicode : 0;
}

std::string ascii_of(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  const Character* c = upper(byte);
  return c != nullptr ? c->ascii : "";
}

}  // namespace kelmori
