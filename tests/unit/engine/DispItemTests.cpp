// The member lists behind MethodSupported / PropertySupported and the 1C name lookup.
#include "engine/DispItem.h"

#include <gtest/gtest.h>

namespace {

TDispItems SampleMethods() {
  TDispItems items;
  items.Add(2, "Beep", "Гудок");
  items.Add(263, "GetEKLZCode1Report", "ПолучитьСостояниеЭКЛЗКод1");
  items.Add(533, "GetEKLZCode1Status", "ПолучитьСостояниеЭКЛЗКод1");
  items.Add(506, "ReadTable2", "ReadTable2");
  items.Add(67, "PrintReportWithoutCleaning", "СнятьОтчётБезГашения");
  return items;
}

TEST(DispItems, FindsByEitherNameInAnyCase) {
  const TDispItems items = SampleMethods();
  struct Case {
    const char* text;
    int index;
  } cases[] = {
      {"Beep", 0},
      {"beep", 0},
      {"BEEP", 0},
      {"Гудок", 0},
      {"гудок", 0},
      {"ГУДОК", 0},
      {"ReadTable2", 3},
      {"readtable2", 3},
      // Ё and ё fold into each other like every other Cyrillic letter.
      {"снятьотчётбезгашения", 4},
      {"СНЯТЬОТЧЁТБЕЗГАШЕНИЯ", 4},
      // Two members share a Russian name: the first one in the list answers.
      {"ПолучитьСостояниеЭКЛЗКод1", 1},
      {"GetEKLZCode1Status", 2},
      {"NoSuchMember", -1},
      {"Гудокк", -1},
      {"СнятьОтчетБезГашения", -1},  // е is not ё
      {"", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(items.IndexOf(c.text), c.index) << c.text;
    const TDispItem* found = items.Find(c.text);
    if (c.index < 0) {
      EXPECT_EQ(found, nullptr) << c.text;
    } else {
      ASSERT_NE(found, nullptr) << c.text;
      EXPECT_EQ(found, &items.Items(c.index)) << c.text;
    }
  }
}

TEST(DispItems, KeepsOrderAndFields) {
  TDispItems props;
  EXPECT_EQ(props.Count(), 0);
  EXPECT_EQ(props.Find("ResultCode"), nullptr);
  TDispItem& rc = props.Add(201, "ResultCode", "Результат");
  rc.Readable = 1;
  rc.VarType = 3;
  TDispItem& pw = props.Add(188, "Password", "Пароль");
  pw.Readable = 1;
  pw.VarType = 3;
  // A put marks the get of the same DISPID, found from the end of the list.
  ASSERT_NE(props.FindLastByDispId(188), nullptr);
  props.FindLastByDispId(188)->Writable = 1;
  EXPECT_EQ(props.FindLastByDispId(999), nullptr);

  ASSERT_EQ(props.Count(), 2);
  EXPECT_EQ(props.Items(0).Name, "ResultCode");
  EXPECT_EQ(props.Items(0).Writable, 0);
  EXPECT_EQ(props.Items(1).DispID, 188);
  EXPECT_EQ(props.Items(1).Writable, 1);
  EXPECT_EQ(props.Find("пароль"), &props.Items(1));

  props.Clear();
  EXPECT_EQ(props.Count(), 0);
  EXPECT_EQ(props.Find("Password"), nullptr);
}

}  // namespace
