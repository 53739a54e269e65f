#pragma once
// The font of the settings and service windows, kept in the current user's settings.
#include <cstdint>
#include <string>

namespace platform {
class SettingsStore;
}

// What the windows need of a font; the defaults are those of a fresh installation.
struct TFontData {
  std::string Name = "MS Sans Serif";
  int32_t Size = 8;
  int32_t Color = 0;      // black
  int32_t CharSet = 204;  // Cyrillic
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

class TRegistryUtils {
 public:
  static constexpr const char* FontKey = "\\SOFTWARE\\Korvela\\Font";

  // Resets the font to the defaults, then takes every value the key holds.
  static void LoadFont(TFontData& font);
  static void LoadFont(platform::SettingsStore& store, TFontData& font);
  // Writes all eight values, creating the key; raises EDriverError E_UNKNOWN when the store
  // refuses.
  static void SaveFont(const TFontData& font);
  static void SaveFont(platform::SettingsStore& store, const TFontData& font);
};
