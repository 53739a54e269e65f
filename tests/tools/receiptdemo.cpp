// A whole receipt through the driver: two sales, a discount, the subtotal, a cash payment with
// change and an X report, each with its result code, then the paper tape of the register.
//
//   receiptdemo              the fake register on a pty of this process, reached as COM1
//                            through the serial driver (native builds)
//   receiptdemo --com N      a register (or the fake register of fakereg) on COMn; the tape
//                            stays with the register
//
// Exit code: 0 when every step succeeded, 1 otherwise, 2 for bad arguments.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "engine/FiscalPrinter.h"

#ifndef _WIN32
#include <unistd.h>

#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterLink.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeTransports.h"
#endif

namespace {

std::string Utf8(const std::string& text1251) { return cp::Cp1251ToUtf8(text1251); }

std::string Money(TMoney value) {
  const TMoney magnitude = value < 0 ? -value : value;
  char text[48];
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%02" PRId64, value < 0 ? "-" : "",
                magnitude / MoneyScale, (magnitude % MoneyScale) / 100);
  return text;
}

struct Step {
  const char* title;  // 1251, like every text of the driver
  std::function<int32_t(TFiscalPrinter&)> run;
  // What the answer brought, shown after a successful step.
  std::function<std::string(const TFiscalPrinter&)> detail = nullptr;
};

int RunReceipt(TFiscalPrinter& engine) {
  const auto sale = [](double quantity, TMoney price, int tax, const char* text) {
    return [=](TFiscalPrinter& p) {
      p.Quantity = quantity;
      p.Price = price;
      p.Department = 1;
      p.Tax1 = tax;
      p.Tax2 = p.Tax3 = p.Tax4 = 0;
      p.StringForPrinting = text;
      return p.Sale();
    };
  };
  const std::vector<Step> steps = {
      {"Продажа: Хлеб, 1 x 45.50", sale(1, 455000, 1, "Хлеб Бородинский")},
      {"Продажа: Молоко, 2 x 89.90", sale(2, 899000, 2, "Молоко 3.2%")},
      {"Скидка 10.00",
       [](TFiscalPrinter& p) {
         p.Summ1 = 10 * MoneyScale;
         p.Tax1 = p.Tax2 = p.Tax3 = p.Tax4 = 0;
         p.StringForPrinting = "Скидка по карте";
         return p.Discount();
       }},
      {"Подытог", [](TFiscalPrinter& p) { return p.CheckSubTotal(); },
       [](const TFiscalPrinter& p) { return "подытог " + Money(p.Summ1); }},
      {"Закрытие чека: наличными 300.00",
       [](TFiscalPrinter& p) {
         p.Summ1 = 300 * MoneyScale;
         p.Summ2 = p.Summ3 = p.Summ4 = 0;
         p.DiscountOnCheck = 0;
         p.StringForPrinting.clear();
         return p.CloseCheck();
       },
       [](const TFiscalPrinter& p) { return "сдача " + Money(p.Change); }},
      {"X-отчет", [](TFiscalPrinter& p) { return p.PrintReportWithoutCleaning(); }},
  };
  int failures = 0;
  for (const Step& step : steps) {
    const int32_t result = step.run(engine);
    std::cout << Utf8(step.title) << ": " << result << " " << Utf8(engine.ResultCodeDescription);
    if (result == 0 && step.detail) std::cout << " (" << Utf8(step.detail(engine)) << ")";
    std::cout << std::endl;
    if (result != 0) ++failures;
  }
  return failures;
}

void UsePort(TFiscalPrinter& engine, int com) {
  engine.ComNumber = com;
  engine.BaudRate = 6;  // 115200 bit/s
  engine.Timeout = 100;
}

int Usage() {
  std::fprintf(stderr, "usage: receiptdemo [--com N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int com = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--com") == 0 && i + 1 < argc)
      com = std::atoi(argv[++i]);
    else
      return Usage();
  }

  if (com > 0) {
    TFiscalPrinter engine;
    UsePort(engine, com);
    const int failures = RunReceipt(engine);
    engine.Disconnect();
    return failures == 0 ? 0 : 1;
  }

#ifdef _WIN32
  std::fprintf(stderr, "receiptdemo: give the COM port of a register (--com N)\n");
  return 2;
#else
  namespace fs = std::filesystem;
  try {
    fakereg::FakeRegister reg;
    fakereg::FakeRegisterLink link(reg);
    fakereg::PtyTransport pty(link);
    const fs::path dir = fs::temp_directory_path() / ("tamok-demo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    pty.Start(true);
    pty.MakeLink((dir / "com1").string());
    ::setenv("TAMOK_DOSDEVICES", dir.c_str(), 1);
    std::cout << Utf8("ККМ (имитатор): ") << pty.SlavePath() << Utf8(" как COM1") << std::endl;

    int failures = 0;
    {
      TFiscalPrinter engine;
      UsePort(engine, 1);
      failures = RunReceipt(engine);
      engine.Disconnect();
    }

    std::vector<std::string> tape;
    {
      std::lock_guard lock(link.Mutex());
      tape = fakereg::Receipts(reg).Tape;
    }
    pty.Stop();
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::cout << Utf8("\n---------- лента ККМ ----------\n");
    for (const std::string& line : tape) std::cout << Utf8(line) << "\n";
    std::cout << "-------------------------------" << std::endl;
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "receiptdemo: %s\n", Utf8(e.what()).c_str());
    return 1;
  }
#endif
}
