// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the terminal's key decoder, as one read and again cut into reads at
// places the input chooses. Whatever the bytes, the decoder must give the same keys and the same
// replies however the reads fall, no more keys than bytes, only keys it can name, and nothing
// left pending once flushed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host/terminal/key_decoder.h"

namespace kelmori {
namespace {

constexpr std::size_t kMaxInput = 4096;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "key decoder fuzz: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) fail(what);
}

void check_key(const HostKey& key) {
  using Name = HostKey::Name;
  check(!key.alt && !key.repeat, "a terminal's key with Alt or held");
  switch (key.name) {
    case Name::Character:
      check(key.code >= 32 || key.ctrl, "a control character that is no Ctrl key");
      check(key.code >= 0 && key.code <= 255, "a character that is not a byte");
      break;
    case Name::Function:
      check(key.code >= 1 && key.code <= 12, "a function key other than F1 to F12");
      break;
    default:
      check(key.code == 0, "a named key with a code");
  }
}

}  // namespace
}  // namespace kelmori

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelmori;
  if (size < 1 || size > kMaxInput) return -1;
  // The first byte seeds where the reads are cut; the rest is what the terminal sent.
  std::uint32_t cuts = data[0] * 2654435761u + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole;
  std::vector<HostKey> at_once;
  std::vector<TerminalReply> replies_at_once;
  whole.feed(bytes, at_once, replies_at_once);
  whole.flush(at_once);
  check(!whole.pending(), "bytes pending after a flush");

  KeyDecoder pieces;
  std::vector<HostKey> in_pieces;
  std::vector<TerminalReply> replies_in_pieces;
  for (std::size_t at = 0; at < bytes.size();) {
    cuts = cuts * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>(1 + (cuts >> 16) % 8, bytes.size() - at);
    pieces.feed(bytes.substr(at, length), in_pieces, replies_in_pieces);
    at += length;
  }
  pieces.flush(in_pieces);

  check(at_once == in_pieces, "other keys when the bytes come in other reads");
  check(replies_at_once == replies_in_pieces, "other replies when the bytes come in other reads");
  check(at_once.size() + replies_at_once.size() <= bytes.size(), "more keys than bytes");
  for (const HostKey& key : at_once) check_key(key);
  return 0;
}
