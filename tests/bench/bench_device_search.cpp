// A whole device search over four serial ports: one register that answers only at 9600 bit/s
// and three ports where nothing answers, each on a pty of its own. The figure is the time of
// the search against the time the protocol must spend on those ports and speeds anyway:
// every unanswered speed costs CommandRetryCount x MaxEnqAttempts x Timeout (the device-type
// command's unanswered ENQs), and the register's own exchanges cost their bytes on the wire
// at 9600 bit/s (ten bits a byte). Target: at most 1.1 times that sum.
//
//   bench_device_search [--runs N]
//
// Native only: the ports are ptys of this machine (the search itself is the one the dialog
// runs, over the engine the driver object wraps).
#ifdef _WIN32
#include <cstdio>
int main() {
  std::puts("bench_device_search: runs natively (the ports are ptys)");
  return 0;
}
#else
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "engine/FiscalPrinter.h"
#include "fakes/FakeControl.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeTransports.h"
#include "ui/DeviceSearch.h"

namespace {

constexpr int kPorts = 4;
constexpr int kRegisterPort = 2;
constexpr int kRegisterBps = 9600;
constexpr int kRegisterSpeedIndex = 2;

std::wstring Wide(const std::string& cp1251) {
  const std::u16string u = cp::Cp1251ToUtf16(cp1251);
  return std::wstring(u.begin(), u.end());
}

// The search's private driver natively: the engine itself.
class EngineSearchDriver : public ui::TSearchDriver {
 public:
  explicit EngineSearchDriver(TFiscalPrinter& e) : e_(e) {}
  int32_t ServerConnect() override { return e_.ServerConnect(); }
  std::wstring GetPortNames() override {
    std::wstring names;
    for (int i = 1; i <= kPorts; ++i) names += L"COM" + std::to_wstring(i) + L"\r\n";
    return names;
  }
  void SetComNumber(int32_t value) override { e_.ComNumber = value; }
  void SetBaudRate(int32_t value) override { e_.BaudRate = value; }
  int32_t LockPort() override { return e_.LockPort(); }
  int32_t UnlockPort() override { return e_.UnlockPort(); }
  int32_t Disconnect() override { return e_.Disconnect(); }
  int32_t Connect() override { return e_.Connect(); }
  std::wstring UDescription() override { return Wide(e_.UDescription); }
  std::wstring ResultCodeDescription() override { return Wide(e_.ResultCodeDescription); }

 private:
  TFiscalPrinter& e_;
};

struct Line {
  fakereg::FakeRegister reg;
  fakereg::FakeRegisterLink link{reg};
  fakereg::PtyTransport pty{link};
};

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));

  const auto dir = std::filesystem::temp_directory_path() / ("tamok-bench-search-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::unique_ptr<Line>> lines;
  for (int port = 1; port <= kPorts; ++port) {
    auto l = std::make_unique<Line>();
    if (port == kRegisterPort) l->link.SetBaudRate(kRegisterBps);
    else fakereg::RunControl(l->link, "silence");
    l->pty.Start(false);
    l->pty.MakeLink((dir / ("com" + std::to_string(port))).string());
    lines.push_back(std::move(l));
  }
  ::setenv("TAMOK_DOSDEVICES", dir.c_str(), 1);

  int rc = 0;
  double worst = 0;
  for (int run = 0; run < runs; ++run) {
    TFiscalPrinter engine;
    EngineSearchDriver driver(engine);
    std::atomic<bool> stop{false};
    std::vector<uint32_t> words(kPorts + 1, 0);
    lines[kRegisterPort - 1]->link.ClearTranscript();
    const auto start = std::chrono::steady_clock::now();
    ui::RunDeviceSearch(driver, stop, [&](const ui::TSearchChange& c) {
      if (c.Kind == ui::TSearchChange::Word) words[size_t(c.Item) + 1] = c.Value;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // What the protocol must spend: the unanswered speeds' time-outs, and the register's bytes.
    const int unanswered = (kPorts - 1) * ui::kSearchSpeedCount + kRegisterSpeedIndex;
    const double perSpeed = engine.CommandRetryCount * 3 * engine.Timeout / 1000.0;
    // Every byte on the register's line in both directions (the few ENQs sent at the wrong
    // speeds are counted too: a few milliseconds).
    size_t bytes = 0;
    for (const auto& t : lines[kRegisterPort - 1]->link.Transcript()) bytes += t.bytes.size();
    const double wire = double(bytes) * 10 / kRegisterBps;
    const double prescribed = unanswered * perSpeed + wire;
    const double ratio = seconds / prescribed;
    worst = std::max(worst, ratio);
    const bool found = words[kRegisterPort] == ui::MakeSearchWord(kRegisterPort, kRegisterSpeedIndex, true);
    std::printf("run %d: search %.3f s, time-outs %d x %.3f s + wire %.3f s = %.3f s, ratio %.3f%s\n", run + 1,
                seconds, unanswered, perSpeed, wire, prescribed, ratio, found ? "" : " (register NOT found)");
    if (!found) rc = 1;
  }
  std::printf("worst ratio %.3f (target at most 1.10)\n", worst);
  lines.clear();
  std::filesystem::remove_all(dir);
  return rc;
}
#endif
