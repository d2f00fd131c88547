/*
 * Runs the title sequence on its own thread and hands its exit code, or the exception that ended
 * it, to the caller of join().
 */
#include "host/session/program_thread.h"

#include "demo/scenes.h"

namespace kelmori {

ProgramThread::ProgramThread(TimelineMachine& machine, std::function<void()> ended)
    : m_on_ended(std::move(ended)), m_thread([this, &machine] { run(machine); }) {}

ProgramThread::~ProgramThread() {
  if (m_thread.joinable()) m_thread.join();
}

int ProgramThread::join() {
  // Joined first: the thread writes both results until it ends.
  m_thread.join();
  if (m_failure) std::rethrow_exception(m_failure);
  return m_exit_code;
}

void ProgramThread::run(TimelineMachine& machine) {
  try {
    m_exit_code = machine.run(title_sequence);
  } catch (...) {
    m_failure = std::current_exception();
  }
  m_ended = true;
  if (m_on_ended) m_on_ended();
}

}  // namespace kelmori
