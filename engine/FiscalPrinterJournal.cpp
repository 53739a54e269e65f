// The journal and cash-monitoring link front end of the engine: the hooks the command path
// calls around every command, and the members behind the Journal*, CashControl* and cc*
// properties of the automation object.
#include "engine/FiscalPrinter.h"
#include "engine/PrinterJournal.h"
#include "link/DriverError.h"
#include "link/untLogger.h"

namespace {

class TJournalHook : public TCommandHook {
 public:
  explicit TJournalHook(TFiscalPrinter& engine) : engine_(engine) {}
  void BeforeCommand(uint8_t code) override { engine_.JournalCommandStarting(code); }
  void AfterCommand(uint8_t code) override { engine_.JournalCommandDone(code); }

 private:
  TFiscalPrinter& engine_;
};

class TCashControlHook : public TCommandHook {
 public:
  explicit TCashControlHook(TFiscalPrinter& engine) : engine_(engine) {}
  void BeforeCommand(uint8_t code) override {
    if (TCashLink* link = engine_.GetCashControl()) link->BeforeCommand(code);
  }
  void AfterCommand(uint8_t code) override {
    if (TCashLink* link = engine_.GetCashControl()) link->AfterCommand(code);
  }

 private:
  TFiscalPrinter& engine_;
};

// The codes the journal records after they ran, and the one it prepares before.
bool IsRecordedCode(uint8_t code) {
  return code == CMD_PRINT_STRING || code == CMD_PRINT_STRING_WITH_FONT || code == CMD_SALE ||
         code == CMD_CLOSE_CHECK || code == CMD_CANCEL_CHECK;
}

}  // namespace

void TFiscalPrinter::TPrinterJournalDeleter::operator()(TPrinterJournal* journal) const {
  delete journal;
}

void TFiscalPrinter::InstallCommandHooks() {
  SetJournalHook(std::make_unique<TJournalHook>(*this));
  SetCashControlHook(std::make_unique<TCashControlHook>(*this));
}

// ---- Journal ------------------------------------------------------------------------------

TPrinterJournal& TFiscalPrinter::JournalRows() {
  if (!FJournal) FJournal.reset(new TPrinterJournal(*this));
  return *FJournal;
}

TPrinterJournal& TFiscalPrinter::GetJournal() {
  TPrinterJournal& current = JournalRows();
  if (FJournalBound) return current;
  // GetModel raises the device-type command's failure; the journal stays unbound then and
  // the next need tries again.
  std::unique_ptr<TPrinterJournal> selected = TPrinterJournal::SelectClass(GetModel(), *this);
  selected->TakeStateFrom(current);
  FJournal.reset(selected.release());
  FJournalBound = true;
  return *FJournal;
}

void TFiscalPrinter::JournalCommandStarting(uint8_t code) {
  // The subtotal does not depend on the layout: no device-type query here.
  if (code == CMD_CLOSE_CHECK) JournalRows().CommandStarting(code);
}

void TFiscalPrinter::JournalCommandDone(uint8_t code) {
  // A failed command records nothing, so it needs no layout either.
  if (ResultCode != 0 || !IsRecordedCode(code)) return;
  GetJournal().CommandDone(code);
}

int32_t TFiscalPrinter::GetJournalRowCount() { return int32_t(JournalRows().Rows.size()); }

std::string TFiscalPrinter::GetJournalText() {
  const std::vector<std::string>& rows = JournalRows().Rows;
  size_t size = 0;
  for (const std::string& row : rows) size += row.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& row : rows) {
    text += row;
    text += "\r\n";
  }
  return text;
}

int32_t TFiscalPrinter::JournalClear() {
  JournalRows().Rows.clear();
  return ClearResult();
}

int32_t TFiscalPrinter::JournalGetRow() {
  const std::vector<std::string>& rows = JournalRows().Rows;
  if (JournalRowNumber < 1 || size_t(JournalRowNumber) > rows.size())
    return InvalidPropertyValue("JournalRowNumber");
  JournalRow = rows[size_t(JournalRowNumber) - 1];
  return ClearResult();
}

int32_t TFiscalPrinter::JournalInit() {
  return Checked([&] {
    GetJournal().InitJournal();
    return ClearResult();
  });
}

// ---- Cash-monitoring link -----------------------------------------------------------------

void TFiscalPrinter::SetCashLinkFactory(TCashLinkFactory factory) {
  FCashLinkFactory = std::move(factory);
}

TCashLink* TFiscalPrinter::GetCashControl() {
  if (!FCashLink && !FCashLinkTried) {
    if (FCashLinkFactory) {
      // A link that cannot be made must not keep the register's commands from going out:
      // the failure is logged and the next use tries again.
      try {
        FCashLink = FCashLinkFactory(*this);
        FCashLinkTried = true;
      } catch (const std::exception& e) {
        GetLogger().Error("Ошибка", &e);
      } catch (...) {
      }
    }
  }
  return FCashLink.get();
}

void TFiscalPrinter::SetCashControl(std::unique_ptr<TCashLink> link) {
  FCashLink = std::move(link);
  FCashLinkTried = true;
}

bool TFiscalPrinter::GetCashControlEnabled() {
  TCashLink* link = GetCashControl();
  return link ? link->GetEnabled() : false;
}

void TFiscalPrinter::SetCashControlEnabled(bool value) {
  if (TCashLink* link = GetCashControl()) link->SetEnabled(value);
}

std::string TFiscalPrinter::GetCashControlPort() {
  TCashLink* link = GetCashControl();
  return link ? link->GetPort() : std::string();
}

void TFiscalPrinter::SetCashControlPort(const std::string& value) {
  if (TCashLink* link = GetCashControl()) link->SetPort(value);
}

std::string TFiscalPrinter::GetCashControlHost() {
  TCashLink* link = GetCashControl();
  return link ? link->GetHost() : std::string();
}

void TFiscalPrinter::SetCashControlHost(const std::string& value) {
  if (TCashLink* link = GetCashControl()) link->SetHost(value);
}

bool TFiscalPrinter::GetCashControlUseTCP() {
  TCashLink* link = GetCashControl();
  return link ? link->GetUseTCP() : false;
}

void TFiscalPrinter::SetCashControlUseTCP(bool value) {
  if (TCashLink* link = GetCashControl()) link->SetUseTCP(value);
}

int32_t TFiscalPrinter::CashControlOpen() {
  return Checked([&] {
    TCashLink* link = GetCashControl();
    if (!link) return NotSupported();
    link->Open();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::CashControlClose() {
  return Checked([&] {
    TCashLink* link = GetCashControl();
    if (!link) return NotSupported();
    link->Close();
    return ClearResult();
  });
}

int32_t TFiscalPrinter::GetccProtocol() {
  TCashLink* link = GetCashControl();
  return link ? link->GetProtocol() : 0;
}

void TFiscalPrinter::SetccProtocol(int32_t value) {
  if (TCashLink* link = GetCashControl()) link->SetProtocol(value);
}

int32_t TFiscalPrinter::GetccHeaderLineCount() {
  TCashLink* link = GetCashControl();
  return link ? link->GetHeaderLineCount() : 0;
}

void TFiscalPrinter::SetccHeaderLineCount(int32_t value) {
  if (TCashLink* link = GetCashControl()) link->SetHeaderLineCount(value);
}

bool TFiscalPrinter::GetccUseTextAsWareName() {
  TCashLink* link = GetCashControl();
  return link ? link->GetUseTextAsWareName() : false;
}

void TFiscalPrinter::SetccUseTextAsWareName(bool value) {
  if (TCashLink* link = GetCashControl()) link->SetUseTextAsWareName(value);
}

int32_t TFiscalPrinter::GetccWareNameLineNumber() {
  TCashLink* link = GetCashControl();
  return link ? link->GetWareNameLineNumber() : 0;
}

void TFiscalPrinter::SetccWareNameLineNumber(int32_t value) {
  if (TCashLink* link = GetCashControl()) link->SetWareNameLineNumber(value);
}
