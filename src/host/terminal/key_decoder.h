// SPDX-License-Identifier: MIT
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/session/host_key.h"

namespace kelmori {

// What a terminal sends of its own when asked: a report (CSI, with the parameters and the final
// byte) or a string (APC, DCS or OSC, its text without the introducer and terminator).
struct TerminalReply {
  enum class Kind {
    Attributes,  // primary device attributes, "CSI ? 62 ; 4 c": `text` is "62;4"
    Kitty,       // a kitty graphics reply, "APC G i=31 ; OK ST": `text` is "i=31;OK"
    Other,       // any other report or string, for no one to act on
  };
  Kind kind = Kind::Other;
  std::string text;
  friend bool operator==(const TerminalReply&, const TerminalReply&) = default;
};

// Turns the bytes read from a terminal into the host-neutral keys the session takes (control
// characters as Ctrl with their letter, Ctrl+C and Ctrl+\, CR and LF as Enter, Tab, DEL and BS
// as Backspace, the named keys of escape sequences as themselves), and the replies to queries that
// come among them into replies, never keys: device attributes ("CSI ? ... c", "CSI > ... c"),
// status reports ("CSI ... n", "CSI ? ... R"), and strings (APC, as kitty graphics replies, DCS,
// OSC) up to their terminator (ST, or BEL after OSC); an Esc inside a string that does not begin
// its ST cuts it off and begins a sequence of its own. Escape sequences (CSI "ESC [", SS3 "ESC O")
// may arrive split over several reads; an Esc with nothing after it stays pending until more
// bytes come or the caller, after a moment with none, calls flush(): only then is it a lone
// Esc. Esc followed by a character (Alt with it) is that character; sequences for keys it does not
// know (mouse reports, focus changes, modified keys it has no name for) give nothing.
//
// Over a slow link the rest of a sequence can come after its Esc was taken as a lone one: what
// comes next, if it starts as a sequence's rest would ("[C", "OA"), is taken as that rest and
// dropped, until the caller says with tail_over() that too long has passed for it.
class KeyDecoder {
 public:
  void feed(std::string_view bytes, std::vector<HostKey>& keys,
            std::vector<TerminalReply>& replies);
  // For callers that want keys only: the replies are dropped.
  void feed(std::string_view bytes, std::vector<HostKey>& keys);
  // No more bytes came: a pending Esc is a lone one, a cut-off sequence is dropped.
  void flush(std::vector<HostKey>& keys);
  // Bytes of an unfinished sequence wait for more.
  bool pending() const { return !m_pending.empty(); }
  // Whether the last thing flush() gave was a lone Esc whose sequence's rest may still come.
  bool tail_may_follow() const { return m_tail_may_follow; }
  // What comes from now on is read as keys of its own.
  void tail_over() { m_tail_may_follow = false; }

 private:
  // Decodes what m_pending holds from its start; returns false when it needs more bytes.
  bool decode_one(std::vector<HostKey>& keys, std::vector<TerminalReply>& replies);
  // The same for a string that begins at m_pending's start ("ESC _", "ESC P", "ESC ]").
  bool decode_string(std::vector<TerminalReply>& replies);

  std::string m_pending;
  bool m_tail_may_follow = false;
  bool m_drop_sequence = false;  // the sequence m_pending starts with is a late one's rest
};

}  // namespace kelmori
