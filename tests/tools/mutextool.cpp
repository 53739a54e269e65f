// Takes a named mutex from a process of its own, so that scripts can check that it keeps
// other processes out.
//   mutextool hold NAME READY RELEASE  takes it, creates the file READY, holds it until the
//                                      file RELEASE appears (at most two minutes), releases
//   mutextool try NAME MS              waits at most MS ms and prints Signaled, Timeout,
//                                      Abandoned or Failed (releasing what it got)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/Platform.h"

namespace {

const char* Name(platform::WaitResult r) {
  switch (r) {
    case platform::WaitResult::Signaled: return "Signaled";
    case platform::WaitResult::Timeout: return "Timeout";
    case platform::WaitResult::Abandoned: return "Abandoned";
    default: return "Failed";
  }
}

int Hold(const std::string& name, const std::filesystem::path& ready, const std::filesystem::path& release) {
  auto m = platform::CreateNamedMutex(name);
  platform::WaitResult r = m->Wait(30000);
  if (r != platform::WaitResult::Signaled && r != platform::WaitResult::Abandoned) {
    std::fprintf(stderr, "mutextool: cannot take %s: %s\n", name.c_str(), Name(r));
    return 3;
  }
  std::ofstream(ready) << platform::CurrentProcessId() << "\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(release)) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "mutextool: never told to release\n");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  m->Release();
  return 0;
}

int Try(const std::string& name, uint32_t ms) {
  auto m = platform::CreateNamedMutex(name);
  platform::WaitResult r = m->Wait(ms);
  std::printf("%s\n", Name(r));
  if (r == platform::WaitResult::Signaled || r == platform::WaitResult::Abandoned) m->Release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "hold" && argc == 5) return Hold(argv[2], argv[3], argv[4]);
  if (cmd == "try" && argc == 4) return Try(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  std::fprintf(stderr, "usage: mutextool hold NAME READY RELEASE | mutextool try NAME MS\n");
  return 2;
}
