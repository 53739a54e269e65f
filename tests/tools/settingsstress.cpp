// The engine's registry parameters and logical devices from a process of its own, so that
// scripts can check what another process (wine reg, a second instance) sees of them.
//   settingsstress show                 loads (with devices) and prints every parameter and
//                                       the current device, one "Name=value" a line
//   settingsstress set NAME=VALUE...    loads, sets the parameters, saves (with devices)
//   settingsstress ld list              loads and prints "number name" per device, then
//                                       "active N"
//   settingsstress ld add NAME          loads, adds a device so named, saves; prints its number
//   settingsstress ld rename N NAME     loads, renames device N, saves
//   settingsstress ld delete N          loads, deletes device N, saves
//   settingsstress stress ID ROUNDS     ROUNDS times: load, check that what was loaded is one
//                                       whole save (of either process) or the defaults, write
//                                       a set of its own, save
// Texts are printed in Windows-1251. Exit code 0 on success, 1 on a failed check, 2 on misuse.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "engine/FiscalPrinter.h"
#include "link/untLogger.h"

namespace {

// Arguments reach a Windows program in its ANSI code page (1251 under the Russian locale);
// natively they are UTF-8.
std::string Arg(const char* text) {
#ifdef _WIN32
  return text;
#else
  return cp::Utf8ToCp1251(text);
#endif
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string B(bool v) { return v ? "1" : "0"; }

struct TAccess {
  std::function<std::string(TFiscalPrinter&)> get;
  std::function<void(TFiscalPrinter&, const std::string&)> set;
};

TAccess IntField(int32_t TFiscalPrinter::*f) {
  return {[f](TFiscalPrinter& e) { return std::to_string(e.*f); },
          [f](TFiscalPrinter& e, const std::string& v) { e.*f = std::stoi(v); }};
}
TAccess BoolField(bool TFiscalPrinter::*f) {
  return {[f](TFiscalPrinter& e) { return B(e.*f); },
          [f](TFiscalPrinter& e, const std::string& v) { e.*f = v == "1"; }};
}
TAccess TextField(std::string TFiscalPrinter::*f) {
  return {[f](TFiscalPrinter& e) { return e.*f; },
          [f](TFiscalPrinter& e, const std::string& v) { e.*f = v; }};
}

const std::map<std::string, TAccess>& Fields() {
  static const std::map<std::string, TAccess> fields = {
      {"LogOn",
       {[](TFiscalPrinter& e) { return B(e.GetLogOn()); },
        [](TFiscalPrinter& e, const std::string& v) { e.SetLogOn(v == "1"); }}},
      {"LogCommands",
       {[](TFiscalPrinter& e) { return B(e.GetLogCommands()); },
        [](TFiscalPrinter& e, const std::string& v) { e.SetLogCommands(v == "1"); }}},
      {"LogMethods",
       {[](TFiscalPrinter& e) { return B(e.GetLogMethods()); },
        [](TFiscalPrinter& e, const std::string& v) { e.SetLogMethods(v == "1"); }}},
      {"ComputerName",
       {[](TFiscalPrinter& e) { return e.ComputerName; },
        [](TFiscalPrinter& e, const std::string& v) { e.SetComputerName(v); }}},
      {"CurrentDevice",
       {[](TFiscalPrinter& e) { return std::to_string(e.GetLDIndex()); },
        [](TFiscalPrinter& e, const std::string& v) { e.SetLDIndex(std::stoi(v)); }}},
      {"CommandRetryCount",
       {[](TFiscalPrinter& e) { return std::to_string(e.CommandRetryCount); },
        [](TFiscalPrinter& e, const std::string& v) { e.SetCommandRetryCount(std::stoi(v)); }}},
      {"BaudRate", IntField(&TFiscalPrinter::BaudRate)},
      {"ComNumber", IntField(&TFiscalPrinter::ComNumber)},
      {"Timeout", IntField(&TFiscalPrinter::Timeout)},
      {"LockTimeout", IntField(&TFiscalPrinter::LockTimeout)},
      {"TCPPort", IntField(&TFiscalPrinter::TCPPort)},
      {"IPAddress", TextField(&TFiscalPrinter::IPAddress)},
      {"UseIPAddress", BoolField(&TFiscalPrinter::UseIPAddress)},
      {"ConnectionType", IntField(&TFiscalPrinter::ConnectionType)},
      {"EscapeIP", TextField(&TFiscalPrinter::EscapeIP)},
      {"EscapePort", IntField(&TFiscalPrinter::EscapePort)},
      {"EscapeTimeout", IntField(&TFiscalPrinter::EscapeTimeout)},
      {"CardPayType", IntField(&TFiscalPrinter::CardPayType)},
      {"CardPayEnabled", BoolField(&TFiscalPrinter::CardPayEnabled)},
      {"SaleError", BoolField(&TFiscalPrinter::SaleError)},
      {"MobilePayEnabled", BoolField(&TFiscalPrinter::MobilePayEnabled)},
      {"PayDepartment", IntField(&TFiscalPrinter::PayDepartment)},
      {"ParamsPageIndex", IntField(&TFiscalPrinter::ParamsPageIndex)},
      {"RealPayDepartment", IntField(&TFiscalPrinter::RealPayDepartment)},
      {"WaitForPrintingDelay", IntField(&TFiscalPrinter::WaitForPrintingDelay)},
      {"BufferingType", IntField(&TFiscalPrinter::BufferingType)},
  };
  return fields;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "settingsstress: %s\n", what.c_str());
  return 1;
}

bool Load(TFiscalPrinter& e) {
  if (e.LoadParams(true) == 0) return true;
  Fail("LoadParams: " + std::to_string(e.ResultCode) + " " + e.ResultCodeDescription);
  return false;
}

bool Save(TFiscalPrinter& e) {
  if (e.SaveParams(true) == 0) return true;
  Fail("SaveParams: " + std::to_string(e.ResultCode) + " " + e.ResultCodeDescription);
  return false;
}

int Show() {
  TFiscalPrinter e;
  if (!Load(e)) return 1;
  for (const auto& [name, access] : Fields()) Print(name + "=" + access.get(e));
  Print("LDCount=" + std::to_string(e.GetLDCount()));
  Print("LDNumber=" + std::to_string(e.GetLDNumber()));
  Print("LDName=" + e.GetLDName());
  Print("ActiveLDNumber=" + std::to_string(e.GetLogicDevices().ActiveLDNumber));
  return 0;
}

int Set(int argc, char** argv) {
  TFiscalPrinter e;
  if (!Load(e)) return 1;
  for (int i = 0; i < argc; ++i) {
    const std::string item = Arg(argv[i]);
    const size_t eq = item.find('=');
    const auto field = Fields().find(item.substr(0, eq));
    if (eq == std::string::npos || field == Fields().end())
      return Fail("unknown setting " + item) + 1;
    field->second.set(e, item.substr(eq + 1));
  }
  return Save(e) ? 0 : 1;
}

int LogicalDevices(int argc, char** argv) {
  if (argc < 1) return 2;
  const std::string op = argv[0];
  TFiscalPrinter e;
  if (!Load(e)) return 1;
  auto check = [&](int32_t r, const char* what) {
    if (r == 0) return true;
    Fail(std::string(what) + ": " + std::to_string(r) + " " + e.ResultCodeDescription);
    return false;
  };
  if (op == "list" && argc == 1) {
    TLogicDevices& list = e.GetLogicDevices();
    for (int i = 0; i < list.Count(); ++i)
      Print(std::to_string(list.Items(i).Number) + " " + list.Items(i).Name);
    Print("active " + std::to_string(list.ActiveLDNumber));
    return 0;
  }
  if (op == "add" && argc == 2) {
    e.SetLDName(Arg(argv[1]));
    if (!check(e.AddLD(), "AddLD")) return 1;
    Print(std::to_string(e.GetLDNumber()));
  } else if (op == "rename" && argc == 3) {
    e.SetLDNumber(std::atoi(argv[1]));
    if (!check(e.GetParamLD(), "GetParamLD")) return 1;
    e.SetLDName(Arg(argv[2]));
    if (!check(e.SetParamLD(), "SetParamLD")) return 1;
  } else if (op == "delete" && argc == 2) {
    e.SetLDNumber(std::atoi(argv[1]));
    if (!check(e.DeleteLD(), "DeleteLD")) return 1;
  } else {
    return 2;
  }
  return Save(e) ? 0 : 1;
}

// One save of the stress run: every value and the first device's name follow from k.
void WriteSet(TFiscalPrinter& e, int32_t k) {
  e.Timeout = k;
  e.TCPPort = k % 60000 + 1;
  e.IPAddress = "ip" + std::to_string(k);
  e.SetComputerName("ПК-" + std::to_string(k));
  e.WaitForPrintingDelay = k;
  e.PayDepartment = k % 256;
  e.EscapeIP = "e" + std::to_string(k);
  TLogicDevices& list = e.GetLogicDevices();
  list.LDNumber = list.Items(0).Number;
  list.GetParamLD();
  list.LDName = "Касса " + std::to_string(k);
  list.SetParamLD();
  // Every other save carries a second device, so that subkeys come and go.
  if (list.Count() == 1) {
    list.LDName = "Вторая " + std::to_string(k);
    list.AddLD();
  } else {
    // Through the engine: deleting a device removes its subkey at once, and only the engine
    // does that under the registry lock, where no other process is halfway through a load.
    e.SetLDNumber(list.Items(list.Count() - 1).Number);
    e.DeleteLD();
  }
}

std::string CheckSet(TFiscalPrinter& e) {
  TLogicDevices& list = e.GetLogicDevices();
  const int32_t k = e.Timeout;
  if (k == 100) {
    // Nothing saved yet.
    if (e.TCPPort != 211 || e.IPAddress != "127.0.0.1" || list.Count() != 1 ||
        list.Items(0).Name != "Устройство №1")
      return "defaults mixed with saved values";
    return "";
  }
  const std::string n = std::to_string(k);
  if (e.TCPPort != k % 60000 + 1)
    return "TCPPort " + std::to_string(e.TCPPort) + " with Timeout " + n;
  if (e.IPAddress != "ip" + n) return "IPAddress " + e.IPAddress + " with Timeout " + n;
  if (e.ComputerName != "ПК-" + n) return "ComputerName " + e.ComputerName + " with Timeout " + n;
  if (e.WaitForPrintingDelay != k) return "WaitForPrintingDelay with Timeout " + n;
  if (e.PayDepartment != k % 256) return "PayDepartment with Timeout " + n;
  if (e.EscapeIP != "e" + n) return "EscapeIP " + e.EscapeIP + " with Timeout " + n;
  if (list.Count() < 1 || list.Count() > 2) return "LDCount " + std::to_string(list.Count());
  if (list.Items(0).Name != "Касса " + n)
    return "device name " + list.Items(0).Name + " with Timeout " + n;
  if (list.Count() == 2 && list.Items(1).Name != "Вторая " + n)
    return "second device " + list.Items(1).Name + " with Timeout " + n;
  return "";
}

int Stress(int32_t id, int rounds) {
  TFiscalPrinter e;
  for (int r = 0; r < rounds; ++r) {
    if (!Load(e)) return 1;
    const std::string problem = CheckSet(e);
    if (!problem.empty()) return Fail("round " + std::to_string(r) + ": " + problem);
    WriteSet(e, id * 100000 + r + 1);
    if (!Save(e)) return 1;
  }
  Print("ok " + std::to_string(rounds));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "show" && argc == 2) return Show();
    if (cmd == "set" && argc > 2) return Set(argc - 2, argv + 2);
    if (cmd == "ld" && argc > 2) {
      const int r = LogicalDevices(argc - 2, argv + 2);
      if (r != 2) return r;
    }
    if (cmd == "stress" && argc == 4) return Stress(std::atoi(argv[2]), std::atoi(argv[3]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "settingsstress: %s\n", e.what());
    return 1;
  }
  std::fprintf(
      stderr,
      "usage: settingsstress show | set NAME=VALUE... | ld list|add NAME|rename N NAME|delete N\n"
      "       settingsstress stress ID ROUNDS\n");
  return 2;
}
