#include "fakes/FakeEscapeLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#include "link/DriverError.h"

namespace fakereg {

namespace {

struct Library {
  std::mutex mutex;
  std::unique_ptr<InProcessPort> port;
  bool created = false;
  bool silent = false;
  std::vector<std::string> calls;
  std::map<std::string, std::deque<int32_t>> forced;
};

Library& Lib() {
  static Library lib;
  return lib;
}

// A forced result for this call, if one is armed.
bool Forced(Library& lib, const std::string& function, int32_t& result) {
  auto it = lib.forced.find(function);
  if (it == lib.forced.end() || it->second.empty()) return false;
  result = it->second.front();
  it->second.pop_front();
  return true;
}

int32_t FakeCreate(char* address, uint16_t port) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.calls.push_back("Create " + std::string(address ? address : "") + " " + std::to_string(port));
  int32_t result = 0;
  if (Forced(lib, "Create", result)) return result;
  if (!lib.port) return 30;
  if (lib.created) return 3;
  lib.created = true;
  lib.port->Open();
  return 0;
}

int32_t FakeDestroy() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.calls.push_back("Destroy");
  int32_t result = 0;
  if (Forced(lib, "Destroy", result)) return result;
  if (!lib.created) return 2;
  lib.created = false;
  if (lib.port) lib.port->Close();
  return 0;
}

int32_t FakeSend(char* data, uint8_t count, uint32_t timeoutMs) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.calls.push_back("Send " + std::to_string(count) + " " + std::to_string(timeoutMs));
  int32_t result = 0;
  if (Forced(lib, "Send", result)) return result;
  if (!lib.created) return 2;
  lib.port->Write(std::string(data, count));
  return 0;
}

int32_t FakeRecv(char* data, uint8_t count, uint32_t timeoutMs) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.calls.push_back("Recv " + std::to_string(count) + " " + std::to_string(timeoutMs));
  int32_t result = 0;
  if (Forced(lib, "Recv", result)) return result;
  if (!lib.created) return 2;
  if (lib.silent) {
    lib.port->Advance(static_cast<Nanos>(timeoutMs) * 1'000'000);
    return ETHDRV_RSLT_TIMEOUT;
  }
  // The whole count within the time-out, or a time-out: the library's rule.
  lib.port->ByteTimeout = 0;
  lib.port->SetTimeout(static_cast<int32_t>(timeoutMs));
  std::string got;
  try {
    lib.port->Read(count, got);
  } catch (const EDriverError&) {
    return ETHDRV_RSLT_TIMEOUT;
  }
  for (size_t i = 0; i < got.size(); ++i) data[i] = got[i];
  return 0;
}

int32_t FakePurge(uint32_t flags) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.calls.push_back("Purge " + std::to_string(flags));
  int32_t result = 0;
  if (Forced(lib, "Purge", result)) return result;
  if (!lib.created) return 2;
  lib.port->Purge();
  return 0;
}

const TEthDrvFunctions kTable = [] {
  TEthDrvFunctions t;
  t.Create = FakeCreate;
  t.Destroy = FakeDestroy;
  t.Send = FakeSend;
  t.Recv = FakeRecv;
  t.Purge = FakePurge;
  return t;
}();

}  // namespace

const TEthDrvFunctions* FakeEscapeLibrary::Table() { return &kTable; }

void FakeEscapeLibrary::Attach(FakeRegisterLink& link) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.port = std::make_unique<InProcessPort>(link);
  lib.created = false;
  lib.silent = false;
  lib.calls.clear();
  lib.forced.clear();
}

void FakeEscapeLibrary::Detach() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.port.reset();
  lib.created = false;
  lib.silent = false;
  lib.calls.clear();
  lib.forced.clear();
}

std::vector<std::string> FakeEscapeLibrary::Calls() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  return lib.calls;
}

void FakeEscapeLibrary::ClearCalls() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.calls.clear();
}

void FakeEscapeLibrary::ForceResults(const std::string& function, std::vector<int32_t> results) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  auto& q = lib.forced[function];
  for (int32_t r : results) q.push_back(r);
}

void FakeEscapeLibrary::SetSilent(bool on) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  lib.silent = on;
}

bool FakeEscapeLibrary::Created() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  return lib.created;
}

Nanos FakeEscapeLibrary::Now() {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.mutex);
  return lib.port ? lib.port->Now() : 0;
}

}  // namespace fakereg
