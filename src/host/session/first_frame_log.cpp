/*
 * Writes the wall-clock time of the first present to stderr, armed by the environment variable at
 * construction and disarmed by the first call.
 */
#include "host/session/first_frame_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace kelmori {

FirstFrameLog::FirstFrameLog() : m_pending(std::getenv("KELMORI_FIRST_FRAME_LOG") != nullptr) {}

void FirstFrameLog::presented() {
  if (!m_pending) return;
  m_pending = false;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // The zero padding keeps the fraction's place: 5000042 microseconds prints as 5.000042.
  std::fprintf(stderr, "kelmori: first frame on view at %lld.%06lld\n", micros / 1000000,
               micros % 1000000);
}

}  // namespace kelmori
