#include "fakes/FakeRegister.h"

namespace fakereg {

RegisterState::RegisterState() {
  // The register's factory passwords: each operator's is its number.
  for (uint32_t i = 1; i < Passwords.size(); ++i) Passwords[i] = i;
}

FakeRegister::FakeRegister() { RegisterBuiltInCommands(*this); }

void RegisterBuiltInCommands(FakeRegister& reg) {
  RegisterStatusCommands(reg);
  RegisterQueryCommands(reg);  // before the receipts: the full status is answered here
  RegisterServiceCommands(reg);
  RegisterReceiptCommands(reg);
  RegisterEKLZCommands(reg);
  RegisterGraphicsCommands(reg);
  // Later groups (receipts, reports, tables, ...) are added here.
}

std::string Le16(uint16_t value) {
  return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Le32(uint32_t value) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return s;
}

std::string FakeRegister::MakeAnswer(uint8_t code, uint8_t error, std::string_view payload) {
  std::string data;
  data += static_cast<char>(code);
  data += static_cast<char>(error);
  data += payload;
  return data;
}

int FakeRegister::OperatorOf(std::string_view request) const {
  if (request.size() < 5) return 0;
  uint32_t password = 0;
  for (int i = 0; i < 4; ++i) password |= static_cast<uint32_t>(static_cast<uint8_t>(request[1 + i])) << (8 * i);
  for (size_t op = 1; op < State.Passwords.size(); ++op)
    if (State.Passwords[op] == password) return static_cast<int>(op);
  return 0;
}

void FakeRegister::SetHandler(uint8_t code, CommandHandler handler) {
  handlers_[code] = std::move(handler);
}

void FakeRegister::ForceError(uint8_t code, uint8_t error, int count) {
  std::lock_guard lock(mutex_);
  if (count <= 0) forced_.erase(code);
  else forced_[code] = {error, count};
}

std::vector<std::string> FakeRegister::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeRegister::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::string FakeRegister::Execute(std::string_view request) {
  if (request.empty()) return {};
  const uint8_t code = static_cast<uint8_t>(request[0]);
  {
    std::lock_guard lock(mutex_);
    requests_.emplace_back(request);
    auto f = forced_.find(code);
    if (f != forced_.end()) {
      const uint8_t error = f->second.first;
      if (--f->second.second <= 0) forced_.erase(f);
      return MakeAnswer(code, error);
    }
  }
  auto h = handlers_.find(code);
  if (h == handlers_.end()) return MakeAnswer(code, kErrUnknownCommand);
  return h->second(*this, request);
}

}  // namespace fakereg
