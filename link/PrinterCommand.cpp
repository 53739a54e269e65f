#include "link/PrinterCommand.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/CodePage.h"
#include "Units/IniFile.h"
#include "link/CommandCodes.h"
#include "link/DriverError.h"
#include "link/untLogger.h"

namespace {

const char* const kNameKey = "Название";
const char* const kTimeoutKey = "Таймаут";
const char* const kParamsSection = "Параметры";
const char* const kUsageKey = "Использование";

TLogger& Log() {
  static TLogger logger("TPrinterCommands");
  return logger;
}

std::string SectionName(uint8_t code) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", unsigned(code));
  return buf;
}

// The commands of the register in the order the table lists them.
std::vector<uint8_t> CommandCodes() {
  std::vector<uint8_t> codes;
  const auto range = [&codes](int first, int last) {
    for (int c = first; c <= last; ++c) codes.push_back(static_cast<uint8_t>(c));
  };
  range(0x01, 0x03);
  range(0x0D, 0x1B);
  range(0x1E, 0x2F);
  range(0x40, 0x43);
  range(0x50, 0x51);
  range(0x60, 0x69);
  range(0x70, 0x7E);
  range(0x80, 0x8D);
  range(0x90, 0x9B);
  range(0x9E, 0xBC);
  range(0xC0, 0xC4);
  for (int c : {0xD0, 0xD1, 0xF0, 0xF1, 0xFC, 0xFD}) codes.push_back(static_cast<uint8_t>(c));
  return codes;
}

}  // namespace

// ---- TPrinterCommand ----------------------------------------------------------------------

TPrinterCommand::TPrinterCommand(TPrinterCommands* owner, uint8_t code)
    : owner_(owner),
      code_(code),
      name_(GetCommandName(code)),
      timeout_(TPrinterCommands::GetDefaultTimeout(code)),
      defaultTimeout_(TPrinterCommands::GetDefaultTimeout(code)) {}

void TPrinterCommand::SetTimeout(int32_t ms) {
  timeout_ = ms > TPrinterCommands::MaxTimeout ? TPrinterCommands::MaxTimeout : ms;
}

void TPrinterCommand::SetOwner(TPrinterCommands& owner) {
  auto& from = owner_->items_;
  for (auto it = from.begin(); it != from.end(); ++it) {
    if (it->get() == this) {
      std::unique_ptr<TPrinterCommand> self = std::move(*it);
      from.erase(it);
      owner_ = &owner;
      owner.items_.push_back(std::move(self));
      return;
    }
  }
}

// ---- TPrinterCommands ---------------------------------------------------------------------

TPrinterCommands::TPrinterCommands() {
  for (uint8_t code : CommandCodes()) Add(code);
}

TPrinterCommand& TPrinterCommands::Add(uint8_t code) {
  items_.push_back(std::unique_ptr<TPrinterCommand>(new TPrinterCommand(this, code)));
  return *items_.back();
}

void TPrinterCommands::Clear() { items_.clear(); }

TPrinterCommand& TPrinterCommands::Items(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TPrinterCommands::Items");
  return *items_[static_cast<size_t>(index)];
}

const TPrinterCommand& TPrinterCommands::Items(int index) const {
  return const_cast<TPrinterCommands*>(this)->Items(index);
}

TPrinterCommand* TPrinterCommands::ItemByCode(uint8_t code) {
  for (auto& c : items_)
    if (c->Code() == code) return c.get();
  return nullptr;
}

const TPrinterCommand* TPrinterCommands::ItemByCode(uint8_t code) const {
  return const_cast<TPrinterCommands*>(this)->ItemByCode(code);
}

void TPrinterCommands::SetAllTimeouts(int32_t ms) {
  for (auto& c : items_) c->SetTimeout(ms);
}

void TPrinterCommands::ResetTimeouts() {
  for (auto& c : items_) c->SetTimeout(c->DefaultTimeout());
}

int32_t TPrinterCommands::GetDefaultTimeout(int32_t code) {
  switch (code & 0xFF) {
    case CMD_RESET_SETTINGS: return 60000;
    case CMD_INIT_EKLZ_ARCHIVE: return 20000;
    case CMD_GET_EKLZ_JOURNAL:
    case CMD_GET_EKLZ_DOCUMENT:
    case CMD_GET_EKLZ_SESSION_TOTAL: return 40000;
    case CMD_GET_EKLZ_DEPARTMENT_REPORT_DATES:
    case CMD_GET_EKLZ_DEPARTMENT_REPORT_SESSIONS: return 150000;
    case CMD_GET_EKLZ_SESSION_REPORT_DATES:
    case CMD_GET_EKLZ_SESSION_REPORT_SESSIONS: return 100000;
    default: return 10000;
  }
}

bool TPrinterCommands::LoadFromFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return false;

  const std::string file = cp::PathText(path);
  TIniFile ini;
  try {
    ini.LoadFromFile(path);
  } catch (const std::exception& e) {
    // Keep the time-outs in use rather than fall back to defaults over a passing failure.
    Log().Error("Файл таймаутов не прочитан", &e);
    return false;
  }
  for (const auto& bad : ini.BadLines())
    Log().Error("Файл таймаутов \"" + file + "\" поврежден, строка " + std::to_string(bad.Number) +
                ": " + bad.Text);

  for (auto& c : items_) {
    const std::string section = SectionName(c->Code());
    const std::optional<int32_t> value = ini.ReadIntegerValue(section, kTimeoutKey);
    // Zero would mean no deadline for the first byte at all, a negative value a huge one.
    if (value && *value >= 1) {
      c->SetTimeout(*value);
      if (*value > MaxTimeout)
        Log().Error("Файл таймаутов \"" + file + "\": таймаут команды " + section + "h (" +
                    std::to_string(*value) + ") больше наибольшего, взят таймаут " +
                    std::to_string(MaxTimeout));
      continue;
    }
    c->SetTimeout(c->DefaultTimeout());
    if (ini.SectionExists(section))
      Log().Error("Файл таймаутов \"" + file + "\": неверный таймаут команды " + section + "h (\"" +
                  ini.ReadString(section, kTimeoutKey, "") + "\"), взят таймаут по умолчанию " +
                  std::to_string(c->DefaultTimeout()));
  }

  const std::optional<int32_t> usage = ini.ReadIntegerValue(kParamsSection, kUsageKey);
  Usage = usage.value_or(0);
  if (!usage && ini.ValueExists(kParamsSection, kUsageKey))
    Log().Error("Файл таймаутов \"" + file + "\": неверное значение \"" + std::string(kUsageKey) +
                "\": \"" + ini.ReadString(kParamsSection, kUsageKey, "") + "\"");
  return true;
}

void TPrinterCommands::SaveToFile(const std::filesystem::path& path) const {
  try {
    TIniFile ini;
    for (const auto& c : items_) {
      const std::string section = SectionName(c->Code());
      ini.WriteString(section, kNameKey, c->Name());
      ini.WriteInteger(section, kTimeoutKey, c->Timeout());
    }
    ini.WriteInteger(kParamsSection, kUsageKey, Usage);
    ini.SaveToFile(path);
  } catch (const EIniFileError& e) {
    RaiseError(E_UNKNOWN, e.what());
  }
}
