// SPDX-License-Identifier: MIT
#include "host/terminal/key_decoder.h"

#include <cstdlib>

namespace kelmori {
namespace {

using Name = HostKey::Name;

constexpr char kEsc = 0x1b;
constexpr char kBel = 0x07;
// A string longer than this is no reply: it is dropped as it comes, up to its end.
constexpr std::size_t kLongestString = 4096;

constexpr int kCtrlBackslash = 0x1c;
constexpr int kDelete = 0x7f;

// The key that types `byte`.
HostKey typed(int byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return {.name = Name::Enter};
    case '\t':
      return {.name = Name::Tab};
    case '\b':
    case kDelete:
      return {.name = Name::Backspace};
    case kCtrlBackslash:
      return {.name = Name::Character, .code = '\\', .ctrl = true};
    default:
      break;
  }
  // Ctrl with a letter types its control character.
  if (byte >= 1 && byte <= 26)
    return {.name = Name::Character, .code = 'a' + byte - 1, .ctrl = true};
  if (byte < 32) return {.name = Name::Other};
  return {.name = Name::Character, .code = byte};
}

// The final letters that CSI and SS3 sequences share: cursor keys, Home, End, F1 to F4.
std::vector<HostKey> letter_key(char final) {
  switch (final) {
    case 'A':
      return {{Name::Up}};
    case 'B':
      return {{Name::Down}};
    case 'C':
      return {{Name::Right}};
    case 'D':
      return {{Name::Left}};
    case 'H':
      return {{Name::Home}};
    case 'F':
      return {{Name::End}};
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return {{Name::Function, final - 'P' + 1}};
    default:
      return {};
  }
}

// The key of a CSI sequence "ESC [ params final", or nothing.
std::vector<HostKey> csi_key(std::string_view params, char final) {
  if (final != '~') return letter_key(final);
  // "N~" or "N;modifiers~" (VT220 keys).
  const int number = std::atoi(std::string(params.substr(0, params.find(';'))).c_str());
  switch (number) {
    case 1:
    case 7:
      return {{Name::Home}};
    case 2:
      return {{Name::Insert}};
    case 3:
      return {{Name::Delete}};
    case 4:
    case 8:
      return {{Name::End}};
    case 5:
      return {{Name::PageUp}};
    case 6:
      return {{Name::PageDown}};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return {{Name::Function, number - 10}};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return {{Name::Function, number - 11}};
    case 23:
    case 24:
      return {{Name::Function, number - 12}};
    default:
      return {};
  }
}

// The key of an SS3 sequence "ESC O final" (cursor keys in application mode, F1 to F4).
std::vector<HostKey> ss3_key(char final) {
  if (final == 'M') return {{Name::Enter}};  // keypad Enter
  return letter_key(final);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<HostKey>& keys) {
  std::vector<TerminalReply> replies;
  feed(bytes, keys, replies);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<HostKey>& keys,
                      std::vector<TerminalReply>& replies) {
  if (bytes.empty()) return;
  if (m_tail_may_follow) {
    m_tail_may_follow = false;
    // The rest of a sequence whose Esc came too long before: read with its Esc, and dropped.
    if (m_pending.empty() && (bytes[0] == '[' || bytes[0] == 'O')) {
      m_pending.push_back(kEsc);
      m_drop_sequence = true;
    }
  }
  m_pending.append(bytes);
  while (!m_pending.empty()) {
    if (!m_drop_sequence) {
      if (!decode_one(keys, replies)) break;
      continue;
    }
    std::vector<HostKey> dropped;
    std::vector<TerminalReply> dropped_replies;
    if (!decode_one(dropped, dropped_replies)) break;
    m_drop_sequence = false;
  }
}

bool KeyDecoder::decode_string(std::vector<TerminalReply>& replies) {
  const std::string& in = m_pending;
  const char introducer = in[1];
  for (std::size_t end = 2; end < in.size(); ++end) {
    const bool bel = in[end] == kBel && introducer == ']';
    if (in[end] != kEsc && !bel) continue;
    if (!bel && end + 1 >= in.size()) return false;  // ST's second byte may follow
    const bool terminated = bel || in[end + 1] == '\\';
    if (terminated) {
      TerminalReply reply;
      reply.text = in.substr(2, end - 2);
      if (introducer == '_' && !reply.text.empty() && reply.text[0] == 'G') {
        reply.kind = TerminalReply::Kind::Kitty;
        reply.text.erase(0, 1);
      }
      replies.push_back(std::move(reply));
    }
    // An Esc that is no ST ends the string and begins what comes after it.
    m_pending.erase(0, terminated && !bel ? end + 2 : (bel ? end + 1 : end));
    return true;
  }
  // Too long to be a reply: what came of it goes, marked as cut (CAN), and its end is looked
  // for as it comes.
  if (in.size() > kLongestString) {
    m_pending.erase(2);
    m_pending.push_back('\x18');
  }
  return false;
}

bool KeyDecoder::decode_one(std::vector<HostKey>& keys, std::vector<TerminalReply>& replies) {
  const std::string& in = m_pending;
  if (in[0] != kEsc) {
    keys.push_back(typed(static_cast<unsigned char>(in[0])));
    m_pending.erase(0, 1);
    return true;
  }
  if (in.size() < 2) return false;
  if (in[1] == '[') {
    // Parameters and intermediates run up to a final byte from '@' to '~'.
    std::size_t end = 2;
    while (end < in.size() && !(in[end] >= 0x40 && in[end] <= 0x7e)) ++end;
    if (end >= in.size()) return false;
    // "ESC [ M b x y": an old-style mouse report carries three bytes more.
    if (end == 2 && in[2] == 'M') {
      if (in.size() < 6) return false;
      m_pending.erase(0, 6);
      return true;
    }
    const std::string_view params = std::string_view(in).substr(2, end - 2);
    const char final = in[end];
    const bool private_params = !params.empty() && (params[0] == '?' || params[0] == '>');
    if (final == 'c' || final == 'n' || (final == 'R' && private_params)) {
      // A report: device attributes, a status, a cursor position asked with '?'.
      const bool primary = final == 'c' && !params.empty() && params[0] == '?';
      replies.push_back({primary ? TerminalReply::Kind::Attributes : TerminalReply::Kind::Other,
                         std::string(primary ? params.substr(1) : params)});
    } else {
      for (const HostKey& key : csi_key(params, final)) keys.push_back(key);
    }
    m_pending.erase(0, end + 1);
    return true;
  }
  if (in[1] == '_' || in[1] == 'P' || in[1] == ']') return decode_string(replies);
  if (in[1] == 'O') {
    if (in.size() < 3) return false;
    for (const HostKey& key : ss3_key(in[2])) keys.push_back(key);
    m_pending.erase(0, 3);
    return true;
  }
  if (in[1] == kEsc) {
    // Esc pressed twice: the first is a lone one.
    keys.push_back({Name::Escape});
    m_pending.erase(0, 1);
    return true;
  }
  // Alt and a key: the key.
  keys.push_back(typed(static_cast<unsigned char>(in[1])));
  m_pending.erase(0, 2);
  return true;
}

void KeyDecoder::flush(std::vector<HostKey>& keys) {
  const bool lone_escape = m_pending == std::string(1, kEsc) && !m_drop_sequence;
  if (lone_escape) keys.push_back({Name::Escape});
  m_pending.clear();
  m_drop_sequence = false;
  m_tail_may_follow = lone_escape;
}

}  // namespace kelmori
