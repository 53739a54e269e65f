/*
 * Keeps a settings tree in a text file that several processes may change. A read parses the file
 * afresh and hands the tree to a callback; a change takes the in-process mutex, then the lock
 * file, loads, lets the callback edit the tree, and writes a temporary file that is renamed over
 * the target. Loading inside the lock keeps one writer from undoing what another has just saved.
 * The default stores at the end choose their files from environment variables and live until the
 * process ends.
 */
#include "platform/posix/FileSettingsStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/CodePage.h"
#include "platform/common/PlatformDetail.h"
#include "platform/common/SettingsFile.h"
#include "platform/common/SettingsTree.h"

namespace platform::detail {
namespace {

// A writer holds the lock for the time of one rewrite; ten seconds means a stuck process.
constexpr auto kLockDeadline = std::chrono::seconds(10);

std::string Shown(const std::filesystem::path& p) { return cp::Utf8ToCp1251(p.string()); }

// The error code is passed in rather than read from errno here, because building the message may
// itself change errno.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& p, int err) {
  throw std::runtime_error(what + " " + Shown(p) + ": " + SystemErrorMessage(static_cast<uint32_t>(err)));
}

// Owns one descriptor and closes it on every way out of a scope, exceptions included. Copying is
// barred because two owners would close the same number twice, and by then it may belong to
// another file.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Exclusive lock on the lock file beside the settings file. The settings file itself cannot
// carry the lock: the rename puts a new file in its place.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& lockPath)
      : fd_(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (fd_.get() < 0) Fail("cannot open the lock file", lockPath, errno);
    const auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
    auto pause = std::chrono::milliseconds(1);
    // Tried without blocking so that the deadline can be checked; the pauses run 1, 2, 4, 8, 16,
    // then 20 ms. A throw from this loop still closes the descriptor, since fd_ is already built.
    while (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      int err = errno;
      if (err == EINTR) continue;
      if (err != EWOULDBLOCK) Fail("cannot lock", lockPath, err);
      if (std::chrono::steady_clock::now() >= deadline)
        throw std::runtime_error("the settings file is locked by another process for too long: " + Shown(lockPath));
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }
  // Closing the descriptor drops the lock.

 private:
  Fd fd_;
};

class FileBackend : public SettingsBackend {
 public:
  FileBackend(std::filesystem::path file, bool readOnly) : file_(std::move(file)), readOnly_(readOnly) {
    lockFile_ = file_;
    lockFile_ += ".lock";
  }

  bool ReadOnly() const override { return readOnly_; }

  void Read(const std::function<void(const SettingsNode&)>& f) override {
    // No lock: a writer replaces the file in one rename.
    SettingsNode root = Load();
    f(root);
  }

  void Modify(const std::function<bool(SettingsNode&)>& f) override {
    if (readOnly_) throw std::runtime_error("the settings store is read only: " + Shown(file_));
    // Threads sharing this backend queue here, so they neither poll the lock file nor run into its
    // time limit because of each other.
    std::lock_guard inProcess(mutex_);
    std::error_code ec;
    // The error is dropped because a folder that is really missing makes opening the lock file
    // fail just below, with the path in the message.
    if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
    FileLock lock(lockFile_);
    SettingsNode root = Load();
    // When the callback returns false the file is not rewritten, even if the tree was edited.
    if (f(root)) Save(root);
  }

 private:
  SettingsNode Load() {
    Fd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      // A file that does not exist yet reads as an empty tree; the first saved change creates it.
      if (errno == ENOENT) return SettingsNode();
      Fail("cannot open the settings file", file_, errno);
    }
    std::string text;
    char buf[16384];
    while (true) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot read the settings file", file_, errno);
      }
      if (n == 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    try {
      return ParseSettingsFile(text);
    } catch (const SettingsFileError& e) {
      throw std::runtime_error("the settings file " + Shown(file_) + " is damaged and is left as it is (" +
                               cp::Utf8ToCp1251(e.what()) + ")");
    }
  }

  // The file a link (or a chain of links) at our path names: the rename must replace that
  // file, not the link.
  std::filesystem::path Target() const {
    std::filesystem::path p = file_;
    // The step limit ends a loop of links. A relative link is resolved from its own folder:
    // /a/s.txt naming ../b/s.txt gives /a/../b/s.txt.
    for (int i = 0; i < 40; ++i) {
      std::error_code ec;
      if (!std::filesystem::is_symlink(p, ec)) break;
      std::filesystem::path next = std::filesystem::read_symlink(p, ec);
      if (ec) break;
      p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
  }

  void Save(const SettingsNode& root) {
    const std::string text = FormatSettingsFile(root);
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target = Target();
    std::filesystem::path temp = target;
    // The temporary file sits beside the target so that the rename stays within one folder. The
    // process id and the counter keep names apart between processes and threads, as in
    // s.txt.tmp-812-0.
    temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // Settings are the user's own, as the user's registry is.
    mode_t mode = 0600;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 0777;
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (fd.get() < 0) Fail("cannot create", temp, errno);
    ::fchmod(fd.get(), mode);  // exactly the old file's permissions, whatever the umask
    auto discard = [&](const char* what, int err) {
      ::close(fd.release());
      ::unlink(temp.c_str());
      Fail(what, temp, err);
    };
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        discard("cannot write", errno);
      }
      done += static_cast<size_t>(n);
    }
    // The data must be on the disk before the rename, or a crash could leave the settings name on
    // an incomplete file.
    if (::fsync(fd.get()) != 0) discard("cannot write", errno);
    // Closed by hand because a late write error may show up only here; release() keeps the
    // destructor from closing the number again.
    if (::close(fd.release()) != 0) {
      int err = errno;
      ::unlink(temp.c_str());
      Fail("cannot write", temp, err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      int err = errno;
      ::unlink(temp.c_str());
      Fail("cannot replace the settings file", target, err);
    }
  }

  std::filesystem::path file_;
  std::filesystem::path lockFile_;
  bool readOnly_;
  std::mutex mutex_;
};

// The local machine's store when no file is named: nothing in it, nothing to write.
class EmptyBackend : public SettingsBackend {
 public:
  bool ReadOnly() const override { return true; }
  void Read(const std::function<void(const SettingsNode&)>& f) override { f(SettingsNode()); }
  void Modify(const std::function<bool(SettingsNode&)>&) override {
    throw std::runtime_error("the settings store is read only");
  }
};

std::filesystem::path FromEnvironment(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::filesystem::path(v) : std::filesystem::path();
}

// The first usable variable wins. A relative XDG_CONFIG_HOME is passed over, and with no variable
// usable the file is looked for in the current folder.
std::filesystem::path CurrentUserSettingsFile() {
  if (auto p = FromEnvironment("TAMOK_SETTINGS_FILE"); !p.empty()) return p;
  if (auto p = FromEnvironment("XDG_CONFIG_HOME"); p.is_absolute()) return p / "tamok-settings.txt";
  if (auto p = FromEnvironment("HOME"); !p.empty()) return p / ".config" / "tamok-settings.txt";
  return std::filesystem::path("tamok-settings.txt");
}

// One store per file for the life of the process, so references handed out stay valid when
// a test points the environment at another file.
SettingsStore& StoreFor(const std::filesystem::path& file, bool readOnly) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, std::unique_ptr<SettingsStore>> stores;
  std::lock_guard lock(mutex);
  // The key is the path as written plus the mode, so one file opened both read only and writable
  // gets two stores. If creation throws, the slot stays null and the next call tries again.
  auto& s = stores[{file.string(), readOnly}];
  if (!s) s = CreateFileSettingsStore(file, readOnly);
  return *s;
}

}  // namespace

std::unique_ptr<SettingsStore> CreateFileSettingsStore(const std::filesystem::path& file, bool readOnly) {
  return CreateTreeSettingsStore(std::make_shared<FileBackend>(file, readOnly));
}

SettingsStore& DefaultCurrentUserSettings() { return StoreFor(CurrentUserSettingsFile(), false); }

SettingsStore& DefaultLocalMachineSettings() {
  // The variable is looked up on each call, so only the empty store is fixed for good.
  if (auto p = FromEnvironment("TAMOK_MACHINE_SETTINGS_FILE"); !p.empty()) return StoreFor(p, true);
  static const std::unique_ptr<SettingsStore> empty = CreateTreeSettingsStore(std::make_shared<EmptyBackend>());
  return *empty;
}

}  // namespace platform::detail
