// The frame every command handler of the fake register shares: who may run the command, how
// long its request must be, a way out with an error byte, and readers of request bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterService.h"

namespace fakereg {

// Who may run a command: any operator, an administrator (29 or 30), or nobody's password at
// all (the command carries none, or a password of its own).
enum class Access { Operator, Administrator, None };

// A handler's way out with an error byte.
struct Refusal {
  uint8_t error;
};

[[noreturn]] inline void Refuse(uint8_t error) { throw Refusal{error}; }

// The checks a handler makes before its body, in this order: the password, the length, then
// a condition of the register's own (an error byte, or 0 to go on).
struct Frame {
  Access access = Access::Operator;
  size_t minLength = 0;
  bool exactLength = false;  // the request must be minLength bytes, no more
  uint8_t (*condition)(const FakeRegister& reg) = nullptr;
};

// The answer that refuses the request, or an empty string; op is the operator it names
// (0 where the frame asks for no password).
inline std::string Screen(const FakeRegister& reg, uint8_t code, const Frame& frame,
                          std::string_view request, int& op) {
  op = 0;
  if (frame.access != Access::None) {
    op = reg.OperatorOf(request);
    if (op == 0 || (frame.access == Access::Administrator && op < 29))
      return FakeRegister::MakeAnswer(code, kErrBadPassword);
  }
  if (request.size() < frame.minLength || (frame.exactLength && request.size() != frame.minLength))
    return FakeRegister::MakeAnswer(code, kErrBadParameters);
  if (frame.condition != nullptr) {
    if (const uint8_t error = frame.condition(reg); error != 0)
      return FakeRegister::MakeAnswer(code, error);
  }
  return {};
}

// Installs a handler whose body gives the payload of a good answer, or Refuse()s.
// payload(FakeRegister&, std::string_view request, int op) -> std::string.
template <typename Payload>
void AddFramed(FakeRegister& reg, uint8_t code, Frame frame, Payload payload) {
  reg.SetHandler(code, [=](FakeRegister& r, std::string_view request) {
    int op = 0;
    if (std::string refused = Screen(r, code, frame, request, op); !refused.empty())
      return refused;
    try {
      return FakeRegister::MakeAnswer(code, 0, payload(r, request, op));
    } catch (const Refusal& refusal) {
      return FakeRegister::MakeAnswer(code, refusal.error);
    }
  });
}

// Installs a handler whose body makes the whole answer itself.
// answer(FakeRegister&, std::string_view request, int op) -> std::string.
template <typename Answer>
void AddFramedAnswer(FakeRegister& reg, uint8_t code, Frame frame, Answer answer) {
  reg.SetHandler(code, [=](FakeRegister& r, std::string_view request) {
    int op = 0;
    if (std::string refused = Screen(r, code, frame, request, op); !refused.empty())
      return refused;
    return answer(r, request, op);
  });
}

inline uint8_t At(std::string_view request, size_t index) {
  return static_cast<uint8_t>(request[index]);
}

inline std::string Byte(int value) { return std::string(1, static_cast<char>(value & 0xFF)); }

inline uint16_t Word(std::string_view request, size_t index) {
  return static_cast<uint16_t>(At(request, index) | (At(request, index + 1) << 8));
}

// A number in size bytes, low byte first; past 8 bytes, zeros.
inline std::string LittleEndian(int64_t value, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size && i < 8; ++i)
    bytes[i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
  return bytes;
}

}  // namespace fakereg
