#include <gtest/gtest.h>

#include <fstream>

#include "fakes/TempFolder.h"
#include "cashlink/CashParams.h"

namespace {

TEST(CashParams, DefaultsAndLookups) {
  TCashParams s;
  ASSERT_EQ(s.Count(), 257);
  EXPECT_EQ(s.Items(0).Caption, "Общие");
  EXPECT_EQ(&s.GetPortParams(0), &s.Items(0));
  EXPECT_EQ(&s.GetPortParams(1000), &s.Items(0));
  s.Mode = cmPortParams;
  const TCashParam& com5 = s.GetPortParams(5);
  EXPECT_EQ(com5.Caption, "COM5");
  EXPECT_EQ(com5.Host, "127.0.0.1");
  EXPECT_EQ(com5.Port, "4000");
  EXPECT_EQ(com5.NetProtocol, npTCP);
  EXPECT_EQ(com5.CashProtocol, cpCashControl);
  s.Items(3).Caption = "com3";
  EXPECT_EQ(&s.GetPortParams(3), &s.Items(3));
  try {
    s.GetPortParams(300);
    FAIL();
  } catch (const ECashParamsError& e) {
    EXPECT_STREQ(e.what(), "Параметры для порта COM300 не найдены.");
  }
}

TEST(CashParams, SaveLoadAndAssign) {
  tamok_test::TempFolder dir;
  TCashParams s;
  s.SetFileName(dir.path() / "CashControl.cfg");
  s.Enabled = true;
  s.Mode = cmPortParams;
  s.ItemIndex = 7;
  s.Items(0).Host = "10.0.0.5";
  s.Items(2).CashProtocol = cpPOSControl;
  s.Items(2).UseTextAsWareName = true;
  s.Items(2).WareNameLineNumber = 3;
  s.Items(2).Port = "echo";
  s.Save();
  TCashParams t;
  t.SetFileName(s.GetFileName());
  t.Load();
  EXPECT_TRUE(t.LoadError().empty());
  EXPECT_TRUE(t.Enabled);
  EXPECT_EQ(t.Mode, cmPortParams);
  EXPECT_EQ(t.ItemIndex, 7);
  ASSERT_EQ(t.Count(), 257);
  for (int i = 0; i < 257; ++i) EXPECT_TRUE(t.Items(i) == s.Items(i)) << i;

  TCashParams u;
  u.ItemIndex = 2;
  u.Assign(t);
  EXPECT_EQ(u.ItemIndex, 2);
  EXPECT_EQ(u.Count(), 257);
  EXPECT_TRUE(u.Items(2) == t.Items(2));
}

TEST(CashParams, ShortAndDamagedFiles) {
  tamok_test::TempFolder dir;
  const auto path = dir.path() / "CashControl.cfg";
  TCashParams s;
  s.SetFileName(path);
  s.Clear();
  s.AddParam().Caption = "Общие";
  s.AddParam().Caption = "COM1";
  s.Mode = cmPortParams;
  s.Save();
  TCashParams t;
  t.SetFileName(path);
  t.Load();
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.GetPortParams(1).Caption, "COM1");
  EXPECT_THROW(t.GetPortParams(2), ECashParamsError);

  // A damaged file: defaults in memory, the fault reported, the file kept (and copied).
  std::string before = tamok_test::TempFolder::Read(path);
  before.replace(before.rfind("NetProtocol=1"), 13, "NetProtocol=7");
  tamok_test::TempFolder::Write(path, before);
  t.Load();
  EXPECT_FALSE(t.LoadError().empty());
  EXPECT_EQ(t.Count(), 257);
  EXPECT_EQ(t.Mode, cmCommonParams);
  std::string after, copy;
  {
    std::ifstream f(path, std::ios::binary);
    after.assign(std::istreambuf_iterator<char>(f), {});
    std::ifstream c(path.string() + ".bad", std::ios::binary);
    copy.assign(std::istreambuf_iterator<char>(c), {});
  }
  EXPECT_EQ(after, before);
  EXPECT_EQ(copy, before);
}

}  // namespace
