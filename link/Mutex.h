#pragma once
// A named system mutex shared by every process of the user's session (the registry lock
// around the driver's parameters).
#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class NamedMutex;
}

class TMutex {
 public:
  // Creates the mutex, not owned, or opens the existing one of that name. A mutex that
  // cannot be created is logged; waits on it then succeed at once, so the driver keeps
  // working without the lock rather than failing every command.
  explicit TMutex(const std::string& name);
  // Over a mutex made elsewhere (tests hand in a double).
  TMutex(const std::string& name, std::unique_ptr<platform::NamedMutex> handle);
  ~TMutex();
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  // True when the caller owns the mutex now (also when its last owner ended without releasing
  // it: the caller owns it then and must release it), false on time-out. Any other failure
  // raises EDriverError E_UNKNOWN with the system's message.
  bool WaitFor(uint32_t timeoutMs);
  void Release();
  bool Valid() const;
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<platform::NamedMutex> handle_;
};
