#pragma once
// The document journal: a text copy of the receipts the register prints, line by line as the
// receipt tape shows them. The engine calls it around every command while JournalEnabled is
// on. The journal never talks to the register itself: every query it makes is an ordinary
// operation of the engine (so each is a command with its own hooks), and it reads what it
// needs from the engine's properties.
//
// The line layout depends on the register model: the base layout (40 columns) and two
// variants with their own width, headers and closing lines (SelectClass).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinterData.h"

class TFiscalPrinter;

struct TTaxRec {
  std::string Name;
  double Rate = 0;  // percent
};

struct TOperatorRec {
  std::string Name;
  int32_t Password = 0;
};

class TPrinterJournal {
 public:
  explicit TPrinterJournal(TFiscalPrinter& owner);
  virtual ~TPrinterJournal() = default;
  TPrinterJournal(const TPrinterJournal&) = delete;
  TPrinterJournal& operator=(const TPrinterJournal&) = delete;

  // The journal class of a register model (UModel): 0 the 36-column layout, 7 and 14 the
  // 50-column layout, any other the base layout.
  static std::unique_ptr<TPrinterJournal> SelectClass(int32_t model, TFiscalPrinter& owner);

  virtual void ReadHeaderLines();
  virtual void ReadTrailerLines();
  virtual int LineWidth() const;
  virtual void AddDocumentHeader(int type);
  // Reads taxes, cliche and advertisement lines, payment names, operators, the EKLZ number
  // and the quantity-line switch, working under the system administrator's password; the
  // caller's password is back afterwards however it ends. Failures go to the caller.
  virtual void InitJournal();
  // After a command: records its lines. A failed query ends the record and goes to the
  // caller (the engine logs it; the command stands); the lines added so far stay.
  virtual void CommandDone(uint8_t code);
  // Before a command: for the close of a receipt (85h) takes the subtotal. Failures go to
  // the caller (the command is then not sent); Summ1 is the caller's again in any case.
  virtual void CommandStarting(uint8_t code);

  // Everything but the owner, from another journal (the layout is bound once the model is
  // known; what the unbound journal held goes on).
  void TakeStateFrom(TPrinterJournal& other);

  // The decimal separator of the amounts ('.' unless the process sets another).
  static char DecimalSeparator();
  static void SetDecimalSeparator(char separator);
  // "%.2f" of kopecks, "%.3f" of thousandths, with the decimal separator.
  static std::string FormatFixed(int64_t units, int decimals);
  // Kopecks of a money value, halves away from zero.
  static int64_t MoneyToKopecks(TMoney value);

  TFiscalPrinter& Owner;
  std::vector<std::string> HeaderLines;
  std::vector<std::string> TrailerLines;
  std::vector<std::string> Rows;
  bool ReceiptStarted = false;
  std::string EKLZNumber;
  int32_t SavedPassword = 0;
  TMoney Subtotal = 0;
  std::array<TTaxRec, 4> Taxes{};
  std::array<TOperatorRec, 30> Operators{};
  std::array<std::string, 4> PayNames{};
  bool QuantityLineAlways = false;

 protected:
  // Raises the engine's failure (code and text) when result is not 0.
  void Check(int32_t result);
  std::string ReadTableString(int table, int row, int field);
  int32_t ReadTableInteger(int table, int row, int field);
  int32_t ReadOperationRegister(int number);
  void AddLine(const std::string& text);
  void AddLines(const std::vector<std::string>& lines);
  std::string AlignRight(const std::string& left, const std::string& right) const;
  std::string AmountLine(const std::string& label, int64_t kopecks) const;
  std::string TaxLetters(const TFiscalPrinterData& command) const;
  std::string OperatorName() const;
  static std::string DocumentTypeName(int type);
  std::string SerialText() const;
  std::string INNText() const;
  std::string Separator() const;
  void UseSysAdminPassword();
  void RestorePassword();

  // The records, given the properties as the command left them.
  void SaleLines(const TFiscalPrinterData& command, int type);
  void CloseLines(const TFiscalPrinterData& command);
  void PaymentLines(const TFiscalPrinterData& command);
  // Records one successful command; what it raises ends the record.
  virtual void RecordCommand(uint8_t code, const TFiscalPrinterData& command);
};

// 36 columns; cliche from table 4 rows 4..6, advertisement rows 1..3; a three-line header.
class TPrinterJournalLunda : public TPrinterJournal {
 public:
  using TPrinterJournal::TPrinterJournal;
  void ReadHeaderLines() override;
  void ReadTrailerLines() override;
  int LineWidth() const override;
  void AddDocumentHeader(int type) override;
};

// 50 columns; cliche from table 4 rows 23..26, as many advertisement rows as table 1 names;
// a two-line header; the close adds the discount, the EKLZ number and the control-tape line.
class TPrinterJournalPelta : public TPrinterJournal {
 public:
  using TPrinterJournal::TPrinterJournal;
  void ReadHeaderLines() override;
  void ReadTrailerLines() override;
  int LineWidth() const override;
  void AddDocumentHeader(int type) override;

  // The most data blocks searched for the control-tape line of one document.
  static constexpr int MaxControlTapeBlocks = 1000;

 protected:
  void RecordCommand(uint8_t code, const TFiscalPrinterData& command) override;
  void CloseLinesPelta(const TFiscalPrinterData& command);
  std::string ControlTapeLine();
};
