// The call log of the driver object: the value lines of members that may carry a password, as
// the log file would get them.
#include "automation/oleMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComTestKit.h"
#include "automation/ComConvert.h"
#include "link/untLogger.h"

namespace {

// Fixture whose members share one driver object and one sink. A failed creation or QueryInterface
// leaves tamok null, so each test asserts on it before the first call.
class CallLog : public ::testing::Test {
 protected:
  CallLog() {
    unknown = comtest::CreateObject(tamok::kClsidTamok);
    if (unknown) unknown->QueryInterface(tamok::kInterfaceIds[17], reinterpret_cast<void**>(&tamok));
    SetLogEnabled(true);
  }
  // The body runs before the members are destroyed, so logging is off and both references are
  // released while sink still exists.
  ~CallLog() override {
    SetLogEnabled(false);
    if (tamok) tamok->Release();
    if (unknown) unknown->Release();
  }

  // The value lines ("name: value") written since the last call.
  std::vector<std::string> Values() {
    std::vector<std::string> lines;
    // Messages without a colon and space are dropped, and Clear discards them too, so each call
    // starts from an empty sink.
    for (const std::string& m : sink.Messages())
      if (m.find(": ") != std::string::npos) lines.push_back(m);
    sink.Clear();
    return lines;
  }
  // The BSTR stays the caller's after a put, so it is freed here; EXPECT_EQ lets that happen even
  // when the put fails.
  void SetText(HRESULT (STDMETHODCALLTYPE tlb::ITamok48::*put)(BSTR), const std::string& text1251) {
    BSTR b = conv::MakeBstr(text1251);
    EXPECT_EQ((tamok->*put)(b), S_OK);
    SysFreeString(b);
  }
  std::string GetText(HRESULT (STDMETHODCALLTYPE tlb::ITamok48::*get)(BSTR*)) {
    BSTR b = nullptr;
    EXPECT_EQ((tamok->*get)(&b), S_OK);
    // The text is copied into a std::string first, because the BSTR handed out by the getter is
    // freed on the next line.
    const std::string text = conv::FromBstr(b);
    SysFreeString(b);
    return text;
  }

  IUnknown* unknown = nullptr;
  tlb::ITamok48* tamok = nullptr;
  logging::MemorySink sink;
};

TEST_F(CallLog, TableValuesOfThePasswordFieldAreMasked) {
  ASSERT_NE(tamok, nullptr);
  ASSERT_EQ(tamok->put_TableNumber(2), S_OK);
  ASSERT_EQ(tamok->put_RowNumber(30), S_OK);
  ASSERT_EQ(tamok->put_FieldNumber(1), S_OK);
  // Drains whatever the three selecting calls logged; the comparison below is exact and would fail
  // on extra lines.
  Values();
  SetText(&tlb::ITamok48::put_ValueOfFieldString, "30");
  EXPECT_EQ(GetText(&tlb::ITamok48::get_ValueOfFieldString), "30");
  ASSERT_EQ(tamok->put_ValueOfFieldInteger(12345), S_OK);
  long value = 0;
  ASSERT_EQ(tamok->get_ValueOfFieldInteger(&value), S_OK);
  EXPECT_EQ(value, 12345);
  // Both the text and the integer accessors must hide the value, while the getters above still
  // return it unmasked to the caller.
  EXPECT_EQ(Values(), (std::vector<std::string>{
                          "Set_ValueOfFieldString: ********", "Get_ValueOfFieldString: ********",
                          "Set_ValueOfFieldInteger: ********", "Get_ValueOfFieldInteger: ********"}));

  // The operator's name beside it is shown, and so is field 1 of another table.
  ASSERT_EQ(tamok->put_FieldNumber(2), S_OK);
  Values();
  SetText(&tlb::ITamok48::put_ValueOfFieldString, "Кассир");
  ASSERT_EQ(tamok->put_TableNumber(1), S_OK);
  ASSERT_EQ(tamok->put_FieldNumber(1), S_OK);
  Values();
  // Field number 1 is selected again but in table 1, so the value 7 must appear: the field number
  // alone does not decide the masking.
  ASSERT_EQ(tamok->put_ValueOfFieldInteger(7), S_OK);
  ASSERT_EQ(tamok->get_ValueOfFieldInteger(&value), S_OK);
  EXPECT_EQ(Values(), (std::vector<std::string>{"Set_ValueOfFieldInteger: 7",
                                                "Get_ValueOfFieldInteger: 7"}));
}

TEST_F(CallLog, TransferBytesAreMaskedAsTheirFrameIs) {
  ASSERT_NE(tamok, nullptr);
  // An operator's password written to table 2: the operator password and the value.
  const std::string command("\x1E\x1E\x00\x00\x00\x02\x03\x00\x01\x39\x30\x00\x00", 13);
  Values();
  SetText(&tlb::ITamok48::put_TransferBytes, command);
  EXPECT_EQ(GetText(&tlb::ITamok48::get_TransferBytes), command);
  SetText(&tlb::ITamok48::put_TransferByte, command);
  // Bytes 1 to 4 and 9 to 12, counted from 0, are hidden; the first byte and 02 03 00 01 between
  // them stay readable.
  const std::string masked = "1E ** ** ** ** 02 03 00 01 ** ** ** **";
  EXPECT_EQ(Values(), (std::vector<std::string>{"Set_TransferBytes: " + masked,
                                                "Get_TransferBytes: " + masked,
                                                "Set_TransferByte: " + masked}));
}

}  // namespace
