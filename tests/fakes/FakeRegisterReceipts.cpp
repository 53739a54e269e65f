// Receipts, reports, fiscal memory and documents of the fake register (see
// FakeRegisterReceipts.h).
#include "fakes/FakeRegisterReceipts.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "fakes/FakeHandlerKit.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterService.h"

namespace fakereg {

namespace {

// ---- Handler frame ------------------------------------------------------------------------

using Body = std::string (*)(FakeRegister& reg, ReceiptsState& s, std::string_view request,
                             int op);

// Bodies here return only the data behind the error code, and turn a request down through Refuse
// instead of building an answer. The receipt state is fetched anew for each request, so no handler
// holds a reference to an old one.
void Add(FakeRegister& reg, uint8_t code, Access access, size_t minLength, Body body) {
  AddFramed(reg, code, Frame{access, minLength},
            [body](FakeRegister& r, std::string_view request, int op) {
              return body(r, Receipts(r), request, op);
            });
}

// Reads a little-endian number by starting at its highest byte: the bytes 10h 27h give 27h first,
// then 2710h, which is 10000. The fields read here are at most six bytes, so the result never
// turns negative.
int64_t Field(std::string_view request, size_t index, size_t size) {
  uint64_t value = 0;
  for (size_t i = size; i-- > 0;) value = (value << 8) | At(request, index + i);
  return static_cast<int64_t>(value);
}

// The print text of a request: up to its first zero byte, trailing blanks dropped.
std::string TextAt(std::string_view request, size_t index) {
  // The minimum lengths cover only the fixed fields, so a request may end before its text begins;
  // that counts as no text.
  if (index >= request.size()) return {};
  std::string text(request.substr(index));
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The largest amount five bytes can carry, 1099511627775. Amounts arrive in five bytes, and the
// subtotal and the change go back in five.
constexpr int64_t kMaxAmount = (int64_t(1) << 40) - 1;

// ---- Modes --------------------------------------------------------------------------------

enum : uint8_t {
  MODE_SHIFT_OPEN = 2,
  MODE_SHIFT_OVER = 3,
  MODE_SHIFT_CLOSED = 4,
  MODE_DOCUMENT = 8,
  MODE_TEST_RUN = 10,
};

// Kinds 0 to 3 are the receipt types (sale, buy, return of a sale, return of a buy), so anything
// below this value is a receipt.
constexpr int kNonFiscal = 4;  // the document kind of a non-fiscal document in mode 8

// Mode packs two values in one byte: the mode in the low four bits and, in mode 8, the document
// kind in the high four. 28h is an open return of a sale: mode 8, kind 2.
uint8_t Mode(const FakeRegister& reg) { return reg.State.Mode & 0x0F; }
int DocumentKind(const FakeRegister& reg) { return reg.State.Mode >> 4; }
bool ReceiptOpen(const FakeRegister& reg) {
  return Mode(reg) == MODE_DOCUMENT && DocumentKind(reg) < kNonFiscal;
}
// Flag 10h set means amounts count hundredths; clear, they count whole units.
bool Hundredths(const FakeRegister& reg) { return (reg.State.ECRFlags & 0x10) != 0; }

// A command that prints needs paper and an idle printer.
void RequirePrinter(const FakeRegister& reg) {
  // The cases have no break because Refuse does not come back; a Refuse that returned would fall
  // through into the next case. The same holds for the other switches on the mode below.
  switch (reg.State.Submode) {
    case 0: return;
    case 1:
    case 2: Refuse(kErrNoPaper);
    case 3: Refuse(kErrAwaitingContinue);
    default: Refuse(kErrPrinting);
  }
}

// A fiscal document may start: no document open, the shift not over; a closed shift opens.
void StartFiscalDocument(FakeRegister& reg) {
  // The printer is checked before the mode changes, so a refusal for missing paper leaves a closed
  // shift closed.
  RequirePrinter(reg);
  switch (Mode(reg)) {
    case MODE_SHIFT_CLOSED:
      reg.State.Mode = MODE_SHIFT_OPEN;
      return;
    case MODE_SHIFT_OPEN: return;
    case MODE_SHIFT_OVER: Refuse(kErrShiftOver24h);
    case MODE_DOCUMENT: Refuse(kErrReceiptOpen);
    default: Refuse(kErrWrongMode);
  }
}

// Reports: no document open, a mode that allows them.
void StartReport(FakeRegister& reg) {
  RequirePrinter(reg);
  switch (Mode(reg)) {
    case MODE_SHIFT_OPEN:
    case MODE_SHIFT_OVER:
    case MODE_SHIFT_CLOSED: return;
    case MODE_DOCUMENT: Refuse(kErrReceiptOpen);
    default: Refuse(kErrWrongMode);
  }
}

// An operation inside the open receipt of this operator.
void RequireReceipt(const FakeRegister& reg, const ReceiptsState& s, int op) {
  // The order decides the error: without an open receipt the operator kept in the state means
  // nothing, so the closed receipt is told first.
  if (!ReceiptOpen(reg)) Refuse(kErrReceiptClosed);
  if (s.ReceiptOperator != op) Refuse(kErrOtherOperator);
}

// ---- Cash registers -----------------------------------------------------------------------

enum : int {
  // Each block holds four registers per item, one for each receipt type, and the blocks follow one
  // another without a gap. Department 16, type 3 is 121 + 4 * 15 + 3 = 184, right before the
  // discounts at 185; payment 4, type 3 is 193 + 12 + 3 = 208, right before the tax turnovers. A
  // wider block would run into its neighbour.
  REG_DEPARTMENT = 121,
  REG_DISCOUNTS = 185,
  REG_CHARGES = 189,
  REG_PAYMENT1 = 193,
  REG_TAX_TURNOVER = 209,
  REG_TAX_SUM = 225,
  REG_CASH = 241,
  REG_CASH_IN = 242,
  REG_CASH_OUT = 243,
};

// A register that does not exist yet is created at 0, even when a report merely reads it. That is
// why the shift's registers can be erased instead of zeroed.
int64_t& CashRegister(FakeRegister& reg, int number) {
  return Service(reg).CashRegisters[static_cast<uint8_t>(number)];
}

// Adds the four payment registers of one receipt type: for type 1 these are 194, 198, 202 and 206.
// CloseReceipt books cash without the change, so the sum is what the receipts came to, not what
// was handed over.
int64_t ShiftTotal(FakeRegister& reg, int type) {
  int64_t total = 0;
  for (int payment = 0; payment < 4; ++payment) total += CashRegister(reg, REG_PAYMENT1 + 4 * payment + type);
  return total;
}

// ---- Paper --------------------------------------------------------------------------------

std::string FormatAmountFor(const FakeRegister& reg, int64_t amount) {
  return FormatAmount(amount, Hundredths(reg));
}

void Print(ReceiptsState& s, const std::string& line) { s.Tape.push_back(line); }

// Left text and right text on one line of the tape's width.
void PrintJustified(ReceiptsState& s, const std::string& left, const std::string& right) {
  std::string line = left;
  const size_t used = left.size() + right.size();
  // Texts that fill the width or exceed it still get one blank between them, and the line then
  // runs over the width. The comparison comes first because the subtraction is unsigned. With a
  // width of 40, "01" and "=15.00" get 32 blanks.
  line += std::string(used < s.Width ? s.Width - used : 1, ' ');
  line += right;
  Print(s, line);
}

void PrintAmount(FakeRegister& reg, ReceiptsState& s, const std::string& left, int64_t amount) {
  PrintJustified(s, left, "=" + FormatAmountFor(reg, amount));
}

std::string DateText(FakeRegister& reg) {
  const auto& d = Service(reg).Date;
  const auto& t = Service(reg).Time;
  char text[32];
  // Prints day, month and year, then hour and minute; the seconds are left out.
  std::snprintf(text, sizeof text, "%02u.%02u.%02u %02u:%02u", d[0], d[1], d[2], t[0], t[1]);
  return text;
}

// Marks where the document's lines begin on the tape. EndDocument cuts from this mark, so it must
// be set before the first line is printed.
void BeginDocument(ReceiptsState& s) { s.DocumentStart = s.Tape.size(); }

// Every document ends with its number, date and time; it is then the one 8Ch repeats.
void EndDocument(FakeRegister& reg, ReceiptsState& s) {
  // The number goes up before it is printed, so the line shows this document's own number and
  // handlers that answer with DocumentNumber afterwards tell the same one.
  ++s.DocumentNumber;
  char number[32];
  std::snprintf(number, sizeof number, "ДОК. %04u", unsigned(s.DocumentNumber));
  PrintJustified(s, number, DateText(reg));
  // The mark can lie beyond the tape's end, since a report moved to the print buffer shortens the
  // tape after its mark was set. The minimum then yields an empty range instead of an invalid
  // iterator.
  const size_t start = std::min(s.DocumentStart, s.Tape.size());
  s.LastDocument.assign(s.Tape.begin() + static_cast<std::ptrdiff_t>(start), s.Tape.end());
  // Lines printed between documents come after this mark, so a document that ended without
  // BeginDocument would take them in.
  s.DocumentStart = s.Tape.size();
}

const char* const kReceiptNames[4] = {"ПРОДАЖА", "ПОКУПКА", "ВОЗВРАТ ПРОДАЖИ", "ВОЗВРАТ ПОКУПКИ"};

// Resets what belongs to one receipt. The mode, the last total and the last change are left alone,
// so the callers set the mode themselves.
void ClearReceipt(ReceiptsState& s) {
  s.ReceiptOperator = 0;
  s.Lines = 0;
  s.Subtotal = 0;
  s.Discounts = 0;
  s.Charges = 0;
  s.DepartmentAmounts.fill(0);
  s.TaxTurnover.fill(0);
}

// Opens a receipt of the type for the operator (the shift opens with it when closed).
void OpenReceipt(FakeRegister& reg, ReceiptsState& s, int type, int op) {
  // Everything that can refuse happens in this call, before the old receipt data is wiped. If it
  // opens the shift, the mode it sets is replaced by the document mode a few lines down.
  StartFiscalDocument(reg);
  ClearReceipt(s);
  // Has to follow ClearReceipt, which sets the operator to 0.
  s.ReceiptOperator = op;
  reg.State.Mode = static_cast<uint8_t>(MODE_DOCUMENT | (type << 4));
  BeginDocument(s);
  for (const std::string& line : s.Cliche) Print(s, line);
  Print(s, kReceiptNames[type]);
}

// The tax groups of the four tax bytes: 0 none, 1..4 a group.
std::array<bool, 4> TaxGroups(std::string_view request, size_t index) {
  std::array<bool, 4> groups{};
  for (size_t i = 0; i < 4; ++i) {
    const uint8_t tax = At(request, index + i);
    // Refuses while the request is still being read, so callers take the groups before they change
    // any total.
    if (tax > 4) Refuse(kErrBadParameters);
    // A group named twice counts once: the bytes 1, 0, 1, 3 mark groups 1 and 3.
    if (tax > 0) groups[tax - 1] = true;
  }
  return groups;
}

void AddTurnover(ReceiptsState& s, const std::array<bool, 4>& groups, int64_t amount) {
  // A storno or discount may name a group that received less than its amount. The turnover then
  // stops at 0: a group at 300 that loses 500 ends at 0, not at -200.
  for (size_t i = 0; i < 4; ++i)
    if (groups[i]) s.TaxTurnover[i] = std::max<int64_t>(0, s.TaxTurnover[i] + amount);
}

// Half away from zero, non-negative values.
int64_t DivideRounded(int64_t value, int64_t divisor) { return (value + divisor / 2) / divisor; }

std::string QuantityText(int64_t thousandths) {
  char text[48];
  // Three decimals with leading zeros: 1500 becomes "1.500" and 5 becomes "0.005".
  std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64, thousandths / 1000, thousandths % 1000);
  return text;
}

// ---- Registrations (80h..84h) -------------------------------------------------------------

std::string Register(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op, int type,
                     bool storno) {
  const int64_t quantity = Field(r, 5, 5);
  const int64_t price = Field(r, 10, 5);
  const int department = At(r, 15);
  if (department > 16) Refuse(kErrDepartment);
  const std::array<bool, 4> groups = TaxGroups(r, 16);
  // Two five-byte factors can give a product far beyond 64 bits, so the limit is tested by
  // division before multiplying; a zero quantity is let past because it would be the divisor.
  if (quantity > 0 && price > INT64_MAX / quantity) Refuse(kErrMultiplyOverflow);
  // The quantity counts thousandths. 1500 (1.5 pieces) at 9999 gives 14998500, and divided by 1000
  // with rounding the amount is 14999.
  const int64_t amount = DivideRounded(quantity * price, 1000);

  if (storno) {
    RequireReceipt(reg, s, op);
    // The storno is not matched against an earlier line; it only has to fit into the subtotal.
    if (amount > s.Subtotal) Refuse(kErrNegativeTotal);
  } else if (ReceiptOpen(reg)) {
    RequireReceipt(reg, s, op);
    // An open receipt takes only lines of its own type, so a buy (1) within a sale (0) is refused.
    if (DocumentKind(reg) != type) Refuse(kErrReceiptOpen);
  } else {
    // Checked before the receipt opens, so a refused line leaves no receipt behind.
    if (amount > kMaxAmount) Refuse(kErrTotalOverflow);
    OpenReceipt(reg, s, type, op);
  }
  // Tests the running total, not just the line. For a receipt opened just above, the subtotal is 0
  // and the line has already passed this limit.
  if (!storno && s.Subtotal + amount > kMaxAmount) Refuse(kErrTotalOverflow);

  const int64_t signedAmount = storno ? -amount : amount;
  s.Subtotal += signedAmount;
  // Department 0 is booked as department 1, and printed as 01 further down.
  s.DepartmentAmounts[static_cast<size_t>(department == 0 ? 1 : department)] += signedAmount;
  AddTurnover(s, groups, signedAmount);
  ++s.Lines;

  if (storno) Print(s, "СТОРНО");
  const std::string text = TextAt(r, 20);
  if (!text.empty()) Print(s, text);
  PrintJustified(s, "", QuantityText(quantity) + " X " + FormatAmountFor(reg, price));
  char dept[16];
  std::snprintf(dept, sizeof dept, "%02d", department == 0 ? 1 : department);
  PrintAmount(reg, s, dept, signedAmount);
  return Byte(op);
}

std::string Sale(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Register(reg, s, r, op, 0, false);
}
std::string Buy(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Register(reg, s, r, op, 1, false);
}
std::string ReturnSale(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Register(reg, s, r, op, 2, false);
}
std::string ReturnBuy(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Register(reg, s, r, op, 3, false);
}
std::string Storno(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  // The type comes from the open document, but the storno branch of Register does not compare it;
  // with no receipt open that branch refuses anyway.
  return Register(reg, s, r, op, DocumentKind(reg), true);
}

// ---- Discounts and charges (86h, 87h, 8Ah, 8Bh) -------------------------------------------

enum class Adjustment { Discount, Charge, StornoDiscount, StornoCharge };

// Each kind sets change, the signed effect on the subtotal, and keeps its own running sum of
// discounts or charges. A storno must fit into the sum it takes back. Every case refuses before it
// writes, so a refused command leaves the receipt as it was.
std::string Adjust(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op,
                   Adjustment kind) {
  RequireReceipt(reg, s, op);
  const int64_t amount = Field(r, 5, 5);
  const std::array<bool, 4> groups = TaxGroups(r, 10);
  int64_t change = 0;
  const char* name = "";
  switch (kind) {
    case Adjustment::Discount:
      // A discount may equal the subtotal, which brings it to 0, but not exceed it.
      if (amount > s.Subtotal) Refuse(kErrDiscountOverSubtotal);
      s.Discounts += amount;
      change = -amount;
      name = "СКИДКА";
      break;
    case Adjustment::Charge:
      if (s.Subtotal + amount > kMaxAmount) Refuse(kErrTotalOverflow);
      s.Charges += amount;
      change = amount;
      name = "НАДБАВКА";
      break;
    case Adjustment::StornoDiscount:
      if (amount > s.Discounts) Refuse(kErrNegativeDiscount);
      s.Discounts -= amount;
      change = amount;
      name = "СТОРНО СКИДКИ";
      break;
    case Adjustment::StornoCharge:
      if (amount > s.Charges) Refuse(kErrNegativeCharge);
      // Taking a charge back lowers the subtotal, and later discounts may already have used it up.
      // After a charge of 100 on 50 and a discount of 120 the subtotal is 30, so taking back the
      // 100 is refused.
      if (amount > s.Subtotal) Refuse(kErrNegativeTotal);
      s.Charges -= amount;
      change = -amount;
      name = "СТОРНО НАДБАВКИ";
      break;
  }
  s.Subtotal += change;
  // The groups follow the same signed change as the subtotal, so the tax at closing is worked out
  // on the adjusted turnover.
  AddTurnover(s, groups, change);
  const std::string text = TextAt(r, 14);
  if (!text.empty()) Print(s, text);
  // Prints the amount without a sign; the name tells which way it goes.
  PrintAmount(reg, s, name, amount);
  return Byte(op);
}

std::string Discount(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Adjust(reg, s, r, op, Adjustment::Discount);
}
std::string Charge(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Adjust(reg, s, r, op, Adjustment::Charge);
}
std::string StornoDiscount(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Adjust(reg, s, r, op, Adjustment::StornoDiscount);
}
std::string StornoCharge(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return Adjust(reg, s, r, op, Adjustment::StornoCharge);
}

// ---- Subtotal, close, cancel, repeat, open (89h, 85h, 88h, 8Ch, 8Dh) ----------------------

std::string SubTotal(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  RequireReceipt(reg, s, op);
  return Byte(op) + LittleEndian(s.Subtotal, 5);
}

// Works out total, change and cash, refuses what does not fit, and only then books the receipt
// into the shift's registers, prints the ending and closes the document. No refusal may come after
// the first register is changed, or the shift would hold half a receipt.
std::string CloseReceipt(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  RequireReceipt(reg, s, op);
  RequirePrinter(reg);
  const int type = DocumentKind(reg);
  const int64_t pay[4] = {Field(r, 5, 5), Field(r, 10, 5), Field(r, 15, 5), Field(r, 20, 5)};
  // The word is read as signed: 1000 is a 10 % discount and FC18h, which is -1000, a 10 % charge.
  const int16_t percent = static_cast<int16_t>(Word(r, 25));  // hundredths, < 0 a charge
  // Called for its check alone: a tax byte above 4 refuses the command here, before anything is
  // booked.
  const std::array<bool, 4> groups = TaxGroups(r, 27);
  (void)groups;

  // Rounding is done on the magnitude and the sign put back afterwards, because DivideRounded
  // expects non-negative values. A subtotal of 999 with 1000 gives 99.9, rounded to 100.
  const int64_t magnitude = DivideRounded(s.Subtotal * (percent < 0 ? -percent : percent), 10000);
  const int64_t onCheck = percent < 0 ? -magnitude : magnitude;
  const int64_t total = s.Subtotal - onCheck;
  if (total > kMaxAmount) Refuse(kErrTotalOverflow);
  const int64_t cashless = pay[1] + pay[2] + pay[3];
  // Change is paid only out of cash, so the other three payments together may not exceed the
  // total. A discount above 100 % ends here too, as the total is then below zero.
  if (cashless > total) Refuse(kErrCashlessOverTotal);
  if (pay[0] + cashless < total) Refuse(kErrPaymentShort);
  const int64_t change = pay[0] + cashless - total;
  // What the drawer keeps or gives, without the change: for a total of 120, with 30 cashless and
  // 100 in cash, the change is 10 and the cash 90.
  const int64_t cash = pay[0] - change;
  // Buying and returning a sale pay money out of the drawer.
  const bool paysOut = type == 1 || type == 2;
  // The reference is used again after the loops below have created other registers, so the
  // container must keep references valid when entries are added.
  int64_t& drawer = CashRegister(reg, REG_CASH);
  if (paysOut && cash > drawer) Refuse(kErrNotEnoughCash);

  // The shift takes the receipt; the tax of each group is included in its turnover.
  std::array<int64_t, 4> turnover = s.TaxTurnover;
  std::array<int64_t, 4> taxes{};
  for (size_t i = 0; i < 4; ++i) {
    // The discount or charge on the whole receipt is spread over the groups in proportion. A group
    // with 500 of a subtotal of 1000 and a total of 900 keeps 450.
    if (s.Subtotal > 0 && onCheck != 0) turnover[i] = DivideRounded(turnover[i] * total, s.Subtotal);
    // The rate counts hundredths of a percent and the tax is contained in the price. At 1800 (18
    // %) a turnover of 450 holds 450 * 1800 / 11800 = 68.6, rounded to 69.
    taxes[i] = DivideRounded(turnover[i] * s.TaxRates[i], 10000 + s.TaxRates[i]);
    CashRegister(reg, REG_TAX_TURNOVER + 4 * static_cast<int>(i) + type) += turnover[i];
    CashRegister(reg, REG_TAX_SUM + 4 * static_cast<int>(i) + type) += taxes[i];
  }
  for (int d = 1; d <= 16; ++d)
    CashRegister(reg, REG_DEPARTMENT + 4 * (d - 1) + type) += s.DepartmentAmounts[static_cast<size_t>(d)];
  // onCheck is positive for a discount and negative for a charge, so of the two maxima at most one
  // adds something.
  CashRegister(reg, REG_DISCOUNTS + type) += s.Discounts + std::max<int64_t>(onCheck, 0);
  CashRegister(reg, REG_CHARGES + type) += s.Charges + std::max<int64_t>(-onCheck, 0);
  CashRegister(reg, REG_PAYMENT1 + type) += cash;
  for (int i = 1; i < 4; ++i) CashRegister(reg, REG_PAYMENT1 + 4 * i + type) += pay[i];
  drawer += paysOut ? -cash : cash;

  const std::string text = TextAt(r, 31);
  if (!text.empty()) Print(s, text);
  if (onCheck > 0) PrintAmount(reg, s, "СКИДКА НА ЧЕК", onCheck);
  if (onCheck < 0) PrintAmount(reg, s, "НАДБАВКА НА ЧЕК", -onCheck);
  PrintAmount(reg, s, "ИТОГ", total);
  static const char* const payments[4] = {"НАЛИЧНЫМИ", "ТИП ОПЛАТЫ 2", "ТИП ОПЛАТЫ 3", "ТИП ОПЛАТЫ 4"};
  // Payments are printed as handed over, with the change on its own line, while the registers
  // above took the cash without it.
  for (int i = 0; i < 4; ++i)
    if (pay[i] > 0) PrintAmount(reg, s, payments[i], pay[i]);
  if (change > 0) PrintAmount(reg, s, "СДАЧА", change);
  for (size_t i = 0; i < 4; ++i)
    if (turnover[i] > 0 && s.TaxRates[i] > 0) PrintAmount(reg, s, s.TaxNames[i], taxes[i]);
  for (const std::string& line : s.Trailer) Print(s, line);
  EndDocument(reg, s);

  s.LastTotal = total;
  s.LastChange = change;
  ClearReceipt(s);
  // The receipt kind in the high bits goes away with this assignment. Receipts start only in an
  // open or newly opened shift, so that is the mode to return to.
  reg.State.Mode = MODE_SHIFT_OPEN;
  return Byte(op) + LittleEndian(change, 5);
}

std::string CancelReceipt(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  // Takes a receipt or a non-fiscal document alike. The registers need no undoing, because only
  // CloseReceipt books into them. A shift that opened together with the receipt stays open.
  if (Mode(reg) != MODE_DOCUMENT) Refuse(kErrReceiptClosed);
  // An operator of 0 means nobody owns the document, and then any operator may cancel it.
  if (s.ReceiptOperator != 0 && s.ReceiptOperator != op) Refuse(kErrOtherOperator);
  Print(s, "ЧЕК АННУЛИРОВАН");
  EndDocument(reg, s);
  ClearReceipt(s);
  // The kind is read from the mode before the assignment replaces it. A non-fiscal document may
  // have started in a closed or overdue shift, so it returns to the saved mode.
  reg.State.Mode = DocumentKind(reg) == kNonFiscal ? s.ModeBeforeDocument : uint8_t(MODE_SHIFT_OPEN);
  return Byte(op);
}

std::string RepeatDocument(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  if (Mode(reg) == MODE_DOCUMENT) Refuse(kErrReceiptOpen);
  RequirePrinter(reg);
  if (s.LastDocument.empty()) Refuse(kErrNothingToRepeat);
  // The repeat is printed without BeginDocument and EndDocument: the document number does not
  // move, and LastDocument stays the original, so a second repeat does not print the heading of
  // the first.
  Print(s, "ПОВТОР ДОКУМЕНТА");
  const std::vector<std::string> copy = s.LastDocument;
  for (const std::string& line : copy) Print(s, line);
  return Byte(op);
}

std::string OpenCheck(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  const int type = At(r, 5);
  if (type > 3) Refuse(kErrBadParameters);
  OpenReceipt(reg, s, type, op);
  return Byte(op);
}

// ---- Cash in and out (50h, 51h) -----------------------------------------------------------

std::string CashMove(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op, bool in) {
  const int64_t amount = Field(r, 5, 5);
  int64_t& drawer = CashRegister(reg, REG_CASH);
  // Asked before the drawer is compared, so an open document is reported as such even when the
  // cash would not suffice.
  if (Mode(reg) == MODE_DOCUMENT) Refuse(kErrReceiptOpen);
  // Has to come before StartFiscalDocument, which may open the shift; a refused payout would
  // otherwise leave an opened shift behind.
  if (!in && amount > drawer) Refuse(kErrNotEnoughCash);
  StartFiscalDocument(reg);
  drawer += in ? amount : -amount;
  CashRegister(reg, in ? REG_CASH_IN : REG_CASH_OUT) += amount;
  BeginDocument(s);
  PrintAmount(reg, s, in ? "ВНЕСЕНИЕ" : "ВЫПЛАТА", amount);
  EndDocument(reg, s);
  // Read after EndDocument, so the answer carries the number printed on this document.
  return Byte(op) + Le16(s.DocumentNumber);
}

std::string CashIncome(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return CashMove(reg, s, r, op, true);
}
std::string CashOutcome(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  return CashMove(reg, s, r, op, false);
}

// ---- Shift reports (40h..43h, 2Ch, 27h) ----------------------------------------------------

void PrintShiftTotals(FakeRegister& reg, ReceiptsState& s) {
  char shift[32];
  // SessionNumber counts the closed shifts, so the current one is the next: 0001 on a new
  // register.
  std::snprintf(shift, sizeof shift, "СМЕНА %04u", unsigned(s.SessionNumber + 1));
  Print(s, shift);
  for (int type = 0; type < 4; ++type) PrintAmount(reg, s, kReceiptNames[type], ShiftTotal(reg, type));
  PrintAmount(reg, s, "ВНЕСЕНИЕ", CashRegister(reg, REG_CASH_IN));
  PrintAmount(reg, s, "ВЫПЛАТА", CashRegister(reg, REG_CASH_OUT));
  PrintAmount(reg, s, "НАЛИЧНОСТЬ В КАССЕ", CashRegister(reg, REG_CASH));
}

// The lines of a report go to the tape, or to the print buffer for C6h.
std::string ShiftReport(FakeRegister& reg, ReceiptsState& s, int op, bool clearing, bool toBuffer) {
  // All refusals come first, then the totals are printed, and only then does a clearing report
  // store and erase them. A report that does not clear may run in a closed shift too.
  StartReport(reg);
  if (clearing && Mode(reg) == MODE_SHIFT_CLOSED) Refuse(kErrShiftNotOpen);
  const size_t tapeBefore = s.Tape.size();
  BeginDocument(s);
  Print(s, clearing ? "СУТОЧНЫЙ ОТЧЕТ С ГАШЕНИЕМ" : "СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ");
  PrintShiftTotals(reg, s);
  if (clearing) {
    ShiftRecord record;
    record.Number = static_cast<uint16_t>(s.SessionNumber + 1);
    record.Date = Service(reg).Date;
    // The record must take its totals before the registers are erased below; afterwards each would
    // read 0.
    for (int type = 0; type < 4; ++type) record.Totals[static_cast<size_t>(type)] = ShiftTotal(reg, type);
    s.FiscalMemory.push_back(record);
    // From here on SessionNumber is the number of the shift just closed, equal to the record's, so
    // the line below prints it without adding 1.
    ++s.SessionNumber;
    char closed[40];
    std::snprintf(closed, sizeof closed, "СМЕНА %04u ЗАКРЫТА", unsigned(s.SessionNumber));
    Print(s, closed);
    // The shift's totals start again; the cash stays in the drawer.
    for (int n = REG_DEPARTMENT; n < REG_CASH; ++n) Service(reg).CashRegisters.erase(static_cast<uint8_t>(n));
    Service(reg).CashRegisters.erase(REG_CASH_IN);
    Service(reg).CashRegisters.erase(REG_CASH_OUT);
    reg.State.Mode = MODE_SHIFT_CLOSED;
  }
  EndDocument(reg, s);
  // The report is first printed like any other, so that it gets its number and date, and then its
  // lines are moved off the tape. It remains the document that 8Ch repeats.
  if (toBuffer) {
    s.PrintBuffer.assign(s.Tape.begin() + static_cast<std::ptrdiff_t>(tapeBefore), s.Tape.end());
    s.Tape.resize(tapeBefore);
  }
  return Byte(op);
}

std::string XReport(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  return ShiftReport(reg, s, op, false, false);
}
std::string ZReport(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  return ShiftReport(reg, s, op, true, false);
}
std::string ZReportInBuffer(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  // The operator byte that ShiftReport returns is dropped, as this command's answer carries no
  // data.
  ShiftReport(reg, s, op, true, true);
  return {};
}

std::string DepartmentReport(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  StartReport(reg);
  BeginDocument(s);
  Print(s, "ОТЧЕТ ПО СЕКЦИЯМ");
  for (int d = 1; d <= 16; ++d) {
    int64_t sum = 0;
    // Sales, buys and returns of the department are added up without regard to direction; a
    // department whose sum is 0 gets no line.
    for (int type = 0; type < 4; ++type) sum += CashRegister(reg, REG_DEPARTMENT + 4 * (d - 1) + type);
    if (sum == 0) continue;
    char name[16];
    std::snprintf(name, sizeof name, "СЕКЦИЯ %02d", d);
    PrintAmount(reg, s, name, sum);
  }
  EndDocument(reg, s);
  return Byte(op);
}

std::string TaxReport(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  StartReport(reg);
  BeginDocument(s);
  Print(s, "ОТЧЕТ ПО НАЛОГАМ");
  for (int tax = 0; tax < 4; ++tax) {
    int64_t sum = 0;
    // Sums the tax, not the turnover, over the four receipt types. Unlike in the department
    // report, a group at 0 still gets its line.
    for (int type = 0; type < 4; ++type) sum += CashRegister(reg, REG_TAX_SUM + 4 * tax + type);
    PrintAmount(reg, s, s.TaxNames[static_cast<size_t>(tax)], sum);
  }
  EndDocument(reg, s);
  return Byte(op);
}

std::string OperationRegReport(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  StartReport(reg);
  BeginDocument(s);
  Print(s, "ОПЕРАЦИОННЫЕ РЕГИСТРЫ");
  EndDocument(reg, s);
  return Byte(op);
}

std::string ResetSummary(FakeRegister& reg, ReceiptsState& s, std::string_view, int) {
  if (Mode(reg) != MODE_SHIFT_CLOSED) Refuse(kErrWrongMode);
  // Clears the cash in the drawer as well, which the daily report keeps.
  Service(reg).CashRegisters.clear();
  Print(s, "ОБЩЕЕ ГАШЕНИЕ");
  return {};
}

// ---- Fiscal memory (60h..69h) ---------------------------------------------------------------

// The fiscal memory counts in hundredths whatever the register's point position.
int64_t InHundredths(const FakeRegister& reg, int64_t amount) {
  // Shift records keep amounts in the register's own unit and are converted when summed: 5 whole
  // units count as 500.
  return Hundredths(reg) ? amount : amount * 100;
}

std::string SetSerialNumber(FakeRegister&, ReceiptsState& s, std::string_view r, int) {
  // FFFFFFFFh stands for a number not yet set. Once another value is stored, the command is
  // refused from then on.
  if (s.SerialNumber != 0xFFFFFFFFu) Refuse(kErrSerialAlreadySet);
  s.SerialNumber = static_cast<uint32_t>(Field(r, 5, 4));
  return {};
}

std::string InitFM(FakeRegister&, ReceiptsState& s, std::string_view, int) {
  // Empties the shift records and the fiscalizations. The serial number and the shift counter
  // stay, so the next closed shift carries on with its number.
  s.FiscalMemory.clear();
  s.Fiscalizations.clear();
  return {};
}

std::string FMRecordsSum(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  // Type 1: the shifts since the last fiscalization; 0: all of them.
  const bool sinceFiscalization = At(r, 5) != 0;
  // A fiscalization notes the number of the last shift closed before it. With 3 noted, the sum
  // starts at shift 4; 0 lets every record through, as shift numbers start at 1.
  const uint16_t after = sinceFiscalization && !s.Fiscalizations.empty() ? s.Fiscalizations.back().Session : 0;
  std::array<int64_t, 4> sums{};
  for (const ShiftRecord& record : s.FiscalMemory)
    if (record.Number > after)
      for (size_t t = 0; t < 4; ++t) sums[t] += InHundredths(reg, record.Totals[t]);
  // The sales sum takes eight bytes, the other three six each.
  return Byte(op) + LittleEndian(sums[0], 8) + LittleEndian(sums[1], 6) + LittleEndian(sums[2], 6) +
         LittleEndian(sums[3], 6);
}

std::string DateBytes(const std::array<uint8_t, 3>& date) {
  return std::string{static_cast<char>(date[0]), static_cast<char>(date[1]), static_cast<char>(date[2])};
}

std::string LastFMRecordDate(FakeRegister&, ReceiptsState& s, std::string_view, int op) {
  if (s.FiscalMemory.empty() && s.Fiscalizations.empty()) Refuse(kErrNoFMData);
  // 0 a fiscalization, 1 a shift total; the later of the two is the last record.
  const bool shiftLast = !s.FiscalMemory.empty() &&
                         (s.Fiscalizations.empty() || s.FiscalMemory.back().Number > s.Fiscalizations.back().Session);
  const auto& date = shiftLast ? s.FiscalMemory.back().Date : s.Fiscalizations.back().Date;
  return Byte(op) + Byte(shiftLast ? 1 : 0) + DateBytes(date);
}

std::string RangeAnswer(const ShiftRecord& first, const ShiftRecord& last) {
  return DateBytes(first.Date) + DateBytes(last.Date) + Le16(first.Number) + Le16(last.Number);
}

std::string RangeDatesAndSessions(FakeRegister&, ReceiptsState& s, std::string_view, int) {
  if (s.FiscalMemory.empty()) Refuse(kErrNoFMData);
  return RangeAnswer(s.FiscalMemory.front(), s.FiscalMemory.back());
}

std::string FiscalizationCmd(FakeRegister& reg, ReceiptsState& s, std::string_view r, int) {
  // The checks run before the record is stored: the shift must be closed, a serial number set and
  // one of the 16 places free.
  if (Mode(reg) != MODE_SHIFT_CLOSED) Refuse(kErrWrongMode);
  if (s.SerialNumber == 0xFFFFFFFFu) Refuse(kErrNoSerialNumber);
  if (s.Fiscalizations.size() >= 16) Refuse(0x1A);  // "Область перерегистраций в ФП переполнена"
  Fiscalization f;
  f.TaxPassword = static_cast<uint32_t>(Field(r, 5, 4));
  f.RNM = Field(r, 9, 5);
  f.INN = Field(r, 14, 6);
  // The last closed shift; FMRecordsSum and LastFMRecordDate compare shift numbers with it.
  f.Session = s.SessionNumber;
  f.Date = Service(reg).Date;
  s.Fiscalizations.push_back(f);
  BeginDocument(s);
  // The record is already stored at this point, so a size of 1 means this is the first one. The
  // answer below likewise counts it as used.
  Print(s, s.Fiscalizations.size() == 1 ? "ФИСКАЛИЗАЦИЯ" : "ПЕРЕРЕГИСТРАЦИЯ");
  EndDocument(reg, s);
  return Byte(static_cast<int>(s.Fiscalizations.size())) + Byte(16 - static_cast<int>(s.Fiscalizations.size())) +
         Le16(s.SessionNumber) + DateBytes(f.Date);
}

// Not a count of real days but a key that keeps dates in order, with 31 days for every month.
// 31.01.24 gives 8990 and 01.02.24 gives 8991. The bytes are day, month, year.
int DayNumber(const std::array<uint8_t, 3>& d) { return (d[2] * 12 + d[1]) * 31 + d[0]; }

// The shifts of the range; the answer names the first and the last found.
std::string FiscalReport(FakeRegister& reg, ReceiptsState& s, bool full, bool byDates, int from, int to) {
  // from and to are DayNumber keys or shift numbers, depending on byDates, and both ends belong to
  // the range. An empty range is refused before anything is printed.
  StartReport(reg);
  // The pointers lead into FiscalMemory, so no record may be added or removed until the answer is
  // built.
  std::vector<const ShiftRecord*> found;
  for (const ShiftRecord& record : s.FiscalMemory) {
    const int key = byDates ? DayNumber(record.Date) : record.Number;
    if (key >= from && key <= to) found.push_back(&record);
  }
  if (found.empty()) Refuse(kErrNoFMData);
  BeginDocument(s);
  Print(s, full ? "ПОЛНЫЙ ФИСКАЛЬНЫЙ ОТЧЕТ" : "СОКРАЩЕННЫЙ ФИСКАЛЬНЫЙ ОТЧЕТ");
  int64_t sum = 0;
  for (const ShiftRecord* record : found) {
    if (full) {
      char shift[32];
      std::snprintf(shift, sizeof shift, "СМЕНА %04u", unsigned(record->Number));
      PrintAmount(reg, s, shift, record->Totals[0]);
    }
    // Only the sales total, index 0, goes into the sum and the lines; buys and returns are left
    // out.
    sum += record->Totals[0];
  }
  PrintAmount(reg, s, "ВСЕГО", sum);
  EndDocument(reg, s);
  // Tells the ends of what was found, not of what was asked: a request for 1 to 100 with three
  // shifts on record answers 1 and 3.
  return RangeAnswer(*found.front(), *found.back());
}

std::string FiscalReportByDates(FakeRegister& reg, ReceiptsState& s, std::string_view r, int) {
  const std::array<uint8_t, 3> first = {At(r, 6), At(r, 7), At(r, 8)};
  const std::array<uint8_t, 3> last = {At(r, 9), At(r, 10), At(r, 11)};
  if (DayNumber(first) > DayNumber(last)) Refuse(0x18);  // "Дата первой смены больше даты последней смены"
  return FiscalReport(reg, s, At(r, 5) != 0, true, DayNumber(first), DayNumber(last));
}

std::string FiscalReportBySessions(FakeRegister& reg, ReceiptsState& s, std::string_view r, int) {
  const int first = Word(r, 6);
  const int last = Word(r, 8);
  if (first > last) Refuse(0x17);  // "Номер первой смены больше номера последней смены"
  return FiscalReport(reg, s, At(r, 5) != 0, false, first, last);
}

// Accepts and does nothing, since a fiscal report is finished within its own command and none can
// be running when this arrives.
std::string InterruptFullReport(FakeRegister&, ReceiptsState&, std::string_view, int) { return {}; }

std::string FiscalizationParameters(FakeRegister&, ReceiptsState& s, std::string_view r, int) {
  const size_t number = At(r, 5);
  // Fiscalizations count from 1 in the request, so 0 is refused before the index is formed.
  if (number == 0 || number > s.Fiscalizations.size()) Refuse(kErrBadParameters);
  const Fiscalization& f = s.Fiscalizations[number - 1];
  return Le32(f.TaxPassword) + LittleEndian(f.RNM, 5) + LittleEndian(f.INN, 6) + Le16(f.Session) +
         DateBytes(f.Date);
}

// ---- Full status (11h) ------------------------------------------------------------------------

std::string FullStatus(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  const RegisterState& st = reg.State;
  std::string p;
  p += Byte(op);
  p += "A2";                           // firmware version
  p += Le16(4766);                     // firmware build
  p += DateBytes({30, 1, 6});          // firmware date
  p += Byte(1);                        // logical number
  p += Le16(s.DocumentNumber);
  p += Le16(st.ECRFlags);
  p += Byte(st.Mode);
  p += Byte(st.Submode);
  p += Byte(1);                        // port
  p += "B1";                           // FM version
  p += Le16(16);                       // FM build
  p += DateBytes({1, 2, 3});           // FM date
  p += DateBytes(Service(reg).Date);
  p += DateBytes(Service(reg).Time);
  // An open document counts as an open shift, whatever its kind.
  const bool shiftOpen = Mode(reg) == MODE_SHIFT_OPEN || Mode(reg) == MODE_SHIFT_OVER || Mode(reg) == MODE_DOCUMENT;
  p += Byte(0x01 | (shiftOpen ? 0x40 : 0));  // FM 1 present, shift open
  p += Le32(s.SerialNumber);
  p += Le16(s.SessionNumber);
  p += Le16(static_cast<uint16_t>(2100 - s.FiscalMemory.size()));  // free FM records
  p += Byte(static_cast<int>(s.Fiscalizations.size()));
  p += Byte(16 - static_cast<int>(s.Fiscalizations.size()));
  p += LittleEndian(s.Fiscalizations.empty() ? 0 : s.Fiscalizations.back().INN, 6);
  return p;
}

// ---- Documents and paper ----------------------------------------------------------------------

std::string PrintCliche(FakeRegister& reg, ReceiptsState& s, std::string_view, int) {
  RequirePrinter(reg);
  for (const std::string& line : s.Cliche) Print(s, line);
  return {};
}

std::string PrintTrailer(FakeRegister& reg, ReceiptsState& s, std::string_view, int) {
  RequirePrinter(reg);
  for (const std::string& line : s.Trailer) Print(s, line);
  return {};
}

std::string FinishDocument(FakeRegister& reg, ReceiptsState& s, std::string_view r, int) {
  RequirePrinter(reg);
  // Only the value 1 prints the trailer; any other value is accepted and prints nothing.
  if (At(r, 5) == 1)
    for (const std::string& line : s.Trailer) Print(s, line);
  return {};
}

std::string OpenSession(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  RequirePrinter(reg);
  // The shift opens only from the closed state. The refusal tells an open document apart from any
  // other mode.
  if (Mode(reg) != MODE_SHIFT_CLOSED) Refuse(Mode(reg) == MODE_DOCUMENT ? kErrReceiptOpen : kErrWrongMode);
  reg.State.Mode = MODE_SHIFT_OPEN;
  BeginDocument(s);
  char shift[40];
  std::snprintf(shift, sizeof shift, "ОТКРЫТИЕ СМЕНЫ %04u", unsigned(s.SessionNumber + 1));
  Print(s, shift);
  EndDocument(reg, s);
  return Byte(op);
}

std::string OpenNonfiscal(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  // The same conditions as for a report, so the document may also start in a closed or overdue
  // shift, and it does not open one.
  StartReport(reg);
  // Must be saved before the mode is replaced, because closing or cancelling the document restores
  // it. The kind written below is not a receipt, so sales lines, payments and discounts are
  // refused while it is open.
  s.ModeBeforeDocument = reg.State.Mode;
  s.ReceiptOperator = op;
  reg.State.Mode = static_cast<uint8_t>(MODE_DOCUMENT | (kNonFiscal << 4));
  BeginDocument(s);
  Print(s, "НЕФИСКАЛЬНЫЙ ДОКУМЕНТ");
  return Byte(op);
}

std::string CloseNonfiscal(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  // A receipt is refused here as well, since it has to end through its own close or cancel. The
  // operator is not compared.
  if (Mode(reg) != MODE_DOCUMENT || DocumentKind(reg) != kNonFiscal) Refuse(kErrReceiptClosed);
  EndDocument(reg, s);
  s.ReceiptOperator = 0;
  reg.State.Mode = s.ModeBeforeDocument;
  return Byte(op);
}

std::string PrintAttribute(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  RequirePrinter(reg);
  char head[32];
  std::snprintf(head, sizeof head, "РЕКВИЗИТ %u: ", unsigned(At(r, 5)));
  // Everything from byte 6 is printed as it came, with zero bytes and trailing blanks, unlike the
  // texts that go through TextAt.
  Print(s, head + std::string(r.substr(6)));
  return Byte(op);
}

std::string Feed(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  RequirePrinter(reg);
  // One empty line for each line asked; 0 feeds nothing and still succeeds.
  for (int i = 0; i < At(r, 6); ++i) Print(s, "");
  return Byte(op);
}

std::string PrintWithFont(FakeRegister& reg, ReceiptsState& s, std::string_view r, int op) {
  RequirePrinter(reg);
  // The font in the request is not looked at. A request without text prints an empty line.
  Print(s, TextAt(r, 7));
  return Byte(op);
}

std::string OpenDrawer(FakeRegister&, ReceiptsState& s, std::string_view r, int op) {
  if (At(r, 5) > 1) Refuse(kErrBadParameters);
  // The drawer has no other state than this counter, and the cash register is not touched.
  ++s.DrawerOpens;
  return Byte(op);
}

std::string InterruptTest(FakeRegister& reg, ReceiptsState& s, std::string_view, int op) {
  if (Mode(reg) != MODE_TEST_RUN) Refuse(kErrWrongMode);
  // Whoever puts the register into the test run must have stored the mode to come back to in
  // ResumeMode.
  reg.State.Mode = s.ResumeMode;
  return Byte(op);
}

std::string ContinuePrint(FakeRegister& reg, ReceiptsState&, std::string_view, int op) {
  // Submode 3 is the one in which RequirePrinter refuses with kErrAwaitingContinue; going back to
  // 0 lets commands print again.
  if (reg.State.Submode != 3) Refuse(kErrWrongSubmode);
  reg.State.Submode = 0;
  return Byte(op);
}

// ---- Print buffer (C7h..CAh; C6h is the Z report above) -------------------------------------

std::string ZReportFromBuffer(FakeRegister& reg, ReceiptsState& s, std::string_view, int) {
  // Checked before the buffer is emptied, so a refusal for missing paper does not lose the stored
  // report.
  RequirePrinter(reg);
  // The lines already carry their document number and date from when the report was made, so no
  // new document is begun.
  for (const std::string& line : s.PrintBuffer) Print(s, line);
  s.PrintBuffer.clear();
  return {};
}

std::string BufferLineCount(FakeRegister&, ReceiptsState& s, std::string_view, int) {
  const uint16_t count = static_cast<uint16_t>(s.PrintBuffer.size());
  // The same count goes out twice, in two fields of two bytes.
  return Le16(count) + Le16(count);
}

std::string BufferLine(FakeRegister&, ReceiptsState& s, std::string_view r, int) {
  const size_t line = Word(r, 5);
  // Lines count from 1. Reading one leaves it in the buffer, so it can be asked for again.
  if (line == 0 || line > s.PrintBuffer.size()) Refuse(kErrBadParameters);
  return s.PrintBuffer[line - 1];
}

std::string ClearBuffer(FakeRegister&, ReceiptsState& s, std::string_view, int) {
  s.PrintBuffer.clear();
  return {};
}

}  // namespace

std::string FormatAmount(int64_t amount, bool hundredths) {
  char text[48];
  if (!hundredths) {
    std::snprintf(text, sizeof text, "%" PRId64, amount);
    return text;
  }
  // The sign is printed on its own because integer division loses it for small amounts: -5 / 100
  // is 0, while this way the text is "-0.05".
  const int64_t magnitude = amount < 0 ? -amount : amount;
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%02" PRId64, amount < 0 ? "-" : "", magnitude / 100,
                magnitude % 100);
  return text;
}

// Created on first use, so tests and other command groups can reach the state before or after the
// commands are registered.
ReceiptsState& Receipts(FakeRegister& reg) {
  if (!reg.State.ReceiptsData) reg.State.ReceiptsData = std::make_shared<ReceiptsState>();
  return *reg.State.ReceiptsData;
}

void RegisterReceiptCommands(FakeRegister& reg) {
  Receipts(reg);
  // Another group may answer the full status itself; it keeps its own then.
  if (!reg.HasHandler(0x11)) Add(reg, 0x11, Access::Operator, 5, FullStatus);

  // The minimum length covers the command byte and all fixed fields: five bytes up to the
  // quantity, five each for quantity and price, one department and four tax bytes make 20. The
  // text behind them is optional. A minimum below the highest index a body reads would let it read
  // past the request.
  Add(reg, 0x80, Access::Operator, 20, Sale);
  Add(reg, 0x81, Access::Operator, 20, Buy);
  Add(reg, 0x82, Access::Operator, 20, ReturnSale);
  Add(reg, 0x83, Access::Operator, 20, ReturnBuy);
  Add(reg, 0x84, Access::Operator, 20, Storno);
  // Five bytes, four payments of five, two for the percentage and four tax bytes make 31, which is
  // where the text begins.
  Add(reg, 0x85, Access::Operator, 31, CloseReceipt);
  Add(reg, 0x86, Access::Operator, 14, Discount);
  Add(reg, 0x87, Access::Operator, 14, Charge);
  Add(reg, 0x88, Access::Operator, 5, CancelReceipt);
  Add(reg, 0x89, Access::Operator, 5, SubTotal);
  Add(reg, 0x8A, Access::Operator, 14, StornoDiscount);
  Add(reg, 0x8B, Access::Operator, 14, StornoCharge);
  Add(reg, 0x8C, Access::Operator, 5, RepeatDocument);
  Add(reg, 0x8D, Access::Operator, 6, OpenCheck);
  Add(reg, 0x50, Access::Operator, 10, CashIncome);
  Add(reg, 0x51, Access::Operator, 10, CashOutcome);

  Add(reg, 0x40, Access::Administrator, 5, XReport);
  Add(reg, 0x41, Access::Administrator, 5, ZReport);
  Add(reg, 0x42, Access::Administrator, 5, DepartmentReport);
  Add(reg, 0x43, Access::Administrator, 5, TaxReport);
  Add(reg, 0x2C, Access::Administrator, 5, OperationRegReport);
  Add(reg, 0x27, Access::Administrator, 5, ResetSummary);

  Add(reg, 0x60, Access::Administrator, 9, SetSerialNumber);
  // Asks for no password, so a request of the command byte alone is long enough.
  Add(reg, 0x61, Access::None, 1, InitFM);
  Add(reg, 0x62, Access::Administrator, 6, FMRecordsSum);
  Add(reg, 0x63, Access::Administrator, 5, LastFMRecordDate);
  Add(reg, 0x64, Access::Administrator, 5, RangeDatesAndSessions);
  Add(reg, 0x65, Access::Administrator, 20, FiscalizationCmd);
  Add(reg, 0x66, Access::Administrator, 12, FiscalReportByDates);
  Add(reg, 0x67, Access::Administrator, 10, FiscalReportBySessions);
  Add(reg, 0x68, Access::Administrator, 5, InterruptFullReport);
  Add(reg, 0x69, Access::Administrator, 6, FiscalizationParameters);

  Add(reg, 0x52, Access::Operator, 5, PrintCliche);
  Add(reg, 0x53, Access::Operator, 6, FinishDocument);
  Add(reg, 0x54, Access::Operator, 5, PrintTrailer);
  Add(reg, 0xE0, Access::Operator, 5, OpenSession);
  Add(reg, 0xE2, Access::Operator, 5, OpenNonfiscal);
  Add(reg, 0xE3, Access::Operator, 5, CloseNonfiscal);
  Add(reg, 0xE4, Access::Operator, 7, PrintAttribute);
  Add(reg, 0x29, Access::Operator, 7, Feed);
  Add(reg, 0x2F, Access::Operator, 7, PrintWithFont);
  Add(reg, 0x28, Access::Operator, 6, OpenDrawer);
  Add(reg, 0x2B, Access::Operator, 5, InterruptTest);
  Add(reg, 0xB0, Access::Operator, 5, ContinuePrint);

  Add(reg, 0xC6, Access::Administrator, 5, ZReportInBuffer);
  Add(reg, 0xC7, Access::Operator, 5, ZReportFromBuffer);
  Add(reg, 0xC8, Access::Operator, 5, BufferLineCount);
  Add(reg, 0xC9, Access::Operator, 7, BufferLine);
  Add(reg, 0xCA, Access::Operator, 5, ClearBuffer);
}

}  // namespace fakereg
