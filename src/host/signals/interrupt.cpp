// SPDX-License-Identifier: MIT
#include "host/signals/interrupt.h"

#include <unistd.h>

#include <csignal>
#include <cstring>

namespace kelmori {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_has_cleanup = 0;
char g_cleanup[4096];
void (*volatile g_last_words)() = nullptr;
struct sigaction g_previous[3];
struct sigaction g_previous_file_size;

extern "C" void on_signal(int signal) {
  if (g_signal == 0) {
    g_signal = signal;
    return;
  }
  // Asked twice: stop now. unlink() and raise() are safe in a signal handler.
  if (g_has_cleanup) unlink(g_cleanup);
  if (g_last_words != nullptr) g_last_words();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

InterruptGuard::InterruptGuard() {
  g_signal = 0;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  // Past a file size limit a write then fails with EFBIG, which the recording reports and
  // cleans up after, instead of the process being killed with its temporary file left.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &g_previous_file_size);
}

InterruptGuard::~InterruptGuard() {
  for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  sigaction(SIGXFSZ, &g_previous_file_size, nullptr);
}

void throw_if_interrupted() {
  if (g_signal != 0) throw Interrupted(g_signal);
}

int pending_interrupt() {
  return g_signal;
}

void run_on_second_signal(void (*last_words)()) {
  g_last_words = last_words;
}

void remove_on_second_signal(const char* path) {
  g_has_cleanup = 0;
  if (path == nullptr || std::strlen(path) >= sizeof g_cleanup) return;
  std::strcpy(g_cleanup, path);
  g_has_cleanup = 1;
}

void die_of_signal(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  _exit(128 + signal);
}

}  // namespace kelmori
