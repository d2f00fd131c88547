// SPDX-License-Identifier: MIT
#include "host/terminal/terminal_session.h"

#include <sys/ioctl.h>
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
// Colours reset, line wrap and cursor back, main screen.
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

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

void write_all(const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(STDOUT_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
}

void give_back() {
  write_all(kLeave, sizeof kLeave - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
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
}

void TerminalSession::take_back() {
  if (g_taken) return;
  // Marked first: a signal from here on gives back what is taken.
  g_taken = 1;
  // From a process in the background this stops it (SIGTTOU) until it is in the foreground.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw);
  write_all(kEnter, sizeof kEnter - 1);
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
