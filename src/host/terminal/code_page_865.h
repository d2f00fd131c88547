// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <string>

namespace kelmori {

// The characters of code page 865 (the Nordic PC code page the demo's texts are written in)
// that are text: printable ASCII, the accented and Nordic letters, the currency and the Spanish
// signs. The PC's graphic symbols (box drawing, blocks, the control bytes' pictures) are not.
bool is_text_character(std::uint8_t byte);

// The byte as Unicode ("\x91" is U+00E6, æ); 0 where it is not a text character.
char32_t unicode_of(std::uint8_t byte);

// The byte in ASCII, for a terminal without UTF-8: itself in ASCII, else as the languages
// write it without the letter ("ae" for æ, "e" for é); empty where it is not a text character.
std::string ascii_of(std::uint8_t byte);

}  // namespace kelmori
