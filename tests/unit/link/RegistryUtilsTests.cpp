/*
 * Checks that font settings are loaded and saved, and that key trees are deleted, against an
 * in-memory settings store. The fixture installs its store as the current user's settings, so
 * calls that take no store argument act on the same data the tests then inspect through store_.
 * Each test builds a fresh fixture, so no key carries over from one test to the next.
 */
#include "link/RegistryUtils.h"

#include <gtest/gtest.h>

#include "link/untUtil.h"
#include "platform/Platform.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  // The setter gets a raw pointer while store_ keeps ownership. TearDown clears it before the
  // fixture's members are destroyed, so the pointer never outlives the store.
  void SetUp() override { platform::SetCurrentUserSettingsForTesting(store_.get()); }
  void TearDown() override { platform::SetCurrentUserSettingsForTesting(nullptr); }

  // Passing true creates a missing key. A failed ASSERT returns only from this helper, so the
  // calling test carries on.
  void MakeKey(const std::string& path) { ASSERT_NE(store_->OpenKey(path, true), nullptr) << path; }

  std::unique_ptr<platform::SettingsStore> store_ = platform::CreateMemorySettingsStore();
};

// A field added to TFontData must be added here too, or the font tests will not notice it being
// lost.
bool SameFont(const TFontData& a, const TFontData& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Color == b.Color && a.CharSet == b.CharSet &&
         a.Bold == b.Bold && a.Italic == b.Italic && a.Underline == b.Underline &&
         a.StrikeOut == b.StrikeOut;
}

using RegistryFont = SettingsTest;

TEST_F(RegistryFont, MissingKeyGivesTheDefaults) {
  TFontData font;
  // Values other than the defaults go in first, so a load that left these fields untouched would
  // fail.
  font.Name = "Arial";
  font.Size = 20;
  font.Bold = font.StrikeOut = true;
  TRegistryUtils::LoadFont(*store_, font);
  EXPECT_EQ(font.Name, "MS Sans Serif");
  EXPECT_EQ(font.Size, 8);
  EXPECT_EQ(font.Color, 0);
  EXPECT_EQ(font.CharSet, 204);
  EXPECT_FALSE(font.Bold || font.Italic || font.Underline || font.StrikeOut);
}

TEST_F(RegistryFont, SaveThenLoadRoundTripsWithTheStoredNamesAndKinds) {
  TFontData saved;
  saved.Name = "Тахома";
  saved.Size = 11;
  saved.Color = 0x00FF8040;
  saved.CharSet = 0;
  saved.Bold = true;
  saved.StrikeOut = true;
  TRegistryUtils::SaveFont(saved);  // the current user's settings

  auto key = store_->OpenKey("\\SOFTWARE\\Korvela\\Font", false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString("FontName"), "Тахома");
  EXPECT_EQ(key->ReadInteger("FontSize"), 11);
  EXPECT_EQ(key->ReadInteger("FontColor"), 0x00FF8040);
  EXPECT_EQ(key->ReadInteger("FontCharSet"), 0);
  EXPECT_EQ(key->ReadInteger("FontIsBold"), 1);
  EXPECT_EQ(key->ReadInteger("FontIsItalic"), 0);
  EXPECT_EQ(key->ReadInteger("FontIsUnderlined"), 0);
  EXPECT_EQ(key->ReadInteger("FontIsStriledOut"), 1);
  // Exactly eight values, one per font field, so an extra value written by SaveFont fails here.
  EXPECT_EQ(key->GetValueNames().size(), 8u);

  TFontData loaded;
  TRegistryUtils::LoadFont(loaded);
  EXPECT_TRUE(SameFont(loaded, saved));
}

TEST_F(RegistryFont, TakesOnlyTheValuesThatExist) {
  {
    auto key = store_->OpenKey(TRegistryUtils::FontKey, true);
    ASSERT_NE(key, nullptr);
    key->WriteInteger("FontSize", 14);
    key->WriteInteger("FontIsItalic", 5);  // any non-zero value is true
    key->WriteString("FontColor", "red");  // of the wrong kind: ignored
  }
  TFontData font;
  TRegistryUtils::LoadFont(*store_, font);
  // The untouched fields are compared with a default-constructed font, so its color must survive
  // the string stored under FontColor.
  TFontData expected;
  expected.Size = 14;
  expected.Italic = true;
  EXPECT_TRUE(SameFont(font, expected));
}

using RegistryDelete = SettingsTest;

TEST_F(RegistryDelete, RemovesTheWholeTreeAndNothingElse) {
  MakeKey("\\SOFTWARE\\Test\\A\\B\\C");
  MakeKey("\\SOFTWARE\\Test\\A\\D");
  MakeKey("\\SOFTWARE\\Test\\Keep");
  // AB begins with the same text as A, so matching by bare string prefix instead of by whole key
  // name would delete it as well.
  MakeKey("\\SOFTWARE\\Test\\AB");
  store_->OpenKey("\\SOFTWARE\\Test\\A\\B", false)->WriteInteger("v", 1);

  EXPECT_TRUE(DeleteRegKeyTree(*store_, "\\SOFTWARE\\Test\\A"));
  for (const char* gone : {"\\SOFTWARE\\Test\\A", "\\SOFTWARE\\Test\\A\\B",
                           "\\SOFTWARE\\Test\\A\\B\\C", "\\SOFTWARE\\Test\\A\\D"})
    EXPECT_FALSE(store_->KeyExists(gone)) << gone;
  EXPECT_TRUE(store_->KeyExists("\\SOFTWARE\\Test\\Keep"));
  EXPECT_TRUE(store_->KeyExists("\\SOFTWARE\\Test\\AB"));
}

TEST_F(RegistryDelete, MissingKeyIsLeftAlone) {
  MakeKey("\\SOFTWARE\\Test\\Keep");
  EXPECT_FALSE(DeleteRegKeyTree(*store_, "\\SOFTWARE\\Test\\Missing"));
  EXPECT_TRUE(store_->KeyExists("\\SOFTWARE\\Test\\Keep"));
}

TEST_F(RegistryDelete, DefaultFormWorksOnTheCurrentUsersSettings) {
  MakeKey("\\SOFTWARE\\Test\\X\\Y");
  // With no store passed, the deletion must reach the store installed by SetUp, and the parent key
  // must remain.
  EXPECT_TRUE(DeleteRegKeyTree("\\SOFTWARE\\Test\\X"));
  EXPECT_FALSE(store_->KeyExists("\\SOFTWARE\\Test\\X"));
  EXPECT_TRUE(store_->KeyExists("\\SOFTWARE\\Test"));
}

}  // namespace
