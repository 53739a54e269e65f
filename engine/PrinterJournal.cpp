// The document journal: what each recorded command adds to the text copy of the receipts.
#include "engine/PrinterJournal.h"

#include <atomic>
#include <cstdio>

#include "engine/FiscalPrinter.h"
#include "link/DriverError.h"
#include "link/untLogger.h"
#include "link/untUtil.h"
#include "platform/Text.h"

namespace {

// The operation register of the first sale receipt number; the others follow by type.
constexpr int kReceiptCountRegister = 148;

// One separator for the whole process, shared by all journals; atomic, so it can be set while
// another thread formats an amount.
std::atomic<char> gDecimalSeparator{'.'};

// The format must take exactly one long long, because narrower arguments are widened by the
// parameter before they reach snprintf. A result of 32 characters or more would be cut to fit the
// buffer.
std::string Digits(const char* format, long long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// A text already as wide as asked comes back whole. That test also catches a zero or negative
// width, which callers can produce by subtraction and which would otherwise turn into a huge
// unsigned count.
std::string PadLeft(const std::string& text, int width) {
  if (width <= int(text.size())) return text;
  return std::string(size_t(width) - text.size(), ' ') + text;
}

std::string PadRight(const std::string& text, int width) {
  if (width <= int(text.size())) return text;
  return text + std::string(size_t(width) - text.size(), ' ');
}

// Day, month and two-digit year, so 2009 ends as "09". The text is 8 characters long, which the
// 36-column header counts on.
std::string DateText(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d", day % 100, month % 100, year % 100);
  return buf;
}

std::string TimeText(TDateTime value) {
  int hour = 0, minute = 0, second = 0, msec = 0;
  DecodeTime(value, hour, minute, second, msec);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d", hour % 100, minute % 100);
  return buf;
}

}  // namespace

// ---- Common ground ------------------------------------------------------------------------

TPrinterJournal::TPrinterJournal(TFiscalPrinter& owner) : Owner(owner) {}

std::unique_ptr<TPrinterJournal> TPrinterJournal::SelectClass(int32_t model,
                                                              TFiscalPrinter& owner) {
  switch (model) {
    case 0: return std::make_unique<TPrinterJournalLunda>(owner);
    case 7:
    case 14: return std::make_unique<TPrinterJournalPelta>(owner);
    default: return std::make_unique<TPrinterJournal>(owner);
  }
}

// The string lists are moved out, so the other journal should not be used for recording
// afterwards. ReceiptStarted and Subtotal come along too: a receipt already begun goes on without
// a second header. Header and trailer lines are taken as they were read, not read again for the
// new layout.
void TPrinterJournal::TakeStateFrom(TPrinterJournal& other) {
  HeaderLines = std::move(other.HeaderLines);
  TrailerLines = std::move(other.TrailerLines);
  Rows = std::move(other.Rows);
  ReceiptStarted = other.ReceiptStarted;
  EKLZNumber = std::move(other.EKLZNumber);
  SavedPassword = other.SavedPassword;
  Subtotal = other.Subtotal;
  Taxes = std::move(other.Taxes);
  Operators = std::move(other.Operators);
  PayNames = std::move(other.PayNames);
  QuantityLineAlways = other.QuantityLineAlways;
}

char TPrinterJournal::DecimalSeparator() { return gDecimalSeparator.load(); }

void TPrinterJournal::SetDecimalSeparator(char separator) { gDecimalSeparator.store(separator); }

// Works on whole units, with no floating point. With two decimals, 5 gives whole part 0 and
// fraction "5", padded to "0.05"; -1234 gives "-12.34". With decimals 0 there is no separator.
std::string TPrinterJournal::FormatFixed(int64_t units, int decimals) {
  int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Magnitudes as unsigned, so the most negative value has one too.
  const bool negative = units < 0;
  const uint64_t magnitude = negative ? 0 - uint64_t(units) : uint64_t(units);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / uint64_t(scale));
  if (decimals > 0) {
    std::string fraction = std::to_string(magnitude % uint64_t(scale));
    text += DecimalSeparator();
    text += std::string(size_t(decimals) - fraction.size(), '0') + fraction;
  }
  return text;
}

int64_t TPrinterJournal::MoneyToKopecks(TMoney value) {
  return DivideRounded(value, MoneyScale / 100);
}

// Call it straight on the result of an Owner operation: the text is taken from Owner at that
// moment, and a further operation could have replaced it.
void TPrinterJournal::Check(int32_t result) {
  if (result != 0) throw EDriverError(result, Owner.ResultCodeDescription);
}

// Changes the caller-visible table, row and field properties of Owner and leaves them changed.
// This is why CommandDone copies the command's properties before anything is recorded.
std::string TPrinterJournal::ReadTableString(int table, int row, int field) {
  Owner.TableNumber = table;
  Owner.RowNumber = row;
  Owner.FieldNumber = field;
  Check(Owner.ReadTable());
  return Owner.ValueOfFieldString;
}

// Goes through the field's text, so blanks around the number are accepted. An empty or non-numeric
// text raises E_UNKNOWN naming the table, row and field, and never passes as 0.
int32_t TPrinterJournal::ReadTableInteger(int table, int row, int field) {
  const std::string text = ReadTableString(table, row, field);
  const std::optional<int32_t> value = str::ParseInt32(str::Trim(text, str::kBlanks));
  if (value) return *value;
  throw EDriverError(E_UNKNOWN, "Неверное число в таблице " + std::to_string(table) + ", ряд " +
                                    std::to_string(row) + ", поле " + std::to_string(field));
}

int32_t TPrinterJournal::ReadOperationRegister(int number) {
  Owner.RegisterNumber = number;
  Check(Owner.GetOperationReg());
  return Owner.ContentsOfOperationRegister;
}

int TPrinterJournal::LineWidth() const { return 40; }

// The base layout reads no lines of its own: after InitJournal has cleared both lists they stay
// empty, and AddLines then adds nothing.
void TPrinterJournal::ReadHeaderLines() {}

void TPrinterJournal::ReadTrailerLines() {}

void TPrinterJournal::AddDocumentHeader(int) {}

void TPrinterJournal::AddLine(const std::string& text) {
  // Longer texts are cut, as the tape cuts them, never wrapped.
  Rows.push_back(text.substr(0, size_t(LineWidth())));
}

// Lines go in as they are, without the cut to LineWidth that AddLine makes.
void TPrinterJournal::AddLines(const std::vector<std::string>& lines) {
  Rows.insert(Rows.end(), lines.begin(), lines.end());
}

// When both parts together are wider than the line, no blank is put between them and the right
// part stays whole here; AddLine then cuts the end of the line.
std::string TPrinterJournal::AlignRight(const std::string& left, const std::string& right) const {
  return left + PadLeft(right, LineWidth() - int(left.size()));
}

std::string TPrinterJournal::AmountLine(const std::string& label, int64_t kopecks) const {
  return AlignRight(label, "=" + FormatFixed(kopecks, 2));
}

// Letters follow the order of the four tax properties, not the alphabet, and repeats are kept.
// Values outside 1..4 add nothing, so taxes 1, 3, 0, 0 give "_АВ" and four zeros give an empty
// text without the underscore.
std::string TPrinterJournal::TaxLetters(const TFiscalPrinterData& command) const {
  static const char* const kLetters[] = {"А", "Б", "В", "Г"};
  std::string letters;
  for (int32_t tax : {command.Tax1, command.Tax2, command.Tax3, command.Tax4})
    if (tax >= 1 && tax <= 4) letters += kLetters[tax - 1];
  return letters.empty() ? letters : "_" + letters;
}

// Finds the operator by the password now set in Owner, so it must run under the caller's password,
// outside a UseSysAdminPassword section. The first match wins; an unknown password gives an empty
// name.
std::string TPrinterJournal::OperatorName() const {
  for (const TOperatorRec& op : Operators)
    if (op.Password == Owner.Password) return op.Name;
  return std::string();
}

std::string TPrinterJournal::DocumentTypeName(int type) {
  return type == 0 ? "ПРОДАЖА" : std::string();
}

// Eight digits with leading zeros, 1234 as "00001234". A number that needs more digits becomes
// eight question marks, which keeps the header columns in place.
std::string TPrinterJournal::SerialText() const {
  const int32_t serial = Owner.GetSerialNumberAsInteger();
  return serial <= 99999999 ? Digits("%.8lld", serial) : std::string("????????");
}

// The whole INN: INNAsInteger is a 32-bit number, too narrow for most of them.
std::string TPrinterJournal::INNText() const { return Digits("%.12lld", Owner.GetINNValue()); }

// Dashes share what the two letters leave: 19 on each side in 40 columns, 17 in 36, 24 in 50.
std::string TPrinterJournal::Separator() const {
  const size_t n = size_t((LineWidth() - 2) / 2);
  return std::string(n, '-') + "ФП" + std::string(n, '-');
}

// There is one slot for the saved password, so these sections must not nest: a second call before
// RestorePassword would save the administrator's password over the caller's. Each use needs a
// restore on the failure path as well.
void TPrinterJournal::UseSysAdminPassword() {
  SavedPassword = Owner.Password;
  Owner.SetPasswordValue(Owner.SysAdminPassword);
}

void TPrinterJournal::RestorePassword() { Owner.SetPasswordValue(SavedPassword); }

// ---- Initialisation -----------------------------------------------------------------------

void TPrinterJournal::InitJournal() {
  UseSysAdminPassword();
  try {
    // The Read...Lines methods append, so without clearing a second initialisation would double
    // the lines.
    HeaderLines.clear();
    TrailerLines.clear();
    for (int i = 1; i <= 4; ++i) {
      // The table holds hundredths of a percent: 1800 becomes a rate of 18.0.
      Taxes[size_t(i - 1)].Rate = ReadTableInteger(6, i, 1) / 100.0;
      Taxes[size_t(i - 1)].Name = ReadTableString(6, i, 2);
    }
    ReadHeaderLines();
    ReadTrailerLines();
    for (int i = 1; i <= 4; ++i) PayNames[size_t(i - 1)] = ReadTableString(5, i, 1);
    for (int i = 1; i <= 30; ++i) {
      Operators[size_t(i - 1)].Name = ReadTableString(2, i, 2);
      Operators[size_t(i - 1)].Password = ReadTableInteger(2, i, 1);
    }
    Check(Owner.GetEKLZSerialNumber());
    EKLZNumber = Owner.EKLZNumber;
    QuantityLineAlways = ReadTableInteger(1, 1, 19) == 1;
  } catch (...) {
    RestorePassword();
    throw;
  }
  RestorePassword();
}

// ---- Around a command ---------------------------------------------------------------------

void TPrinterJournal::CommandStarting(uint8_t code) {
  if (code != CMD_CLOSE_CHECK) return;
  // CheckSubTotal answers in Summ1, which at this point holds the caller's first payment for the
  // close about to be sent. It is put back on both paths, or the receipt would be closed with the
  // subtotal as its payment.
  const TMoney kept = Owner.Summ1;
  try {
    Check(Owner.CheckSubTotal());
    Subtotal = Owner.Summ1;
  } catch (...) {
    Owner.Summ1 = kept;
    throw;
  }
  Owner.Summ1 = kept;
}

void TPrinterJournal::CommandDone(uint8_t code) {
  // Only what the register did goes into the copy of what it printed.
  if (Owner.ResultCode != 0) return;
  // The command's own properties: the journal's queries overwrite some of them.
  const TFiscalPrinterData command = Owner.SaveProperties();
  RecordCommand(code, command);
}

// The journal's own queries are commands too and come back through here; their codes must fall to
// the default and add nothing, or recording a line could set off another record.
void TPrinterJournal::RecordCommand(uint8_t code, const TFiscalPrinterData& command) {
  switch (code) {
    case CMD_PRINT_STRING:
    case CMD_PRINT_STRING_WITH_FONT: AddLine(command.StringForPrinting); break;
    case CMD_SALE: SaleLines(command, 0); break;
    case CMD_CLOSE_CHECK: CloseLines(command); break;
    case CMD_CANCEL_CHECK:
      // Makes the next sale open a new receipt with its header.
      ReceiptStarted = false;
      AddLine("ЧЕК АННУЛИРОВАН");
      break;
    default: break;
  }
}

void TPrinterJournal::SaleLines(const TFiscalPrinterData& command, int type) {
  if (!ReceiptStarted) {
    // The status query stands before the header, which takes date, time and document number from
    // Owner. The flag is set only once the query succeeds, so after a failure the next sale tries
    // the header again.
    Check(Owner.GetECRStatus());
    ReceiptStarted = true;
    AddLines(HeaderLines);
    AddDocumentHeader(type);
  }
  AddLine(command.StringForPrinting);
  const std::string department = std::to_string(command.Department);
  // A quantity of exactly 1 needs only the price line, unless the register is set to show
  // quantities always; otherwise a "quantity X price" line comes before the amount.
  if (command.Quantity == 1.0 && !QuantityLineAlways) {
    AddLine(AlignRight(department, "=" + FormatFixed(MoneyToKopecks(command.Price), 2) +
                                       TaxLetters(command)));
    return;
  }
  AddLine(AlignRight("", FormatFixed(RoundValue(command.Quantity * 1000.0), 3) + " X " +
                             FormatFixed(MoneyToKopecks(command.Price), 2)));
  // Multiplies the raw price before rounding, so the amount is rounded once: a raw price of 123400
  // and a quantity of 2.5 give 3085 kopecks, shown as "=30.85". Rounding the price first could
  // shift the last kopeck.
  const int64_t amount = RoundValue(double(command.Price) * command.Quantity / 100.0);
  AddLine(AlignRight(department, "=" + FormatFixed(amount, 2) + TaxLetters(command)));
}

// Payment i is labelled with PayNames[i], so the two arrays must keep the same order. Zero
// payments and zero change get no line; the separator is added regardless.
void TPrinterJournal::PaymentLines(const TFiscalPrinterData& command) {
  const TMoney payments[4] = {command.Summ1, command.Summ2, command.Summ3, command.Summ4};
  for (size_t i = 0; i < 4; ++i)
    if (payments[i] != 0) AddLine(AmountLine(" " + PayNames[i], MoneyToKopecks(payments[i])));
  if (command.Change != 0) AddLine(AmountLine("СДАЧА", MoneyToKopecks(command.Change)));
  AddLine(Separator());
}

void TPrinterJournal::CloseLines(const TFiscalPrinterData& command) {
  ReceiptStarted = false;
  AddLine(command.StringForPrinting);
  // The total is the subtotal taken just before the close: asked for after it, a register
  // with no open receipt would refuse, and the caller's Summ1 would be lost.
  AddLine(AmountLine("ИТОГ", MoneyToKopecks(Subtotal)));
  PaymentLines(command);
  AddLines(TrailerLines);
}

// ---- 36 columns ---------------------------------------------------------------------------

int TPrinterJournalLunda::LineWidth() const { return 36; }

void TPrinterJournalLunda::ReadHeaderLines() {
  for (int row = 4; row <= 6; ++row) HeaderLines.push_back(ReadTableString(4, row, 1));
}

void TPrinterJournalLunda::ReadTrailerLines() {
  for (int row = 1; row <= 3; ++row) TrailerLines.push_back(ReadTableString(4, row, 1));
}

void TPrinterJournalLunda::AddDocumentHeader(int type) {
  AddLine("ККМ " + SerialText() + " ИНН " + INNText() + "  #" +
          Digits("%.4lld", (long long)Owner.DocumentNumber + 1));
  // Date, blank and time take 8 + 1 + 5 = 14 columns; the operator's name is set against the right
  // edge in the remaining 22.
  AddLine(DateText(Owner.Date) + " " + TimeText(Owner.Time) +
          PadLeft(OperatorName(), LineWidth() - 14));
  // The receipt gets the register's contents plus one: 41 is shown as "№0042". The type is the
  // offset from the sale register, so it must match the register order.
  const int32_t number = ReadOperationRegister(kReceiptCountRegister + type) + 1;
  AddLine(PadRight(DocumentTypeName(type), LineWidth() - 5) + "№" + Digits("%.4lld", number));
}

// ---- 50 columns ---------------------------------------------------------------------------

int TPrinterJournalPelta::LineWidth() const { return 50; }

void TPrinterJournalPelta::ReadHeaderLines() {
  for (int row = 23; row <= 26; ++row) HeaderLines.push_back(ReadTableString(4, row, 1));
}

void TPrinterJournalPelta::ReadTrailerLines() {
  // The number of trailer rows is itself a table setting; zero or less gives no trailer.
  const int32_t count = ReadTableInteger(1, 1, 40);
  for (int row = 1; row <= count; ++row) TrailerLines.push_back(ReadTableString(4, row, 1));
}

void TPrinterJournalPelta::AddDocumentHeader(int type) {
  AddLine("ККМ " + SerialText() + " ИНН " + INNText() + " " + DateText(Owner.Date) + " " +
          TimeText(Owner.Time) + " №" + Digits("%.4lld", (long long)Owner.DocumentNumber + 1));
  const int32_t number = ReadOperationRegister(kReceiptCountRegister + type) + 1;
  // The right part is built first because its length decides the padding: a six-letter name with "
  // #0042" takes 12 columns and leaves 38 for the document type.
  const std::string right = OperatorName() + " #" + Digits("%.4lld", number);
  AddLine(PadRight(DocumentTypeName(type), LineWidth() - int(right.size())) + right);
}

void TPrinterJournalPelta::RecordCommand(uint8_t code, const TFiscalPrinterData& command) {
  switch (code) {
    case CMD_CLOSE_CHECK: CloseLinesPelta(command); break;
    // The base adds the cancellation line and resets the receipt; this layout then ends the
    // cancelled receipt with the trailer too.
    case CMD_CANCEL_CHECK:
      TPrinterJournal::RecordCommand(code, command);
      AddLines(TrailerLines);
      break;
    default: TPrinterJournal::RecordCommand(code, command); break;
  }
}

void TPrinterJournalPelta::CloseLinesPelta(const TFiscalPrinterData& command) {
  // Waits before anything is recorded: if it fails, no closing line is added. The later EKLZ
  // queries in ControlTapeLine also come after this wait.
  Check(Owner.WaitForCheckClose());
  ReceiptStarted = false;
  if (!command.StringForPrinting.empty()) AddLine(command.StringForPrinting);
  const int64_t subtotal = MoneyToKopecks(Subtotal);
  int64_t discount = 0;
  if (command.DiscountOnCheck != 0) {
    AddLine(AmountLine("ВСЕГО", subtotal));
    // The discount is a percentage of the subtotal in kopecks: 5 percent of 10000 is 500, so the
    // total shows "=95.00". A negative percentage gives a negative amount and raises the total.
    // Without a discount the total is the subtotal alone.
    discount = RoundValue(double(subtotal) * command.DiscountOnCheck / 100.0);
    AddLine(AmountLine("СКИДКА " + FormatFixed(RoundValue(command.DiscountOnCheck * 100.0), 2) +
                           " %",
                       discount));
  }
  AddLine(AmountLine("ИТОГ", subtotal - discount));
  PaymentLines(command);
  AddLine("          ЭКЛЗ " + EKLZNumber);
  // If this query raises, the lines above stay in the journal and the trailer is not added.
  AddLine("          " + ControlTapeLine());
  AddLines(TrailerLines);
}

// Asks for the document of the last KPK number and searches its data, block by block, for that
// number as eight digits followed by " #", such as "00001234 #". The whole block holding it is
// returned. When the data ends or the block limit is reached without a match, the result is empty
// and the caller's line holds only blanks.
std::string TPrinterJournalPelta::ControlTapeLine() {
  std::string result;
  UseSysAdminPassword();
  try {
    Check(Owner.GetEKLZCode1Report());
    const std::string key = Digits("%.8lld #", Owner.LastKPKNumber);
    Owner.KPKNumber = Owner.LastKPKNumber;
    Check(Owner.GetEKLZDocument());
    // A register that never ends its data would keep the search going for ever: it stops
    // after a bounded number of blocks, and the stream is interrupted then too.
    int blocks = 0;
    // A non-zero result ends the search quietly and is not passed to Check, so running out of data
    // raises nothing.
    while (Owner.GetEKLZData() == 0) {
      if (Owner.EKLZData.find(key) != std::string::npos) {
        // The search stops before the document's data has ended, so the transfer is broken off
        // explicitly.
        Owner.EKLZInterrupt();
        result = Owner.EKLZData;
        break;
      }
      if (++blocks >= MaxControlTapeBlocks) {
        Owner.EKLZInterrupt();
        break;
      }
    }
  } catch (...) {
    RestorePassword();
    throw;
  }
  RestorePassword();
  return result;
}
