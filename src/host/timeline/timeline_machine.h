// SPDX-License-Identifier: MIT
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "host/timeline/demo_timeline.h"
#include "host/timeline/resumable_machine.h"
#include "host/timeline/tone_marks.h"
#include "host/virtual_time/virtual_machine.h"
#include "runtime/runtime.h"

namespace kelmori {

// The demo's own time as a timeline on a machine on real time. A run begins on virtual time,
// as the recorder runs it, and real time takes over at the moment asked for, with the clock,
// the generator, the scenes' tables, the note queue and the tone where the virtual run left
// them: the first frame shown is the recorder's frame there, a seek into the tune resumes it
// at the recorder's sample, a seek into a pause leaves the rest of the pause. A seek, forward
// or back, ends the run in progress and starts the program again, from the start of the part
// the moment lies in where the parts' checkpoints are known (otherwise from the program's
// start), so every moment is reached exactly at the cost of one part's run at most.
// The runtime and the demo know nothing of it: to them this is just the Machine.
class TimelineMachine : public Machine {
 public:
  struct Settings {
    int fps = 60;  // of the virtual part of a run (the recorder's, for its frames)
    ToneSettings tone{};
    // The moment of the first run (0: the program's start, on real time from the first
    // statement on).
    std::int64_t from = 0;
    // Where a hand-over's tone starts from, made with the same tone settings: a host's own
    // that outlives this machine, or (null) the timeline's own.
    ToneMarks* tone_marks = nullptr;
    // Where the parts of a run began, to begin seeks there rather than at the program's
    // start, asked for at each seek (a survey may still be making them); used when they were
    // made at this frame rate and the real machine's time of day.
    std::function<std::shared_ptr<const PartCheckpoints>()> checkpoints{};
    // How fast real time plays the demo at first.
    PlaySpeed speed{};
    // Whether the program starts again when it ends, at first.
    bool loop = false;
  };
  TimelineMachine(ResumableMachine& real, Settings settings);

  // Runs `program` until it ends and returns its exit code; each seek starts it again. The
  // checkpoints must be of the same program (the demo's).
  int run(const std::function<void(Runtime&)>& program);

  // Whether the demo is paused when a seek arrives.
  enum class Arrival {
    Keep,  // paused if it was when the seek was asked (a seek key)
    Hold,  // paused at the new moment (a timeline bar being dragged)
    Play,  // playing on from the new moment (a timeline bar let go)
  };
  // From any thread: the demo goes to `counts` of its time. The program's thread leaves the
  // run in progress at its next call and starts again.
  void seek(std::int64_t counts, Arrival arrival = Arrival::Keep);
  // From any thread: the moment the demo stands at, or the one a seek under way goes to. While
  // the pause key holds the demo it is where the pause began: the clock runs on meanwhile, as
  // the machine's clock did, but the picture on view is of that moment.
  std::int64_t position();
  // From any thread: whether the demo is paused, or will be once the seek under way arrives.
  bool paused();
  // From any thread: whether the program is in its pause now, the picture of the moment it
  // paused at on view.
  bool pause_begun() const { return m_paused_at >= 0; }
  // From any thread: whether the last seek has arrived with its picture on view (and, if it
  // arrives paused, the pause has begun): what is on view is where the demo stands.
  bool settled() const { return !m_seeking && m_on_real_time && !m_arrives_paused && !m_frame_due; }
  // From any thread: how many runs have reached real time; a host watches it to tell that a
  // seek has arrived.
  std::uint64_t arrivals() const { return m_arrivals.load(); }

  // From any thread: the demo plays at `speed` from where it stands. The tone and the frame
  // slots go on from the recorder's at that speed: the run goes there again, as a seek does.
  void set_speed(PlaySpeed speed);
  // The speed asked for last.
  PlaySpeed speed();
  // The frame rate of the timeline's grid.
  int fps() const { return m_fps; }
  // From any thread: whether the program starts again from the start when it ends, its time
  // of day going on from where the run left it, as a machine's clock would.
  void set_loop(bool loop) { m_loop = loop; }
  bool loop() const { return m_loop; }
  // How many times the program has started again.
  std::uint64_t loops() const { return m_loops.load(); }
  // From any thread: frame step. The demo pauses on the frame of the timeline's grid after
  // (`frames` 1) or before (-1) the one on view, the recorder's frame there: the one whose
  // slot holds `on_view`, the moment of the picture the host shows while the demo plays,
  // otherwise the one a seek goes to or the pause holds. False where there is none (before
  // the first, after the last of a run `length` long).
  bool step_frames(int frames, std::int64_t length, std::optional<std::int64_t> on_view = {});

  std::int64_t start_time_of_day() override { return m_start_time_of_day; }
  std::int64_t system_ticks() override;
  Control take_control() override;
  std::optional<int> read_key() override;
  void flush_keys() override;
  Woken wait(const std::function<bool()>& done, WakeOn wake) override;
  void show(const FrameView& view, bool page_copy) override;
  void attach_music(MusicPlayer& player) override;
  void message_shown(std::string_view message, std::string_view prompt) override;

 private:
  // Left by the program's thread when a seek asks for another moment.
  struct Restart {};

  // Sets up the run that goes to the moment asked for.
  void begin_run();
  // The program ended of itself: the next run begins at the start, on real time, its time of
  // day where this run left the clock.
  void begin_loop();
  void throw_if_seeking();
  // The virtual run has reached the moment: real time goes on from its state. `in_wait`:
  // the program is waiting, so its picture is put on view now (otherwise a frame comes).
  void hand_over(bool in_wait);
  // A seek made while the demo was paused leaves it paused: the pause begins where the
  // program next spends time, once the picture of the new moment is on view.
  bool take_pending_pause();
  Control track_pause(Control control);
  void set_paused(bool paused);

  ResumableMachine& m_real;
  const int m_fps;
  std::atomic<bool> m_loop{false};
  std::atomic<std::uint64_t> m_loops{0};
  // The time of day of the run in progress: the real machine's at first, going on at each
  // loop.
  std::int64_t m_start_time_of_day = 0;
  PlaySpeed m_speed{};  // the program's thread's: of the run in progress
  const ToneSettings m_tone;
  std::function<std::shared_ptr<const PartCheckpoints>()> m_checkpoints;
  // Those of the run in progress: the part it begins with is theirs.
  std::shared_ptr<const PartCheckpoints> m_run_checkpoints;
  ToneMarks m_own_tone_marks;
  ToneMarks& m_tone_marks;  // where a hand-over's tone starts from
  MusicPlayer* m_player = nullptr;

  // The program's thread's own.
  std::optional<VirtualMachine> m_virtual;     // while the run is on virtual time
  const PartCheckpoint* m_begin_at = nullptr;  // where the run begins: null, the start
  std::int64_t m_target = 0;                   // where virtual time hands over
  bool m_paused = false;                       // the pause key holds the program
  bool m_pause_at_arrival = false;             // the seek came while paused
  bool m_pause_pending = false;                // to be injected where time is next spent
  bool m_inject_pause = false;                 // the next break check sees the pause key
  // Real time has the program but not its frame yet.
  std::atomic<bool> m_frame_due{false};

  std::mutex m_mutex;
  std::optional<std::int64_t> m_requested;  // the latest seek not yet begun
  Arrival m_requested_arrival = Arrival::Keep;
  PlaySpeed m_requested_speed{};  // the speed asked for last
  std::atomic<bool> m_seeking{false};
  std::atomic<std::int64_t> m_heading{0};  // the moment of the run now under way
  std::atomic<bool> m_on_real_time{false};
  std::atomic<std::uint64_t> m_arrivals{0};
  std::int64_t m_arrived_at = 0;  // the moment the last hand-over went on from
  // Where the pause began while the demo is paused (-1 while not), and whether the run under
  // way arrives paused.
  std::atomic<std::int64_t> m_paused_at{-1};
  std::atomic<bool> m_arrives_paused{false};
};

// A seek key on a host: the demo goes where the key says from where it stands. False when
// there is nowhere to go.
bool seek_by_key(TimelineMachine& timeline, SeekKey key, const DemoTimeline& demo);

}  // namespace kelmori
