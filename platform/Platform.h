#pragma once
// The thin layer under the portable core. Each function or interface has a Win32
// implementation (platform/win32) and a native one (platform/posix). Texts are Windows-1251,
// paths are std::filesystem::path.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Settings store: the current user's registry (natively a file-backed store) ----------

// Other: a value that exists but is none of the three kinds the driver writes (a 64-bit or a
// multi-string value left by someone else); it exists, yet every read of it gives nullopt.
enum class ValueKind { None, Integer, String, Binary, Other };

// An opened key. Reads give nullopt for a missing value or one of another kind. Names of keys
// and values compare without regard to case, as in the registry; a value named "" is the key's
// default value. Every operation may throw std::runtime_error when the store itself cannot be
// read (a damaged settings file natively, which is then kept as it is).
class SettingsKey {
 public:
  virtual ~SettingsKey() = default;
  virtual ValueKind GetValueKind(const std::string& name) = 0;
  bool ValueExists(const std::string& name) { return GetValueKind(name) != ValueKind::None; }
  virtual std::optional<int32_t> ReadInteger(const std::string& name) = 0;
  virtual std::optional<std::string> ReadString(const std::string& name) = 0;
  virtual std::optional<std::string> ReadBinary(const std::string& name) = 0;
  // Writes throw std::runtime_error when the store refuses them.
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteBinary(const std::string& name, const std::string& value) = 0;
  virtual bool DeleteValue(const std::string& name) = 0;
  // Names of the direct subkeys (in the registry's order: sorted without regard to case) and
  // of the values (natively in the order they were created; the registry promises no order,
  // Windows keeps creation order, Wine sorts).
  virtual std::vector<std::string> GetKeyNames() = 0;
  virtual std::vector<std::string> GetValueNames() = 0;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Key paths use backslashes; a leading backslash is allowed and empty parts are skipped, so
  // "" is the root. nullptr when the key cannot be opened (or created, with create true).
  // A key object stays usable after its store is gone; once its key is deleted, reads find
  // nothing and writes throw.
  virtual std::unique_ptr<SettingsKey> OpenKey(const std::string& path, bool create) = 0;
  virtual bool KeyExists(const std::string& path) = 0;
  // Deletes the key with every subkey below it; false when it did not exist or failed.
  virtual bool DeleteKeyTree(const std::string& path) = 0;
};

// The current user's settings (HKEY_CURRENT_USER on Windows). Natively a file whose place is
// $TAMOK_SETTINGS_FILE, or "tamok-settings.txt" in the user's configuration folder.
SettingsStore& CurrentUserSettings();
// The local machine's settings, read only (HKEY_LOCAL_MACHINE; natively an empty store unless
// $TAMOK_MACHINE_SETTINGS_FILE names a file of the same form).
SettingsStore& LocalMachineSettings();
// A store in memory, for tests and for the parts that keep settings in memory only.
std::unique_ptr<SettingsStore> CreateMemorySettingsStore();
// Replaces the store CurrentUserSettings() hands out (tests); nullptr restores the default.
// The store is not owned and must outlive its use.
void SetCurrentUserSettingsForTesting(SettingsStore* store);
// The same for LocalMachineSettings().
void SetLocalMachineSettingsForTesting(SettingsStore* store);

// ---- Named mutex ----------------------------------------------------------------------

// Abandoned: the previous owner ended without releasing it; the caller owns it now (Windows
// only; natively the kernel drops a dead holder's lock and the next wait is Signaled).
enum class WaitResult { Signaled, Timeout, Abandoned, Failed };

// A Wait time-out that never expires (INFINITE).
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// Owned by a thread, as a Windows mutex is: the owning thread may wait again (each wait needs
// its own release), other threads and processes wait until it is released as often.
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  virtual bool Valid() const = 0;
  virtual WaitResult Wait(uint32_t timeoutMs) = 0;
  // Releasing a mutex this thread does not own does nothing but set LastError.
  virtual void Release() = 0;
  // System error code of the last failure (GetLastError / errno).
  virtual uint32_t LastError() const = 0;
};

// Creates or opens a system-wide mutex of that name, not owned. Natively an advisory lock
// file of the user's own in the temporary folder; an empty name gives a mutex of this process
// alone. Never nullptr: a mutex that could not be made is not Valid() and its waits fail.
std::unique_ptr<NamedMutex> CreateNamedMutex(const std::string& name);

// ---- System names, module and version ---------------------------------------------------

// Full path of the module that holds this code (the DLL under COM, else the executable).
std::filesystem::path ModuleFileName();
// Tests and tools may place the module elsewhere (native builds especially); an empty path
// restores the real one.
void SetModuleFileNameForTesting(const std::filesystem::path& path);
std::string LocalComputerName();
std::string ActiveWindowTitle();
// major, minor, release, build of the module's version resource; zeros when missing.
// Natively the numbers the build defines (TAMOK_VERSION_MAJOR and so on), else zeros.
std::array<uint16_t, 4> ModuleFileVersion();
// The same for any file (Windows; natively zeros).
std::array<uint16_t, 4> FileVersionOf(const std::filesystem::path& file);
// The decimal separator of the user's locale (1251 text; natively the C library's locale).
std::string UserDecimalSeparator();
// Human-readable text of a system error code (1251, trailing blanks and dot removed).
std::string SystemErrorMessage(uint32_t code);
uint32_t LastSystemError();
uint32_t CurrentProcessId();

// ---- Replacing a file --------------------------------------------------------------------

// Which step of a replacement failed, and the system error code (GetLastError / errno).
struct FileReplaceFailure {
  enum class Step { Create, Write, Replace };
  Step Stage;
  uint32_t Error;
};

// Writes the bytes to `temporary`, a new file beside `target` (one that exists already is a
// failure), and puts it in the target's place in one step, so that the target is always either
// the old file or the whole new one. From its creation on, the new file has the protection of
// `like` (the target it replaces, or the file it is a copy of): on Windows its DACL and its
// hidden, system and not-indexed attributes (a DACL that cannot be read fails the
// replacement); natively its permission bits, and its owner and group where the process may
// give them (without the group, the group's bits are dropped). When `like` is no file the new
// one gets what any new file in that folder gets. On failure the temporary file is gone again
// and the target is as it was.
std::optional<FileReplaceFailure> ReplaceFileWith(const std::filesystem::path& target,
                                                  const std::filesystem::path& temporary,
                                                  std::string_view bytes,
                                                  const std::filesystem::path& like);

// ---- TCP sockets (Winsock on Windows, BSD sockets natively) -----------------------------

// A socket operation failed or ran out of time. Code: the system error code (WSAGetLastError
// or errno); 0 for a time-out or a connection the peer closed.
class SocketError : public std::runtime_error {
 public:
  enum class Kind { Failed, Timeout, Closed };
  SocketError(Kind kind, uint32_t code, const std::string& message)
      : std::runtime_error(message), ErrorKind(kind), Code(code) {}
  Kind ErrorKind;
  uint32_t Code;
};

// One connected TCP stream. Every wait has its deadline in milliseconds. A receive that runs
// out of time throws SocketError (Timeout) and keeps the connection and what it read of a
// line; every other failure, and the peer's end, throws and closes it (Connected false).
// Not for use by two threads at once.
class TcpConnection {
 public:
  virtual ~TcpConnection() = default;
  // Sends every byte before the deadline.
  virtual void SendAll(std::string_view bytes, uint32_t timeoutMs) = 0;
  // Waits up to the deadline for bytes and returns those that came (at most maxBytes, never
  // none: no byte by the deadline throws Timeout, the peer's end throws Closed). Bytes that
  // ReceiveLine read beyond its line come first.
  std::string ReceiveSome(size_t maxBytes, uint32_t timeoutMs);
  // One line ending in LF, returned without the LF and a CR before it. The whole line must
  // come before the deadline; a line longer than maxLength throws Failed.
  std::string ReceiveLine(uint32_t timeoutMs, size_t maxLength = 65536);
  virtual bool Connected() const = 0;
  // Closes the socket; later calls throw Closed. Closing twice does nothing.
  virtual void Close() = 0;

 protected:
  // Reads what is there, waiting up to timeoutMs: 0 bytes means the peer closed; throws on
  // failure or time-out.
  virtual size_t ReceiveRaw(char* buffer, size_t size, uint32_t timeoutMs) = 0;

 private:
  std::string pending_;
};

// Connects to host:port (a name or a dotted address) before the deadline. Name resolution
// itself is left to the system resolver. Throws SocketError.
std::unique_ptr<TcpConnection> TcpConnect(const std::string& host, uint16_t port,
                                          uint32_t timeoutMs);

// A listening socket (servers of tests and tools; the loopback by default).
class TcpListener {
 public:
  virtual ~TcpListener() = default;
  // The port it listens on (the one the system chose when asked for 0).
  virtual uint16_t Port() const = 0;
  // The next connection, or nullptr when none came by the deadline; throws SocketError when
  // the listener failed or was closed.
  virtual std::unique_ptr<TcpConnection> Accept(uint32_t timeoutMs) = 0;
  virtual void Close() = 0;
};

// Listens on address:port (port 0: any free one); the address may be reused at once after an
// earlier listener on it ended. Throws SocketError.
std::unique_ptr<TcpListener> TcpListen(const std::string& address, uint16_t port);

// ---- UDP datagrams (Winsock on Windows, BSD sockets natively) --------------------------

// An unconnected datagram socket: every datagram names its destination, so an error that an
// earlier datagram left behind (ICMP port unreachable) never eats a later one.
class UdpSocket {
 public:
  virtual ~UdpSocket() = default;
  // Sends the bytes as one datagram to a dotted IPv4 address; throws SocketError.
  virtual void SendTo(const std::string& address, uint16_t port, std::string_view bytes) = 0;
  // The next datagram; nullopt when none came by the deadline. Throws SocketError.
  virtual std::optional<std::string> Receive(uint32_t timeoutMs) = 0;
  // The local port (the one the system chose when asked for 0).
  virtual uint16_t Port() const = 0;
  virtual void Close() = 0;
};

// A datagram socket bound to address:port (port 0: any free one). Throws SocketError.
std::unique_ptr<UdpSocket> UdpOpen(const std::string& address = "0.0.0.0", uint16_t port = 0);

// The port of a service name from the system's services list ("tcp" or "udp"); nullopt for
// an unknown name.
std::optional<uint16_t> ServicePort(const std::string& name, bool tcp);

}  // namespace platform
