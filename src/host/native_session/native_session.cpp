// SPDX-License-Identifier: MIT
#include "host/native_session/native_session.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "host/native_session/program_thread.h"
#include "host/native_session/screenshot_file.h"

namespace kelmori {
namespace {

std::shared_future<DemoTimeline> survey_of(std::optional<DemoTimeline> survey, int fps,
                                           std::int64_t start_time_of_day) {
  if (!survey) return survey_in_background(fps, start_time_of_day);
  std::promise<DemoTimeline> ready;
  ready.set_value(std::move(*survey));
  return ready.get_future().share();
}

}  // namespace

NativeSession::NativeSession(const Options& options, Pacing pacing, RealTimeStart start,
                             SoundOpening sound_opening)
    : m_screenshot_dir(options.screenshot_dir),
      m_first_frame_log(start.time_of_day),
      m_session(
          {
              .pacing = pacing,
              .fps = options.fps,
              .tone = options.real_time_tone(),
              .from = options.from.value_or(0),
              .start_time_of_day = start.time_of_day,
              .steady_now = [this] { return m_clock.now(); },
              .survey = survey_of(std::move(start.survey), options.fps, start.time_of_day),
              .speed = options.speed,
              .volume = options.volume,
              .loop = options.loop,
              .save_screenshot = [this](const std::string& name,
                                        const FrameView& picture) { return save(name, picture); },
          },
          m_sleep),
      m_sound(options.mute, options.real_time_tone(), m_session.machine().clock(),
              m_session.machine().music_drive(), sound_opening) {}

void NativeSession::say(const std::string& line) {
  if (m_keep_lines) {
    m_kept_lines.push_back(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string NativeSession::save(const std::string& name, const FrameView& picture) {
  try {
    const std::string path = save_screenshot(m_screenshot_dir, name, picture);
    say("kelmori: screenshot saved as " + path);
    return "saved " + std::filesystem::path(path).filename().string();
  } catch (const std::runtime_error& error) {
    // The whole reason on stderr; the position line, a few columns wide, says only the last
    // of it ("Permission denied").
    say(std::string("kelmori: no screenshot: ") + error.what());
    const std::string what = error.what();
    const std::size_t colon = what.rfind(": ");
    throw std::runtime_error(colon == std::string::npos ? what : what.substr(colon + 2));
  }
}

int NativeSession::play(NativeHost& host) {
  ProgramThread program([this] { return m_session.run_program(); }, {});
  // However this is left, the program unwinds at its next call before its thread is joined.
  struct CloseOnUnwind {
    RealTimeSession& session;
    bool armed = true;
    ~CloseOnUnwind() {
      if (armed) session.close();
    }
  } close_on_unwind{m_session};
  bool closed = false;
  auto due = std::chrono::steady_clock::now();
  while (!program.ended()) {
    switch (m_jobs.take()) {
      case JobControl::Event::Stop:
        stop(host);
        break;
      case JobControl::Event::Continued:
        host.continued();
        break;
      case JobControl::Event::None:
        break;
    }
    if (pending_interrupt() != 0 || !host.pump(m_session, due) || m_session.quit_asked()) {
      closed = true;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now < due) continue;
    if (host.ready()) {
      const bool changed = m_session.update(now);
      host.present(m_session, changed);
      if (m_session.view().new_picture) m_first_frame_log.presented();
    }
    due = host.next_present(due, now);
  }
  if (closed) {
    // At once: the picture goes, the sound falls silent, and the program unwinds at its next
    // call.
    host.closing();
    m_sound.stop();
    m_session.close();
  }
  close_on_unwind.armed = false;
  const int exit_code = program.join();
  // The process then ends by the signal, as a shell expects.
  throw_if_interrupted();
  return exit_code;
}

void NativeSession::stop(NativeHost& host) {
  // Held before the host gives anything back, released once it has taken it all back.
  m_clock.hold();
  m_sound.hold(true);
  host.stopping();
  m_jobs.stop_now();
  host.continued();
  m_sound.hold(false);
  m_clock.release();
}

}  // namespace kelmori
