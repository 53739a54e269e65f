#include "link/RegistryUtils.h"

#include <stdexcept>

#include "link/DriverError.h"
#include "platform/Platform.h"

namespace {

// "FontIsStriledOut" is the name the stored settings already use.
constexpr const char* kName = "FontName";
constexpr const char* kSize = "FontSize";
constexpr const char* kColor = "FontColor";
constexpr const char* kCharSet = "FontCharSet";
constexpr const char* kBold = "FontIsBold";
constexpr const char* kItalic = "FontIsItalic";
constexpr const char* kUnderline = "FontIsUnderlined";
constexpr const char* kStrikeOut = "FontIsStriledOut";

void ReadInteger(platform::SettingsKey& key, const char* name, int32_t& value) {
  if (const auto v = key.ReadInteger(name)) value = *v;
}

void ReadBool(platform::SettingsKey& key, const char* name, bool& value) {
  if (const auto v = key.ReadInteger(name)) value = *v != 0;
}

}  // namespace

void TRegistryUtils::LoadFont(TFontData& font) { LoadFont(platform::CurrentUserSettings(), font); }

void TRegistryUtils::LoadFont(platform::SettingsStore& store, TFontData& font) {
  font = TFontData();
  const std::unique_ptr<platform::SettingsKey> key = store.OpenKey(FontKey, false);
  if (!key) return;
  if (const auto name = key->ReadString(kName)) font.Name = *name;
  ReadInteger(*key, kSize, font.Size);
  ReadInteger(*key, kColor, font.Color);
  ReadInteger(*key, kCharSet, font.CharSet);
  ReadBool(*key, kBold, font.Bold);
  ReadBool(*key, kItalic, font.Italic);
  ReadBool(*key, kUnderline, font.Underline);
  ReadBool(*key, kStrikeOut, font.StrikeOut);
}

void TRegistryUtils::SaveFont(const TFontData& font) {
  SaveFont(platform::CurrentUserSettings(), font);
}

void TRegistryUtils::SaveFont(platform::SettingsStore& store, const TFontData& font) {
  const std::unique_ptr<platform::SettingsKey> key = store.OpenKey(FontKey, true);
  if (!key) throw EDriverError(E_UNKNOWN, std::string("Не удалось открыть ключ ") + FontKey);
  try {
    key->WriteString(kName, font.Name);
    key->WriteInteger(kSize, font.Size);
    key->WriteInteger(kColor, font.Color);
    key->WriteInteger(kCharSet, font.CharSet);
    key->WriteInteger(kBold, font.Bold ? 1 : 0);
    key->WriteInteger(kItalic, font.Italic ? 1 : 0);
    key->WriteInteger(kUnderline, font.Underline ? 1 : 0);
    key->WriteInteger(kStrikeOut, font.StrikeOut ? 1 : 0);
  } catch (const EDriverError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw EDriverError(E_UNKNOWN, e.what());
  }
}
