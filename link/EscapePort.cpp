#include "link/EscapePort.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "link/DriverError.h"
#include "link/untLogger.h"
#include "platform/DynamicLibrary.h"
#include "platform/Platform.h"

const char* const TEscapeLibrary::FileName = "Escape.dll";
const char* const TEscapeLibrary::ExportNames[5] = {
    "?EthDrv_Create@@YAHPADG@Z", "?EthDrv_Destroy@@YAHXZ", "?EthDrv_Send@@YAHPADEK@Z",
    "?EthDrv_Recv@@YAHPADEK@Z", "?EthDrv_Purge@@YAHK@Z"};

namespace {

const char* const kNotFound = "Библиотека Escape.dll не найдена.";

// The process-wide library: loaded once and kept until the process ends.
struct LibraryState {
  std::mutex mutex;
  std::unique_ptr<platform::DynamicLibrary> library;
  TEthDrvFunctions functions;
  bool loaded = false;
};

LibraryState& State() {
  static LibraryState* state = new LibraryState();  // never destroyed, like the library
  return *state;
}

template <typename F>
void Resolve(platform::DynamicLibrary& library, const char* name, F& target, std::string& missing) {
  target = reinterpret_cast<F>(library.Symbol(name));
  if (!target && missing.empty()) missing = name;
}

// For the log only: a path the narrow code page cannot show must not fail the load.
std::string PathText(const std::filesystem::path& path) {
  try {
    return path.string();
  } catch (...) {
    return "(path not shown)";
  }
}

}  // namespace

const TEthDrvFunctions& TEscapeLibrary::Functions() {
  LibraryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.loaded) return state.functions;

  TLogger logger("TEscapePort");
  const std::filesystem::path path = platform::ModuleFileName().parent_path() / FileName;
  std::string error;
  std::unique_ptr<platform::DynamicLibrary> library;
  std::error_code ec;
  if (path.is_absolute() && std::filesystem::exists(path, ec)) library = platform::LoadDynamicLibrary(path, error);
  if (!library) {
    logger.Error("Escape.dll not loaded from " + PathText(path) + (error.empty() ? "" : ": " + error));
    RaiseError(E_UNKNOWN, kNotFound);
  }
  TEthDrvFunctions f;
  std::string missing;
  Resolve(*library, ExportNames[0], f.Create, missing);
  Resolve(*library, ExportNames[1], f.Destroy, missing);
  Resolve(*library, ExportNames[2], f.Send, missing);
  Resolve(*library, ExportNames[3], f.Recv, missing);
  Resolve(*library, ExportNames[4], f.Purge, missing);
  if (!missing.empty()) {
    // A library without all five functions would be called through a null address later.
    logger.Error("Escape.dll at " + PathText(path) + " lacks " + missing);
    RaiseError(E_UNKNOWN, std::string(kNotFound) + " (" + missing + ")");
  }
  logger.Info("Escape.dll loaded from " + PathText(path));
  state.library = std::move(library);
  state.functions = f;
  state.loaded = true;
  return state.functions;
}

bool TEscapeLibrary::Loaded() {
  LibraryState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.loaded;
}

std::string TEscapeLibrary::ResultText(int32_t code) {
  switch (code) {
    case 0: return "Ошибок нет";
    case 1: return "Неверный IP адрес";
    case 2: return "Не была вызвана функция EthDrv_Create";
    case 3: return "Драйвер уже создан";
    case 10: return "Не удалось создать объект MUTEX";
    case 11: return "Не удалось создать объект THREAD";
    case 20: return "Не удалось инициализировать \"Windows Sockets\"";
    case 21: return "Версия системы \"Windows Sockets\" не соответствует требуемой";
    case 30: return "Не удалось создать UDP сокет";
    case 31: return "ETHDRV_RSLT_UDPSOCK_NO_IOCTL";
    case 32: return "Не удалось связать UDP сокет с данным портом";
    case 41: return "Функция прекратила выполнение по таймауту";
    case 42: return "Запрашиваемый размер данных превышает допустимый предел";
    default: return platform::SystemErrorMessage(static_cast<uint32_t>(code));
  }
}

TEscapePort::TEscapePort(const TEthDrvFunctions* functions) : injected_(functions) {}

TEscapePort::~TEscapePort() {
  try {
    Close();
  } catch (...) {
    // Closing is best effort here; nothing may leave a destructor.
  }
}

const TEthDrvFunctions& TEscapePort::Fn() { return injected_ ? *injected_ : TEscapeLibrary::Functions(); }

void TEscapePort::Check(int32_t result) {
  if (result == ETHDRV_RSLT_OK) return;
  RaiseError(E_UNKNOWN, TEscapeLibrary::ResultText(result));
}

void TEscapePort::Open() {
  const TEthDrvFunctions& f = Fn();
  f.Destroy();
  std::string address = Address;  // the library takes a writable pointer
  Check(f.Create(address.data(), Port));
}

void TEscapePort::Close() {
  if (!injected_ && !TEscapeLibrary::Loaded()) return;
  Fn().Destroy();
}

void TEscapePort::Purge() { Check(Fn().Purge(3)); }

void TEscapePort::Write(const std::string& data) {
  const TEthDrvFunctions& f = Fn();
  std::string copy = data;
  for (size_t pos = 0; pos < copy.size(); pos += MaxChunk) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(MaxChunk, copy.size() - pos));
    const uint32_t timeout = static_cast<uint32_t>(std::max<int64_t>(0, int64_t(n) * ByteTimeout));
    const int32_t result = f.Send(copy.data() + pos, static_cast<uint8_t>(n), timeout);
    // Bytes that could not go out in time are a dead line, as on a serial port.
    if (result == ETHDRV_RSLT_TIMEOUT) RaiseDriverError(E_NOHARDWARE);
    Check(result);
  }
}

bool TEscapePort::ReadBlock(int32_t count, std::string& data) {
  const TEthDrvFunctions& f = Fn();
  data.assign(static_cast<size_t>(count), '\0');
  // Whole read: ByteTimeout per byte plus CurrentTimeout; the first part carries the latter.
  int64_t extra = std::max<int32_t>(0, CurrentTimeout);
  for (int32_t pos = 0; pos < count; pos += MaxChunk) {
    const int32_t n = std::min(MaxChunk, count - pos);
    const int64_t ms = std::clamp<int64_t>(int64_t(n) * ByteTimeout + extra, 0, 0xFFFFFFFFll);
    extra = 0;
    const int32_t result = f.Recv(data.data() + pos, static_cast<uint8_t>(n), static_cast<uint32_t>(ms));
    if (result == ETHDRV_RSLT_TIMEOUT) {
      data.resize(static_cast<size_t>(pos));
      return false;
    }
    Check(result);
  }
  return true;
}

void TEscapePort::Read(int32_t count, std::string& data) {
  data.clear();
  if (count <= 0) return;
  if (!ReadBlock(count, data)) RaiseDriverError(E_NOHARDWARE);
}

bool TEscapePort::ReadByte(uint8_t& value) {
  std::string data;
  value = 0;
  if (!ReadBlock(1, data)) return false;
  value = static_cast<uint8_t>(data[0]);
  return true;
}
