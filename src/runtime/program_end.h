// SPDX-License-Identifier: MIT
#pragma once
#include <exception>
#include <string>

namespace kelmori {

// Thrown to leave the demo's nested procedures at the end of the program, by its normal end,
// by the break key or after a run-time error. The host catches it, restores the display and
// returns the exit code; nothing below the host calls exit().
class ProgramEnd : public std::exception {
 public:
  enum class Reason { Finished, Break, Error, HostClosed };

  ProgramEnd(Reason reason, int exit_code, std::string message = {})
      : m_reason(reason), m_exit_code(exit_code), m_message(std::move(message)) {}

  Reason reason() const { return m_reason; }
  int exit_code() const { return m_exit_code; }
  // The run-time error's message ("Illegal function call"), empty for the other reasons.
  const std::string& message() const { return m_message; }
  const char* what() const noexcept override {
    return m_message.empty() ? "end of program" : m_message.c_str();
  }

 private:
  Reason m_reason;
  int m_exit_code;
  std::string m_message;
};

// The run-time errors the services can raise. They are reported on screen by the runtime
// (message, prompt, key wait) before the program ends with exit code 1.
class RuntimeError : public std::exception {
 public:
  explicit RuntimeError(const char* message) : m_message(message) {}
  const char* what() const noexcept override { return m_message; }

 private:
  const char* m_message;
};

inline constexpr const char* kIllegalFunctionCall = "Illegal function call";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kOverflow = "Overflow";

}  // namespace kelmori
