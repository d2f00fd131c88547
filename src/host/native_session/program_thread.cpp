// SPDX-License-Identifier: MIT
#include "host/native_session/program_thread.h"

namespace kelmori {

// Runs the program on a thread started once the other members are built, keeping its exit code or
// exception for join().
ProgramThread::ProgramThread(std::function<int()> program, std::function<void()> ended)
    : m_program(std::move(program)), m_on_ended(std::move(ended)), m_thread([this] { run(); }) {}

ProgramThread::~ProgramThread() {
  if (m_thread.joinable()) m_thread.join();
}

int ProgramThread::join() {
  m_thread.join();
  if (m_failure) std::rethrow_exception(m_failure);
  return m_exit_code;
}

void ProgramThread::run() {
  try {
    m_exit_code = m_program();
  } catch (...) {
    m_failure = std::current_exception();
  }
  // Set before the callback, so a host it wakes finds ended() true.
  m_ended = true;
  if (m_on_ended) m_on_ended();
}

}  // namespace kelmori
