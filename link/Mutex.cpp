#include "link/Mutex.h"

#include "link/DriverError.h"
#include "link/untLogger.h"
#include "platform/Platform.h"

namespace {

TLogger& Logger() {
  static TLogger logger("TMutex");
  return logger;
}

std::string SystemErrorText(uint32_t code) {
  std::string text = platform::SystemErrorMessage(code);
  if (text.empty()) text = "Системная ошибка, код " + std::to_string(code);
  return text;
}

}  // namespace

TMutex::TMutex(const std::string& name) : TMutex(name, platform::CreateNamedMutex(name)) {}

TMutex::TMutex(const std::string& name, std::unique_ptr<platform::NamedMutex> handle)
    : name_(name), handle_(std::move(handle)) {
  if (!Valid()) {
    const uint32_t code = handle_ ? handle_->LastError() : platform::LastSystemError();
    Logger().Error("Не удалось создать мьютекс \"" + name_ + "\": " + SystemErrorText(code));
  }
}

TMutex::~TMutex() = default;

bool TMutex::Valid() const { return handle_ && handle_->Valid(); }

bool TMutex::WaitFor(uint32_t timeoutMs) {
  if (!Valid()) return true;
  switch (handle_->Wait(timeoutMs)) {
    case platform::WaitResult::Signaled:
      return true;
    case platform::WaitResult::Timeout:
      return false;
    case platform::WaitResult::Abandoned:
      // The previous owner ended while holding it; the mutex is ours now.
      Logger().Error("Мьютекс \"" + name_ + "\" был оставлен владельцем без освобождения");
      return true;
    case platform::WaitResult::Failed:
      break;
  }
  throw EDriverError(E_UNKNOWN, SystemErrorText(handle_->LastError()));
}

void TMutex::Release() {
  if (Valid()) handle_->Release();
}
