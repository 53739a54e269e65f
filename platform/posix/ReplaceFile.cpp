// Replacing a file whole on the native build, keeping the permission bits of the file it replaces.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Platform.h"

namespace platform {
namespace {

std::optional<FileReplaceFailure> Fail(FileReplaceFailure::Step step, int error, int fd,
                                       const std::filesystem::path& temporary) {
  if (fd >= 0) ::close(fd);
  ::unlink(temporary.c_str());
  return FileReplaceFailure{step, static_cast<uint32_t>(error)};
}

// The model's owner and group where the process may set them, then its permission bits; the
// group's bits only when the group is the model's, so nobody gains access by the change.
bool TakeProtection(int fd, const struct stat& model) {
  mode_t mode = model.st_mode & 0777;
  if (model.st_uid != ::geteuid()) {
    // Only a privileged process may give a file away; otherwise the writer owns it.
    const int ignored = ::fchown(fd, model.st_uid, static_cast<gid_t>(-1));
    (void)ignored;
  }
  if (::fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0) mode &= ~mode_t(S_IRWXG);
  return ::fchmod(fd, mode) == 0;
}

}  // namespace

std::optional<FileReplaceFailure> ReplaceFileWith(const std::filesystem::path& target,
                                                  const std::filesystem::path& temporary,
                                                  std::string_view bytes,
                                                  const std::filesystem::path& like) {
  struct stat model {};
  const bool protectedLike = ::stat(like.c_str(), &model) == 0 && S_ISREG(model.st_mode);
  // Readable by the writer alone until it has the model's protection.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, protectedLike ? 0600 : 0666);
  if (fd < 0) return FileReplaceFailure{FileReplaceFailure::Step::Create, static_cast<uint32_t>(errno)};
  if (protectedLike && !TakeProtection(fd, model)) return Fail(FileReplaceFailure::Step::Create, errno, fd, temporary);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Fail(FileReplaceFailure::Step::Write, n < 0 ? errno : EIO, fd, temporary);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::fsync(fd) != 0) return Fail(FileReplaceFailure::Step::Write, errno, fd, temporary);
  if (::close(fd) != 0) return Fail(FileReplaceFailure::Step::Write, errno, -1, temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return Fail(FileReplaceFailure::Step::Replace, errno, -1, temporary);
  return std::nullopt;
}

}  // namespace platform
