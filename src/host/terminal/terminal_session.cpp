// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace kelmori {
namespace {

// Alternate screen, cursor hidden, no line wrap (a cell in the last column then never scrolls
// the screen), cleared.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
// A string a cut-off picture left open (sixels, kitty graphics) ended, colours reset, line wrap
// and cursor back, main screen.
constexpr char kLeave[] = "\x1b\\\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// How long the terminal is given to take what enters or leaves its modes: one that takes
// nothing (a stalled link) is given back without them.
constexpr int kModesWaitMs = 250;

// The signals whose default action ends the process, but for those the session turns into
// its own end (SIGINT, SIGTERM, SIGHUP) and those that cannot be caught.
constexpr int kFatalSignals[] = {SIGQUIT, SIGILL,  SIGABRT,   SIGBUS,  SIGFPE,   SIGSEGV,
                                 SIGPIPE, SIGALRM, SIGUSR1,   SIGUSR2, SIGTRAP,  SIGSYS,
                                 SIGXCPU, SIGPROF, SIGVTALRM, SIGPWR,  SIGSTKFLT};
constexpr int kFatalCount = static_cast<int>(std::size(kFatalSignals));

// What the signal handlers need, set while a session is alive.
struct termios g_saved;
struct termios g_raw;
volatile std::sig_atomic_t g_taken = 0;
struct sigaction g_previous[kFatalCount];
// The terminal's output, opened anew so that it alone is non-blocking: the shell's and the
// program's standard output stay as they are. Where it cannot be opened again, standard output
// itself, non-blocking while the terminal is taken.
int g_out = STDOUT_FILENO;
int g_shared_flags = -1;  // standard output's flags before, where it is the one

long long milliseconds_now() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Writes what the terminal takes within `wait_ms`; only calls that are safe in a signal
// handler.
void write_within(const char* text, std::size_t size, int wait_ms) {
  const long long end = milliseconds_now() + wait_ms;
  while (size > 0) {
    const ssize_t written = write(g_out, text, size);
    if (written > 0) {
      text += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN) return;
    const long long left = end - milliseconds_now();
    if (left <= 0) return;
    pollfd polled{g_out, POLLOUT, 0};
    poll(&polled, 1, static_cast<int>(left));
  }
}

// The settings, without waiting for the output to go out first (TCSAFLUSH would, as long as
// the terminal takes nothing), and the keys typed meanwhile dropped.
void set_modes(const struct termios& modes) {
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void give_back() {
  write_within(kLeave, sizeof kLeave - 1, kModesWaitMs);
  set_modes(g_saved);
  if (g_shared_flags >= 0) fcntl(g_out, F_SETFL, g_shared_flags);
}

int open_output() {
  const int fd = open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0 && isatty(fd)) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

extern "C" void on_fatal_signal(int signal) {
  const int saved = errno;
  restore_terminal_in_signal_handler();
  // The action there was before (the default: the end of the process, with its status) takes
  // the signal once this handler returns; a fault comes again as its instruction does.
  for (int i = 0; i < kFatalCount; ++i) {
    if (kFatalSignals[i] == signal) sigaction(signal, &g_previous[i], nullptr);
  }
  raise(signal);
  errno = saved;
}

}  // namespace

TerminalSession::TerminalSession() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error(
        "playing in the terminal needs a terminal on standard input and output");
  }
  struct termios saved;
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    throw std::runtime_error(std::string("cannot read the terminal's settings: ") +
                             std::strerror(errno));
  }
  struct termios raw = saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_saved = saved;
  g_raw = raw;
  g_out = open_output();
  if (g_out < 0) {
    g_out = STDOUT_FILENO;
    g_shared_flags = fcntl(g_out, F_GETFL);
  }
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) {
    // A signal the process ignores stays ignored.
    sigaction(kFatalSignals[i], nullptr, &g_previous[i]);
    if (g_previous[i].sa_handler != SIG_IGN) sigaction(kFatalSignals[i], &action, nullptr);
  }
  take_back();
}

TerminalSession::~TerminalSession() {
  restore();
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &g_previous[i], nullptr);
  if (g_out != STDOUT_FILENO) close(g_out);
  g_out = STDOUT_FILENO;
  g_shared_flags = -1;
}

int TerminalSession::output() const {
  return g_out;
}

void TerminalSession::take_back() {
  if (g_taken) return;
  // Marked first: a signal from here on gives back what is taken.
  g_taken = 1;
  // From a process in the background this stops it (SIGTTOU) until it is in the foreground.
  set_modes(g_raw);
  if (g_shared_flags >= 0) fcntl(g_out, F_SETFL, g_shared_flags | O_NONBLOCK);
  write_within(kEnter, sizeof kEnter - 1, kModesWaitMs);
}

void TerminalSession::restore() {
  if (!g_taken) return;
  g_taken = 0;
  give_back();
}

TerminalSize TerminalSession::size() const {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {80, 24, 0, 0};
  }
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

void restore_terminal_in_signal_handler() {
  if (!g_taken) return;
  g_taken = 0;
  give_back();
}

}  // namespace kelmori
