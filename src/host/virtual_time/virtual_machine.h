// SPDX-License-Identifier: MIT
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/machine.h"
#include "runtime/music_player.h"
#include "runtime/timing.h"
#include "runtime/tone_synth.h"

namespace kelmori {

// A key pressed at a moment of virtual time (in timer counts since program start).
struct ScriptedKey {
  enum class Kind { Break, Pause, Character };
  std::int64_t at;
  Kind kind;
  int code = 0;  // the character, for Kind::Character
};

// The machine on virtual time: time advances only where the program spends it. A page copy
// costs one frame, 1/fps s; a pause or a wait for the music advances time to its end; the
// system and music ticks happen in time order as time advances. The same program and settings
// always give the same frames and tones.
class VirtualMachine : public Machine {
 public:
  struct Settings {
    int fps = 60;
    std::int64_t start_time_of_day = 0;  // system ticks since midnight
    std::vector<ScriptedKey> keys{};     // in time order
    // Timer counts that every reading of the clock takes: 0 is an infinitely fast machine;
    // more places the clock readings of one pass at different moments, as on a slow one.
    std::int64_t clock_read_cost = 0;
    // Timer counts that every statement takes, charged at its break check: 0 runs a frame's
    // statements all at the same moment; more spreads them over the frame slot, so a key can
    // arrive between any two of them.
    std::int64_t statement_cost = 0;
    // Where the run is cut short, in timer counts: the program ends, as if the host went away,
    // once time reaches the first frame that begins at or after it.
    std::optional<std::int64_t> end_at = std::nullopt;
    // Whether each picture shown is copied. A run that only wants where it ends up (a seek, a
    // survey) skips the copies: the runtime shows every change to the page on view, so the
    // view it last showed stays the picture on view while the program runs.
    bool copy_pictures = true;
  };
  // Called for every frame of virtual time with the picture on view at its start.
  using FrameSink = std::function<void(std::int64_t index, const FrameView& view)>;

  explicit VirtualMachine(Settings settings, FrameSink sink = {});

  // Where a run stands in its time, for a run with the same settings that goes on from there
  // (the picture on view is the runtime's, kept with it).
  struct State {
    std::int64_t now = 0;
    std::int64_t next_frame = 0;
    std::size_t next_key = 0;
    Control control = Control::None;
    std::deque<int> buffer{};
    std::uint64_t key_downs = 0;
    std::vector<ToneChange> tones{};
  };
  State state() const;
  // Goes on from `state`; the picture on view is unknown until the program next shows one.
  void restore(const State& state);

  std::int64_t start_time_of_day() override { return m_settings.start_time_of_day; }
  std::int64_t system_ticks() override;
  Control take_control() override;
  std::optional<int> read_key() override;
  void flush_keys() override { m_buffer.clear(); }
  Woken wait(const std::function<bool()>& done, WakeOn wake) override;
  // The same wait, but time goes no further than `deadline`: nothing once it is reached with
  // the wait still unanswered (the caller goes on waiting elsewhere, on real time say).
  std::optional<Woken> wait_until(const std::function<bool()>& done, WakeOn wake,
                                  std::int64_t deadline);
  void show(const FrameView& view, bool page_copy) override;
  void attach_music(MusicPlayer& player) override { m_music = &player; }

  // Virtual time since program start, in timer counts.
  std::int64_t now() const { return m_now; }
  // The time at which frame `index` begins.
  std::int64_t frame_time(std::int64_t index) const;
  std::int64_t frames_emitted() const { return m_next_frame; }
  const std::vector<ToneChange>& tone_changes() const { return m_tones; }
  // The picture on view now; without copy_pictures, valid while the program runs.
  FrameView on_view() const;

 private:
  void advance_to(std::int64_t target);
  // Logs the tone now sounding if it changed.
  void log_tone();
  void deliver_keys();

  Settings m_settings;
  FrameSink m_sink;
  MusicPlayer* m_music = nullptr;
  std::int64_t m_now = 0;
  std::int64_t m_next_frame = 0;
  std::size_t m_next_key = 0;
  Control m_control = Control::None;
  std::deque<int> m_buffer;
  std::uint64_t m_key_downs = 0;
  std::vector<ToneChange> m_tones;
  std::vector<std::uint8_t> m_on_view;
  FrameView m_view;
};

}  // namespace kelmori
