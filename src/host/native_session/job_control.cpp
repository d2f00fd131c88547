// SPDX-License-Identifier: MIT
#include "host/native_session/job_control.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace kelmori {
namespace {

// Counted in the handlers (lock-free atomics are safe there), taken by the host's loop.
std::atomic<unsigned> g_stops{0};
std::atomic<unsigned> g_continues{0};
std::atomic<bool> g_whole_job{false};
int g_wake[2] = {-1, -1};
struct sigaction g_previous_stop, g_previous_continue;

void wake() {
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = write(g_wake[1], &byte, 1);
  errno = saved;
}

extern "C" void on_stop(int) {
  g_stops.fetch_add(1);
  wake();
}

extern "C" void on_continue(int) {
  g_continues.fetch_add(1);
  wake();
}

void install(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Each handler runs with the other held off, so their counts keep their order.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, previous);
}

unsigned g_seen_stops = 0, g_seen_continues = 0;

}  // namespace

JobControl::JobControl() {
  if (pipe2(g_wake, O_NONBLOCK | O_CLOEXEC) != 0) g_wake[0] = g_wake[1] = -1;
  g_seen_stops = g_stops.load();
  g_seen_continues = g_continues.load();
  install(SIGTSTP, on_stop, &g_previous_stop);
  install(SIGCONT, on_continue, &g_previous_continue);
}

JobControl::~JobControl() {
  sigaction(SIGTSTP, &g_previous_stop, nullptr);
  sigaction(SIGCONT, &g_previous_continue, nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

JobControl::Event JobControl::take() {
  char bytes[64];
  while (g_wake[0] >= 0 && read(g_wake[0], bytes, sizeof bytes) > 0) {
  }
  const unsigned stops = g_stops.load();
  const unsigned continues = g_continues.load();
  const bool stop = stops != g_seen_stops;
  const bool continued = continues != g_seen_continues;
  g_seen_stops = stops;
  g_seen_continues = continues;
  if (stop) return Event::Stop;
  return continued ? Event::Continued : Event::None;
}

void JobControl::ask_to_stop() {
  g_whole_job = true;
  on_stop(SIGTSTP);
}

void JobControl::stop_now() {
  // The stop signal's own action, for the moment of the stop.
  struct sigaction stop_default {
  }, mine;
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  sigaction(SIGTSTP, &stop_default, &mine);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop_only, nullptr);
  if (g_whole_job.exchange(false)) {
    kill(0, SIGTSTP);
  } else {
    raise(SIGTSTP);
  }
  sigaction(SIGTSTP, &mine, nullptr);
  // The continue that ended the stop is this stop's own.
  g_seen_continues = g_continues.load();
}

int JobControl::wake_fd() const {
  return g_wake[0];
}

}  // namespace kelmori
