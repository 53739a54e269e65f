/*
 * Plays tables of engine calls against a register and, after each call, compares the result code,
 * the exact commands received and, where a step asks for it, the engine's properties. Scenarios()
 * builds the tables from closures that load properties and then call one engine method.
 * RunScenario walks a table in order on one engine and empties the register's log through
 * RegisterSide after each action. The password, the open receipt, the shift and answers already
 * fetched carry over between steps, so moving a step changes what later ones must expect, and a
 * table needs a new engine and a new register.
 */
#pragma once
// The main road as data: receipts, returns, cancelling, wrong passwords and states, cash in
// and out, X and Z reports, step by step through the engine against the fake register. Each
// step names the commands the register must have received (their data fields, in order), the
// result, and what the engine's properties then show. The same tables run against the fake
// in this process and against the fake on a pty (natively, and under Wine through COMn).
//
// Amounts: the fake counts in hundredths (its point-position flag is set) unless a scenario
// switches it to whole units.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/FakeRegister.h"
#include "fakes/FakeRegisterReceipts.h"
#include "fakes/FakeRegisterService.h"
#include "fakes/ScriptedDriver.h"
#include "unit/engine/TestBytes.h"

namespace receipttest {

using tamok_test::Hex;

using tamok_test::Text40;

// The text field expected when StringForPrinting is empty: the full 40 bytes, all zero. The count
// constructor matters, because a string built from a literal would end at its first zero byte.
inline const std::string kNoText = std::string(40, '\0');
// Data of the full status query with the system administrator's password (30).
inline const std::string kStatus = Hex("11 1E000000");
// A single byte with no password after it. The tables expect it once per engine, just ahead of the
// first registration: in AReturnPaysOutOfTheDrawer the cash-in goes without it and the return that
// follows brings it.
inline const std::string kDeviceType = Hex("FC");

// The register a scenario talks to.
class RegisterSide {
 public:
  // The pty test owns its side through a pointer to this base, and LocalPtySide stops its
  // transport and removes its folder in its destructor, so destruction has to be virtual.
  virtual ~RegisterSide() = default;
  // Points the engine at the register.
  virtual void Install(TFiscalPrinter& engine) = 0;
  // The commands the register executed since the last call, each as hexadecimal pairs.
  virtual std::vector<std::string> TakeRequests() = 0;
  // Runs a check on the register's own state; false when the register is in another process.
  virtual bool Inspect(const std::function<void(fakereg::FakeRegister&)>& check) = 0;
};

// One engine call with everything it must cause. The request list is compared whole and in order,
// so a query the engine adds by itself, such as a status or device type request, has to be listed
// too, and an empty list means that nothing may be sent.
struct Step {
  std::string name;
  // Loads the properties and makes the call, and returns the engine's result code. It runs on the
  // engine the earlier steps used, so a property it does not set keeps its last value.
  std::function<int32_t(TFiscalPrinter&)> action;
  // Expected both as the return value and in ResultCode. Refusals are ordinary expectations here,
  // for example 70 when the drawer holds too little cash.
  int32_t result;
  std::vector<std::string> requests;  // data fields (bytes) the register must have received
  // Runs after the requests were compared. The engine is const here, so a check can read
  // properties but cannot call the command methods, which would put extra requests into the next
  // step's list.
  std::function<void(const TFiscalPrinter&)> check = nullptr;
};

// A run of dependent steps that assumes a register with no documents and a closed shift at the
// start.
struct Scenario {
  // Also becomes the gtest parameter name, so it must be unique in the table and made of letters
  // and digits. Only the pointer is kept; a string literal lives long enough.
  const char* name;
  std::vector<Step> steps;
  // What the register itself holds at the end (in-process registers only).
  std::function<void(fakereg::FakeRegister&)> registerCheck = nullptr;
};

// ---- Step builders ------------------------------------------------------------------------

inline std::function<int32_t(TFiscalPrinter&)> Registration(int32_t (TFiscalPrinter::*op)(),
                                                           double quantity, TMoney price,
                                                           int department, int tax,
                                                           const std::string& text) {
  // Captures by value because the closure runs long after the builder's arguments are gone; text
  // in particular may be bound to a temporary.
  return [=](TFiscalPrinter& p) {
    // The command carries thousandths: 1.5 becomes 1500, which is DC 05 00 00 00 with the low byte
    // first.
    p.Quantity = quantity;
    // Engine money has four decimals and the register counts hundredths, so 100000 (10.00) goes
    // out as 1000, or E8 03 00 00 00.
    p.Price = price;
    p.Department = department;
    p.Tax1 = tax;
    // The engine keeps its properties between calls, so unused taxes are cleared or they would
    // show up in the last tax bytes of the command.
    p.Tax2 = p.Tax3 = p.Tax4 = 0;
    p.StringForPrinting = text;
    return (p.*op)();
  };
}

inline std::function<int32_t(TFiscalPrinter&)> WithSumm1(int32_t (TFiscalPrinter::*op)(),
                                                        TMoney summ1) {
  // Serves discounts and charges as well as cash in and out. The latter two send only the password
  // and the sum, so the taxes and text cleared here make no difference to them.
  return [=](TFiscalPrinter& p) {
    p.Summ1 = summ1;
    p.Tax1 = p.Tax2 = p.Tax3 = p.Tax4 = 0;
    p.StringForPrinting.clear();
    return (p.*op)();
  };
}

inline std::function<int32_t(TFiscalPrinter&)> Close(TMoney cash, TMoney cashless = 0) {
  return [=](TFiscalPrinter& p) {
    // Has to be set afresh for each close, since a subtotal leaves its own result in Summ1: 175000
    // after the first scenario's subtotal, where 200000 is then paid.
    p.Summ1 = cash;
    p.Summ2 = cashless;
    // The close command has room for four payments, and a sum left in one of these would count
    // towards what was paid.
    p.Summ3 = p.Summ4 = 0;
    p.DiscountOnCheck = 0;
    p.Tax1 = p.Tax2 = p.Tax3 = p.Tax4 = 0;
    p.StringForPrinting.clear();
    return p.CloseCheck();
  };
}

inline std::function<int32_t(TFiscalPrinter&)> Call(int32_t (TFiscalPrinter::*op)()) {
  // Sets nothing beforehand, so the method works with whatever properties and password the earlier
  // steps left.
  return [=](TFiscalPrinter& p) { return (p.*op)(); };
}

inline std::function<int32_t(TFiscalPrinter&)> CashRegisterOf(int number) {
  return [=](TFiscalPrinter& p) {
    p.RegisterNumber = number;
    return p.GetCashReg();
  };
}

inline std::function<int32_t(TFiscalPrinter&)> AsPassword(int32_t password,
                                                         int32_t (TFiscalPrinter::*op)()) {
  return [=](TFiscalPrinter& p) {
    // The password stays in force after this step. In AWrongPassword the cash-in that follows the
    // refused sale still goes out with 12345 (39 30 00 00), until a later step sets another.
    p.SetPasswordValue(password);
    return (p.*op)();
  };
}

inline std::string CashRegisterRequest(int number) {
  // The register number is a single byte, so 241 is appended as F1 and the number must stay within
  // 0 to 255.
  return Hex("1A 1E000000") + char(number);
}

// ---- The scenarios ------------------------------------------------------------------------

inline std::vector<Scenario> Scenarios() {
  using P = TFiscalPrinter;
  // The first receipt adds up as 15.00 + 7.00 - 3.50 - 1.50 + 0.50 = 17.50, so 20.00 in cash gives
  // 2.50 change. A full status query is expected before the first command that carries money,
  // unless an earlier step has already fetched the status; that is why kStatus moves between steps
  // from one table to another.
  return {
      {"SeveralSalesStornoDiscountAndCharge",
       {
           {"sale 1.5 x 10.00", Registration(&P::Sale, 1.5, 100000, 1, 1, "Хлеб"), 0,
            {kDeviceType, kStatus, Hex("80 1E000000 DC05000000 E803000000 01 01000000") + Text40("Хлеб")}},
           {"sale 2 x 3.50", Registration(&P::Sale, 2, 35000, 2, 2, "Молоко"), 0,
            {Hex("80 1E000000 D007000000 5E01000000 02 02000000") + Text40("Молоко")}},
           {"storno 1 x 3.50", Registration(&P::Storno, 1, 35000, 2, 2, "Молоко"), 0,
            {Hex("84 1E000000 E803000000 5E01000000 02 02000000") + Text40("Молоко")}},
           {"discount 1.50", WithSumm1(&P::Discount, 15000), 0,
            {Hex("86 1E000000 9600000000 00000000") + kNoText}},
           {"charge 0.50", WithSumm1(&P::Charge, 5000), 0,
            {Hex("87 1E000000 3200000000 00000000") + kNoText}},
           {"subtotal", Call(&P::CheckSubTotal), 0, {Hex("89 1E000000")},
            [](const P& p) { EXPECT_EQ(p.Summ1, 175000); }},
           {"close with 20.00 cash", Close(200000), 0,
            {Hex("85 1E000000 D007000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.Change, 25000); }},
           {"status", Call(&P::GetECRStatus), 0, {kStatus},
            [](const P& p) {
              // The whole receipt counts as one document, however many sales and corrections it
              // holds.
              EXPECT_EQ(p.DocumentNumber, 1);
              // Mode 2 is what the tables expect with the shift open and no receipt open; with the
              // shift closed they expect 4.
              EXPECT_EQ(p.ECRMode, 2);
            }},
           {"cash in the drawer", CashRegisterOf(241), 0, {CashRegisterRequest(241)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 175000); }},
           {"tax A of sales", CashRegisterOf(225), 0, {CashRegisterRequest(225)},
            // 15.00 with 18 % included: 2.29.
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 22900); }},
       },
       [](fakereg::FakeRegister& reg) {
         const fakereg::ReceiptsState& s = fakereg::Receipts(reg);
         EXPECT_EQ(s.DocumentNumber, 1);
         // The register's own fields are in hundredths, so 1750 here is the 175000 the engine
         // showed.
         EXPECT_EQ(s.LastTotal, 1750);
         EXPECT_EQ(s.LastChange, 250);
         auto& registers = fakereg::Service(reg).CashRegisters;
         EXPECT_EQ(registers[121], 1500);  // department 1
         // 7.00 sold less 3.50 taken back.
         EXPECT_EQ(registers[125], 350);   // department 2, after the storno
         EXPECT_EQ(registers[185], 150);   // discounts
         EXPECT_EQ(registers[189], 50);    // charges
         // 3.50 x 10 / 110 = 0.318, rounded to 0.32. The discount and the charge were sent without
         // a tax, so they leave the tax sums alone.
         EXPECT_EQ(registers[229], 32);    // tax B: 3.50 with 10 % included
       }},

      {"AReturnPaysOutOfTheDrawer",
       {
           {"cash in 100.00", WithSumm1(&P::CashIncome, 1000000), 0,
            {kStatus, Hex("50 1E000000 1027000000")},
            [](const P& p) { EXPECT_EQ(p.DocumentNumber, 1); }},
           {"return 1 x 25.00", Registration(&P::ReturnSale, 1, 250000, 1, 1, "Возврат"), 0,
            {kDeviceType, Hex("82 1E000000 E803000000 C409000000 01 01000000") + Text40("Возврат")}},
           {"close paying 25.00 out", Close(250000), 0,
            {Hex("85 1E000000 C409000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.Change, 0); }},
           {"cash in the drawer", CashRegisterOf(241), 0, {CashRegisterRequest(241)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 750000); }},
           {"cash paid for returns", CashRegisterOf(195), 0, {CashRegisterRequest(195)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 250000); }},
           {"return 1 x 80.00", Registration(&P::ReturnSale, 1, 800000, 1, 1, ""), 0,
            {Hex("82 1E000000 E803000000 401F000000 01 01000000") + kNoText}},
           {"close beyond the cash", Close(800000), 70,
            {Hex("85 1E000000 401F000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.ResultCodeDescription, "Не хватает наличности в кассе"); }},
           {"cancel it", Call(&P::CancelCheck), 0, {Hex("88 1E000000")}},
       },
       [](fakereg::FakeRegister& reg) {
         // The cash-in, the paid return and the cancelled return make three. The refused close
         // adds none.
         EXPECT_EQ(fakereg::Receipts(reg).DocumentNumber, 3);
         // 100.00 - 25.00 = 75.00; the return of 80.00 was cancelled before any cash left the
         // drawer.
         EXPECT_EQ(fakereg::Service(reg).CashRegisters[241], 7500);
       }},

      {"ACancelledReceipt",
       {
           {"sale 3 x 1.00", Registration(&P::Sale, 3, 10000, 1, 0, "Спички"), 0,
            {kDeviceType, kStatus, Hex("80 1E000000 B80B000000 6400000000 01 00000000") + Text40("Спички")}},
           {"cancel", Call(&P::CancelCheck), 0, {Hex("88 1E000000")}},
           {"status", Call(&P::GetECRStatus), 0, {kStatus},
            [](const P& p) {
              // A cancelled receipt still uses up a document number, and the sale that began it
              // leaves the shift open.
              EXPECT_EQ(p.DocumentNumber, 1);
              EXPECT_EQ(p.ECRMode, 2);
            }},
           {"cancel again", Call(&P::CancelCheck), 85, {Hex("88 1E000000")},
            [](const P& p) { EXPECT_EQ(p.ResultCodeDescription, "Чек закрыт - операция невозможна"); }},
           {"cash in the drawer", CashRegisterOf(241), 0, {CashRegisterRequest(241)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 0); }},
       },
       [](fakereg::FakeRegister& reg) {
         // The tape is searched by whole lines, so the text must equal an entry exactly and not
         // merely occur in one.
         const auto& tape = fakereg::Receipts(reg).Tape;
         EXPECT_NE(std::find(tape.begin(), tape.end(), "ЧЕК АННУЛИРОВАН"), tape.end());
       }},

      {"AWrongPassword",
       {
           {"status", Call(&P::GetECRStatus), 0, {kStatus}},
           {"sale as nobody", AsPassword(12345, &P::Sale2), 79,
            {kDeviceType, Hex("80 39300000 0000000000 0000000000 00 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.ResultCodeDescription, "Неверный пароль"); }},
           {"cash in as nobody", WithSumm1(&P::CashIncome, 10000), 79,
            {Hex("50 39300000 6400000000")}},
           {"X report as a cashier", AsPassword(1, &P::PrintReportWithoutCleaning), 79,
            {Hex("40 01000000")}},
           {"status as the administrator", AsPassword(30, &P::GetECRStatus), 0, {kStatus},
            [](const P& p) {
              // Still 4, with no documents: the refused sale, cash-in and report neither opened
              // the shift nor were numbered.
              EXPECT_EQ(p.ECRMode, 4);
              EXPECT_EQ(p.DocumentNumber, 0);
            }},
       }},

      {"CommandsInTheWrongState",
       {
           {"subtotal without a receipt", Call(&P::CheckSubTotal), 85, {kStatus, Hex("89 1E000000")}},
           {"Z report with the shift closed", Call(&P::PrintReportWithCleaning), 61, {Hex("41 1E000000")},
            [](const P& p) { EXPECT_EQ(p.ResultCodeDescription, "Смена не открыта - операция невозможна"); }},
           {"sale 2 x 5.00", Registration(&P::Sale, 2, 50000, 1, 0, ""), 0,
            {kDeviceType, Hex("80 1E000000 D007000000 F401000000 01 00000000") + kNoText}},
           {"a return inside a sale", Registration(&P::ReturnSale, 1, 50000, 1, 0, ""), 74,
            {Hex("82 1E000000 E803000000 F401000000 01 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.ResultCodeDescription, "Открыт чек - операция невозможна"); }},
           {"cash in inside a receipt", WithSumm1(&P::CashIncome, 100000), 74, {Hex("50 1E000000 E803000000")}},
           {"X report inside a receipt", Call(&P::PrintReportWithoutCleaning), 74, {Hex("40 1E000000")}},
           {"a discount over the subtotal", WithSumm1(&P::Discount, 200000), 90,
            {Hex("86 1E000000 D007000000 00000000") + kNoText}},
           {"too little payment", Close(50000), 69,
            {Hex("85 1E000000 F401000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.ResultCodeDescription, "Cумма всех типов оплаты меньше итога чека"); }},
           {"cashless over the total", Close(0, 150000), 77,
            {Hex("85 1E000000 0000000000 DC05000000 0000000000 0000000000 0000 00000000") + kNoText}},
           {"close exactly", Close(100000), 0,
            {Hex("85 1E000000 E803000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.Change, 0); }},
       }},

      {"CashInAndOut",
       {
           {"cash in 100.00", WithSumm1(&P::CashIncome, 1000000), 0,
            {kStatus, Hex("50 1E000000 1027000000")},
            [](const P& p) { EXPECT_EQ(p.DocumentNumber, 1); }},
           {"cash out 30.00", WithSumm1(&P::CashOutcome, 300000), 0, {Hex("51 1E000000 B80B000000")},
            [](const P& p) { EXPECT_EQ(p.DocumentNumber, 2); }},
           {"cash out beyond the drawer", WithSumm1(&P::CashOutcome, 800000), 70,
            {Hex("51 1E000000 401F000000")}},
           {"cash in the drawer", CashRegisterOf(241), 0, {CashRegisterRequest(241)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 700000); }},
           {"cash in of the shift", CashRegisterOf(242), 0, {CashRegisterRequest(242)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 1000000); }},
           {"cash out of the shift", CashRegisterOf(243), 0, {CashRegisterRequest(243)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 300000); }},
       }},

      {"XAndZReports",
       {
           {"sale 1 x 10.00", Registration(&P::Sale, 1, 100000, 1, 1, ""), 0,
            {kDeviceType, kStatus, Hex("80 1E000000 E803000000 E803000000 01 01000000") + kNoText}},
           {"close", Close(100000), 0,
            {Hex("85 1E000000 E803000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText}},
           {"X report", Call(&P::PrintReportWithoutCleaning), 0, {Hex("40 1E000000")}},
           {"Z report", Call(&P::PrintReportWithCleaning), 0, {Hex("41 1E000000")}},
           {"status", Call(&P::GetECRStatus), 0, {kStatus},
            [](const P& p) {
              EXPECT_EQ(p.ECRMode, 4);
              EXPECT_EQ(p.SessionNumber, 1);
              // The receipt, the X report and the Z report each take a number; the second Z report
              // comes after this query and is refused.
              EXPECT_EQ(p.DocumentNumber, 3);
            }},
           {"second Z report", Call(&P::PrintReportWithCleaning), 61, {Hex("41 1E000000")}},
           {"sales of the new shift", CashRegisterOf(193), 0, {CashRegisterRequest(193)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 0); }},
           {"cash stays in the drawer", CashRegisterOf(241), 0, {CashRegisterRequest(241)},
            [](const P& p) { EXPECT_EQ(p.ContentsOfCashRegister, 100000); }},
       },
       [](fakereg::FakeRegister& reg) {
         const fakereg::ReceiptsState& s = fakereg::Receipts(reg);
         // ASSERT rather than EXPECT, because the next lines index the first entry and must not
         // run on an empty list. It leaves only this lambda.
         ASSERT_EQ(s.FiscalMemory.size(), 1u);
         EXPECT_EQ(s.FiscalMemory[0].Number, 1);
         EXPECT_EQ(s.FiscalMemory[0].Totals[0], 1000);
         const auto& tape = s.Tape;
         EXPECT_NE(std::find(tape.begin(), tape.end(), "СУТОЧНЫЙ ОТЧЕТ БЕЗ ГАШЕНИЯ"), tape.end());
         EXPECT_NE(std::find(tape.begin(), tape.end(), "СМЕНА 0001 ЗАКРЫТА"), tape.end());
       }},

      {"ARegisterWithoutDecimals",
       {
           {"whole units", [](P& p) {
              // The switch comes before the first sale so that the status query sent with that
              // sale already sees whole units. The change follows from the rounded amounts: 13 -
              // 10 = 3, shown by the engine as 30000, not the 2.01 that 12.50 - 10.49 would give.
              p.PointPosition = false;
              return p.SetPointPosition();
            }, 0, {Hex("20 1E000000 00")}},
           // 10.49 becomes 10 units, 12.50 becomes 13: half away from zero.
           {"sale 1 x 10.49", Registration(&P::Sale, 1, 104900, 1, 0, ""), 0,
            {kDeviceType, kStatus, Hex("80 1E000000 E803000000 0A00000000 01 00000000") + kNoText}},
           {"close with 12.50", Close(125000), 0,
            {Hex("85 1E000000 0D00000000 0000000000 0000000000 0000000000 0000 00000000") + kNoText},
            [](const P& p) { EXPECT_EQ(p.Change, 30000); }},
       }},
  };
}

// Runs the scenario step by step; every failure names the step.
inline void RunScenario(const Scenario& scenario, TFiscalPrinter& engine, RegisterSide& side) {
  side.Install(engine);
  // Drops whatever the register logged before the first step, which would otherwise be counted as
  // that step's requests.
  side.TakeRequests();
  for (const Step& step : scenario.steps) {
    SCOPED_TRACE(step.name);
    // EXPECT lets the run go on after a mismatch. As later steps build on this one, the first
    // failure reported is the one to look at.
    EXPECT_EQ(step.action(engine), step.result) << engine.ResultCodeDescription;
    EXPECT_EQ(engine.ResultCode, step.result);
    std::vector<std::string> expected;
    // Both sides are compared as hexadecimal text, the form TakeRequests returns, which also keeps
    // a mismatch readable.
    for (const std::string& r : step.requests) expected.push_back(fakereg::ToHex(r));
    // Taking the log also empties it, so this happens on every step, including refused ones;
    // otherwise the requests would spill into the next comparison.
    EXPECT_EQ(side.TakeRequests(), expected);
    if (step.check) step.check(engine);
  }
  // Comes last because it looks at the final state. With a register in another process Inspect
  // returns false without calling the check, and the scenario then rests on its steps alone.
  if (scenario.registerCheck) side.Inspect(scenario.registerCheck);
}

// gtest names a scenario by its name rather than its bytes.
inline void PrintTo(const Scenario& scenario, std::ostream* os) { *os << scenario.name; }

inline std::string ScenarioName(const testing::TestParamInfo<Scenario>& info) {
  return info.param.name;
}

}  // namespace receipttest
