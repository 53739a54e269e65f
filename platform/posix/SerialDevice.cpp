// The serial device over termios. The rules of the Windows communications time-outs are
// reproduced with poll, so the frame protocol meets the same port on both systems.
#include "platform/SerialDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/Platform.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string DevicePath(int32_t number) {
  if (const char* dir = std::getenv("TAMOK_DOSDEVICES"); dir && *dir)
    return std::string(dir) + "/com" + std::to_string(number);
  return "/dev/ttyS" + std::to_string(number - 1);
}

bool SpeedOf(int32_t bps, speed_t& speed) {
  static const struct {
    int32_t bps;
    speed_t speed;
  } kSpeeds[] = {
      {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
      {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
      {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const auto& s : kSpeeds) {
    if (s.bps == bps) {
      speed = s.speed;
      return true;
    }
  }
  return false;
}

// Waits until the descriptor is ready or the deadline passes; false on time-out. Errors and a
// hung-up line leave errno set and give -1.
int WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= deadline) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    timespec ts{static_cast<time_t>(left.count() / 1000000000),
                static_cast<long>(left.count() % 1000000000)};
    pollfd p{fd, events, 0};
    const int rc = ppoll(&p, 1, &ts, nullptr);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (rc == 0) continue;  // the loop head decides whether the time is up
    if (p.revents & events) return 1;
    if (p.revents & POLLNVAL) errno = EBADF;
    else errno = EIO;  // hung up or failed
    return -1;
  }
}

// termios keeps no error mask to read: a raw line hands framing and parity errors on as
// bytes, which the frame check then rejects.
SerialError Failure(int code) {
  return SerialError(SerialError::Kind::Failed, static_cast<uint32_t>(code),
                     SystemErrorMessage(static_cast<uint32_t>(code)));
}

class PosixSerialDevice : public SerialDevice {
 public:
  ~PosixSerialDevice() override { Close(); }

  bool IsOpen() const override { return fd_ >= 0; }
  intptr_t Handle() const override { return fd_; }

  void Open(int32_t number, int32_t bitsPerSecond) override {
    if (IsOpen()) return;
    const std::string path = DevicePath(number);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      throw SerialError(e == EBUSY || e == EACCES ? SerialError::Kind::Busy
                                                  : SerialError::Kind::NotAvailable,
                        static_cast<uint32_t>(e), path);
    }
    if (!isatty(fd)) {
      ::close(fd);
      throw SerialError(SerialError::Kind::NotAvailable, ENOTTY, path);
    }
    // TIOCEXCL keeps other programs out, but not a privileged one; the advisory lock also
    // stops a second copy of the driver running as root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      throw SerialError(e == EWOULDBLOCK ? SerialError::Kind::Busy
                                         : SerialError::Kind::NotAvailable,
                        static_cast<uint32_t>(e), path);
    }
    ::ioctl(fd, TIOCEXCL);
    fd_ = fd;

    termios tio{};
    speed_t speed = B0;
    if (::tcgetattr(fd, &tio) != 0) {
      const int e = errno;
      Close();
      throw Failure(e);
    }
    if (!SpeedOf(bitsPerSecond, speed)) {
      Close();
      throw Failure(EINVAL);
    }
    // Raw 8N1, no flow control, no modem lines: the register speaks bytes, not lines.
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
      const int e = errno;
      Close();
      throw Failure(e);
    }
  }

  void Close() override {
    if (!IsOpen()) return;
    ::close(fd_);
    fd_ = -1;
  }

  void Purge() override {
    // Only the input: a write here ends when the kernel has the bytes, not when they have
    // left the line as on Windows, so flushing the output queue would throw away the
    // acknowledgement just written (on a pty it does, at once). Nothing this port writes is
    // ever unwanted.
    if (IsOpen()) ::tcflush(fd_, TCIFLUSH);
  }

  void SetTimeouts(const SerialTimeouts&) override {}

  bool Read(size_t count, std::string& data, const SerialTimeouts& timeouts) override {
    data.clear();
    if (count == 0) return true;
    if (!IsOpen()) throw Failure(EBADF);
    const auto start = Clock::now();
    const auto total = start + std::chrono::milliseconds(timeouts.ReadTotalMs);
    const auto interval = std::chrono::milliseconds(timeouts.ReadGapMs);
    Clock::time_point last{};
    char buffer[512];
    while (data.size() < count) {
      const size_t want = std::min(sizeof buffer, count - data.size());
      const ssize_t n = ::read(fd_, buffer, want);
      if (n > 0) {
        data.append(buffer, static_cast<size_t>(n));
        last = Clock::now();
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) throw Failure(errno);
      // As on Windows, the gap between bytes counts from the first byte of this read on.
      auto deadline = total;
      if (!data.empty() && interval.count() > 0 && last + interval < deadline)
        deadline = last + interval;
      const int rc = WaitFor(fd_, POLLIN, deadline);
      if (rc < 0) throw Failure(errno);
      if (rc == 0) return false;
    }
    return true;
  }

  void ReadAll(size_t count, std::string& data, const SerialTimeouts& timeouts) override {
    if (!Read(count, data, timeouts)) throw Failure(ETIMEDOUT);
  }

  void Write(std::string_view data, const SerialTimeouts& timeouts) override {
    if (data.empty()) return;
    if (!IsOpen()) throw Failure(EBADF);
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(timeouts.WriteMsPerByte) *
                                                 static_cast<int64_t>(data.size()));
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) throw Failure(errno);
      const int rc = WaitFor(fd_, POLLOUT, deadline);
      if (rc < 0) throw Failure(errno);
      if (rc == 0) throw Failure(ETIMEDOUT);
    }
  }

  SerialLineErrors TakeLineErrors() override { return {}; }

 private:
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<SerialDevice> CreateSerialDevice() { return std::make_unique<PosixSerialDevice>(); }

}  // namespace platform
