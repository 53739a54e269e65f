// The mobile-payment hand-over of Sale, ShowPayParams and the card-payment members, against
// the scripted link and the fake payment component.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/FiscalPrinter.h"
#include "fakes/FakePayment.h"
#include "fakes/ScriptedDriver.h"
#include "link/DriverError.h"
#include "unit/engine/EngineFixture.h"

namespace tamok_test {
namespace {

using Calls = std::vector<std::string>;

// Reads the third byte of a sent frame, where these tests expect the command code. The cast
// matters for codes such as 0x80, which would compare as negative where char is signed. The frame
// must hold at least three bytes.
uint8_t CodeOf(const SentFrame& f) { return uint8_t(f.frame[2]); }

// By default every condition for a hand-over is met: the feature is on and Department equals
// PayDepartment. A test that wants an ordinary sale moves Department away and scripts a register
// answer.
class MobilePayment : public EngineTest {
 protected:
  MobilePayment() : script(std::make_shared<FakePaymentScript>()) {
    // The owner stands for the automation object that the component is given.
    engine = std::make_unique<TFiscalPrinter>(&owner);
    ScriptedDriver::Install(*engine, link);
    KnowFactors();
    engine->MobilePayEnabled = true;
    engine->PayDepartment = 15;
    // Differs from the 15 above, so "Department=7" in the call log proves that the component
    // receives this value and not the department of the sale.
    engine->RealPayDepartment = 7;
    engine->Department = 15;
    engine->SetPasswordValue(1234);
    engine->SetPaymentFactory(FakePayment::Factory(script));
  }

  // Only its address matters; the tests compare it with the pointer that reaches the component.
  int owner = 0;
  std::shared_ptr<FakePaymentScript> script;
};

TEST_F(MobilePayment, OnlyASaleInThePaymentDepartmentIsHandedOverWhileSwitchedOn) {
  struct Case {
    bool enabled;
    int32_t payDepartment;
    int32_t department;
    bool handedOver;
  };
  // The last row uses 3 for both departments, showing that the match decides and not the number
  // 15.
  const Case cases[] = {
      {true, 15, 15, true}, {true, 15, 14, false}, {false, 15, 15, false}, {true, 3, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.department);
    script->calls.clear();
    link->sent.clear();
    KnowFactors();
    engine->MobilePayEnabled = c.enabled;
    engine->PayDepartment = c.payDepartment;
    engine->Department = c.department;
    // Only a sale that goes to the register needs an answer; a handed-over one must send no frame
    // at all.
    if (!c.handedOver) link->AnswerOk(0x80, "\x1E");
    EXPECT_EQ(engine->Sale(), 0);
    if (c.handedOver) {
      EXPECT_TRUE(link->sent.empty());
      EXPECT_EQ(script->calls, (Calls{"Password=1234", "Department=7", "Pay"}));
    } else {
      ASSERT_EQ(link->sent.size(), 1u);
      EXPECT_EQ(CodeOf(link->sent[0]), 0x80);
      EXPECT_TRUE(script->calls.empty());
    }
  }
}

// SaleEx folds the quantity into the price before the hand-over: 2 x 35000 becomes quantity 1 at
// 70000, and the multiplication moves into the text. The caller's own values must be back once it
// returns.
TEST_F(MobilePayment, SaleExInThePaymentDepartmentIsHandedOverWithItsLine) {
  engine->Quantity = 2;
  engine->Price = 35000;  // 3.50
  engine->StringForPrinting = "Связь";
  double quantity = 0;
  TMoney price = 0;
  std::string text;
  // The fields are copied while Pay runs, because after SaleEx returns they hold the caller's
  // values again.
  script->duringPay = [&] {
    quantity = engine->Quantity;
    price = engine->Price;
    text = engine->StringForPrinting;
  };
  EXPECT_EQ(engine->SaleEx(), 0);
  EXPECT_TRUE(link->sent.empty());
  EXPECT_EQ(script->calls, (Calls{"Password=1234", "Department=7", "Pay"}));
  // The component sees the registration as the Ex form lays it out.
  EXPECT_EQ(quantity, 1);
  EXPECT_EQ(price, 70000);
  // Five chars cover the whole word only if narrow literals use one byte per Cyrillic letter; in
  // UTF-8 the word takes ten bytes and the comparison would fail.
  EXPECT_EQ(text.substr(0, 5), "Связь");
  // The expected tail is 15 characters long: 8 for the quantity, 3 for the separator and 4 for the
  // price. A shorter text would make substr throw.
  EXPECT_EQ(text.substr(text.size() - 15), "2.000000 X 3.50");
  EXPECT_EQ(engine->Quantity, 2);
  EXPECT_EQ(engine->Price, 35000);
  EXPECT_EQ(engine->StringForPrinting, "Связь");

  // In another department it is an ordinary registration.
  script->calls.clear();
  KnowFactors();
  engine->Department = 14;
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->SaleEx(), 0);
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(CodeOf(link->sent[0]), 0x80);
  EXPECT_TRUE(script->calls.empty());
}

// Runs under the same settings that make Sale hand over, yet sends its frame. This gives the
// component a way to register a payment without starting another one.
TEST_F(MobilePayment, Sale2NeverHandsOver) {
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->Sale2(), 0);
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(CodeOf(link->sent[0]), 0x80);
  EXPECT_TRUE(script->calls.empty());
}

// A zero answer gives 0, or E_PAYMENTOK when SaleError is set. A nonzero answer, negative
// included, gives E_PAYMENTERROR whatever SaleError says, with the text taken from the component.
TEST_F(MobilePayment, TheComponentsAnswerIsMappedToTheResult) {
  struct Case {
    int32_t result;
    bool saleError;
    int32_t code;
    std::string description;
    Calls calls;
  };
  const Calls paid{"Password=1234", "Department=7", "Pay"};
  // The description is fetched only after a refusal, so a paid case must not show this extra call.
  Calls refused = paid;
  refused.push_back("ResultDescription");
  const Case cases[] = {
      {0, false, 0, "Ошибок нет", paid},
      {0, true, E_PAYMENTOK, "Оплата выполнена успешно", paid},
      {5, false, E_PAYMENTERROR, "Недостаточно средств", refused},
      {-1, true, E_PAYMENTERROR, "Недостаточно средств", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    script->calls.clear();
    script->result = c.result;
    script->text = "Недостаточно средств";
    engine->SaleError = c.saleError;
    EXPECT_EQ(engine->Sale(), c.code);
    EXPECT_EQ(engine->ResultCode, c.code);
    EXPECT_EQ(engine->ResultCodeDescription, c.description);
    EXPECT_EQ(script->calls, c.calls);
    EXPECT_EQ(script->automationObject, &owner);
  }
  // The sent frames are not cleared between cases, so this covers all four payments at once.
  EXPECT_TRUE(link->sent.empty());
  // One component serves every payment.
  EXPECT_EQ(script->created, 1);
}

TEST_F(MobilePayment, TheEngineLetsGoOfTheRegisterBeforeThePayment) {
  // An ordinary sale comes first so that a driver exists and its destruction can be observed.
  link->AnswerOk(0x80, "\x1E");
  engine->Department = 1;
  ASSERT_EQ(engine->Sale(), 0);
  ASSERT_EQ(link->created.size(), 1u);

  // Both start at values the checks below reject, so the test also fails if the callback never
  // runs.
  int destroyedAtPay = -1;
  bool connectedAtPay = true;
  script->duringPay = [&] {
    destroyedAtPay = link->destroyed;
    connectedAtPay = engine->FConnected;
  };
  engine->FConnected = true;
  engine->Department = 15;
  EXPECT_EQ(engine->Sale(), 0);
  EXPECT_EQ(destroyedAtPay, 1);
  EXPECT_FALSE(connectedAtPay);
}

TEST_F(MobilePayment, OnlyTheComponentsOwnSaleReachesTheRegister) {
  for (const bool saleError : {false, true}) {
    SCOPED_TRACE(saleError);
    link->sent.clear();
    engine->SaleError = saleError;
    // The callback below sets Department to 7, so each round has to put the payment department
    // back before selling.
    engine->Department = 15;
    int32_t callbackResult = -100;
    script->duringPay = [&] {
      // The component registers the payment in the department it was given.
      KnowFactors();
      engine->Department = 7;
      link->AnswerOk(0x80, "\x1E");
      callbackResult = engine->Sale2();
    };
    EXPECT_EQ(engine->Sale(), saleError ? E_PAYMENTOK : 0);
    EXPECT_EQ(callbackResult, 0);
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(CodeOf(link->sent[0]), 0x80);
  }
}

// The nested Sale meets all conditions for a hand-over but gets E_PAYMENTERROR, while the outer
// payment still succeeds. Without that refusal the two would call each other endlessly.
TEST_F(MobilePayment, ASaleInThePaymentDepartmentFromInsideThePaymentIsRefused) {
  int32_t inner = 0;
  script->duringPay = [&] { inner = engine->Sale(); };
  EXPECT_EQ(engine->Sale(), 0);
  EXPECT_EQ(inner, E_PAYMENTERROR);
  EXPECT_TRUE(link->sent.empty());
  // Pay once only: the inner Sale never reached the component.
  EXPECT_EQ(script->calls, (Calls{"Password=1234", "Department=7", "Pay"}));
  // The mark is gone afterwards: the next payment is handed over again.
  script->duringPay = nullptr;
  EXPECT_EQ(engine->Sale(), 0);
}

TEST_F(MobilePayment, AComponentThatCannotBeCreatedGivesAConnectionErrorAndIsTriedAgain) {
  script->failCreateHResult = 0x80040154u;
  EXPECT_EQ(engine->Sale(), E_CONNECTIONERROR);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with this prefix.
  EXPECT_EQ(engine->ResultCodeDescription.rfind("Ошибка подключения", 0), 0u);
  EXPECT_NE(engine->ResultCodeDescription.find("80040154"), std::string::npos);
  // The driver is gone even though no component was created.
  EXPECT_EQ(engine->DriverOrNull(), nullptr);
  EXPECT_TRUE(script->calls.empty());

  script->failCreateHResult = 0;
  EXPECT_EQ(engine->Sale(), 0);
  // The failed attempt is not counted and not remembered; the second Sale asks the factory again.
  EXPECT_EQ(script->created, 1);
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(MobilePayment, AFailingCallGivesAConnectionErrorAndTheNextCommandReconnects) {
  script->failHResult = 0x80004005u;
  EXPECT_EQ(engine->Sale(), E_CONNECTIONERROR);
  EXPECT_EQ(engine->DriverOrNull(), nullptr);
  // The first failing call ends the sequence: neither the department nor Pay follows the password.
  EXPECT_EQ(script->calls, (Calls{"Password=1234"}));

  script->failHResult = 0;
  engine->Department = 1;
  KnowFactors();
  link->AnswerOk(0x80, "\x1E");
  EXPECT_EQ(engine->Sale(), 0);
  ASSERT_EQ(link->sent.size(), 1u);
  // The failed payment never opened a link, so the one counted here was made by the ordinary sale.
  EXPECT_EQ(link->created.size(), 1u);
}

TEST_F(MobilePayment, ShowPayParamsOpensTheComponentsDialogOverTheParentWindow) {
  engine->ParentWnd = 77;
  // A stale code is planted so that the zero below proves that the member resets ResultCode
  // itself.
  engine->ResultCode = -1;
  EXPECT_EQ(engine->ShowPayParams(), 0);
  EXPECT_EQ(engine->ResultCode, 0);
  EXPECT_EQ(script->calls, (Calls{"ParentWnd=77", "ShowParams"}));
  EXPECT_TRUE(link->sent.empty());

  script->failHResult = 0x80004005u;
  EXPECT_EQ(engine->ShowPayParams(), E_CONNECTIONERROR);
}

TEST_F(MobilePayment, WithoutAComponentNothingIsHandedOverOrShown) {
  engine->SetPaymentFactory(nullptr);
  // A sale in the payment department does not fall back to an ordinary registration when there is
  // no component.
  EXPECT_EQ(engine->Sale(), E_NOTSUPPORTED);
  EXPECT_EQ(engine->ShowPayParams(), E_NOTSUPPORTED);
  EXPECT_TRUE(link->sent.empty());
}

TEST_F(MobilePayment, ThePlatformComponent) {
  engine->UsePlatformPayment();
#if defined(_WIN32)
  // No payment control is registered where the tests run.
  EXPECT_EQ(engine->Sale(), E_CONNECTIONERROR);
  EXPECT_EQ(engine->ResultCodeDescription.rfind("Ошибка подключения", 0), 0u);
#else
  EXPECT_EQ(engine->Sale(), E_NOTSUPPORTED);
  EXPECT_EQ(engine->ResultCodeDescription, "Не поддерживается в данной версии драйвера");
#endif
  EXPECT_TRUE(link->sent.empty());
}

// The same commands run with card payment off and then on, and the recorded frames must match byte
// for byte.
TEST_F(MobilePayment, CardPaySettingsChangeNothing) {
  std::vector<std::string> frames[2];
  for (int i = 0; i < 2; ++i) {
    engine->CardPayEnabled = (i == 1);
    engine->CardPayType = 2;
    link->sent.clear();
    KnowFactors();
    engine->Summ1 = 10000;
    link->AnswerOk(0x85, Hex("1E 0000000000"));
    EXPECT_EQ(engine->CloseCheck(), 0);
    engine->Department = 15;
    EXPECT_EQ(engine->Sale(), 0);
    for (const SentFrame& f : link->sent) frames[i].push_back(f.frame);
    engine->ResultCode = -1;
    EXPECT_EQ(engine->CardPayProperties(), 0);
    EXPECT_EQ(engine->ResultCode, 0);
  }
  EXPECT_EQ(frames[0], frames[1]);
  // CloseCheck accounts for the single frame; the Sale goes to the payment component and adds
  // none.
  EXPECT_EQ(frames[0].size(), 1u);
  EXPECT_TRUE(link->sent.size() == 1u);
}

}  // namespace
}  // namespace tamok_test
