#pragma once
// Settings files in the Windows private-profile form, read and written by our own code so that
// the bytes never depend on the process ANSI code page.
//
// Form: "[Section]" opens a section; "Key=Value" lines follow it; lines starting with ';' are
// comments; lines end with CR LF when written (CR LF, LF or a lone CR are accepted on reading).
// Text is Windows-1251 and kept byte for byte. Section and key names compare without regard to
// case, Latin and Cyrillic alike (through cp::UpperCase1251), after blanks at both ends are
// dropped. A value loses blanks at both ends and, when it is enclosed in double quotes, the
// quotes. The first of two sections or keys with the same name wins. The text is parsed once,
// into sections and keys indexed by their folded names, so a lookup costs the same in a file
// of a hundred thousand sections as in one of ten.
//
// Writing keeps the file's order and every line it does not touch (comments, blank lines and
// lines it could not parse included): an existing key gets its new value in place, a new key
// goes to the end of its section (before the blank lines that close it), a new section to the
// end of the file after one blank line.
//
// A damaged file is read as far as it can be: lines that are neither a section header, a key,
// a comment nor blank are listed in BadLines() for the caller to report. Keys under a header
// that could not be parsed, or before the first section, cannot be looked up and are listed
// too. Reading never changes the file on disk.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// File access failures and values the form cannot hold. The message is Windows-1251.
class EIniFileError : public std::runtime_error {
 public:
  explicit EIniFileError(const std::string& message) : std::runtime_error(message) {}
};

// The whole file; nullopt when there is none. Raises EIniFileError when it exists but cannot
// be read (a folder of that name too).
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path);

// Writes the bytes to a temporary file beside the target and renames it into place, so a
// failure part way leaves the old file whole (the temporary file is removed again). The new
// file keeps the old one's protection (platform::ReplaceFileWith): a settings file that only
// some users may read stays so. A file that holds exactly these bytes already is left as it
// is, so that saving unchanged settings needs no right to write them. On failure: the step
// that failed, the temporary file's name and the system error code.
struct TReplaceFailure {
  enum class TStage { Create, Write, Rename };
  TStage Stage;
  std::filesystem::path Temporary;
  uint32_t Error = 0;
};
// With `like` named, the new file has that file's protection instead of the old one's (a copy
// of a settings file stays as private as the file itself).
std::optional<TReplaceFailure> ReplaceFileContents(const std::filesystem::path& path,
                                                   std::string_view data,
                                                   const std::filesystem::path& like = {});
// What went wrong, for the user and the log: "Не удалось создать файл" when the new file could
// not be made, else "Ошибка записи файла", then the target's name and the system's reason.
std::string ReplaceFailureText(const std::filesystem::path& path, const TReplaceFailure& failure);
// ReplaceFileContents, raising EIniFileError with that text.
void WriteFileReplacing(const std::filesystem::path& path, std::string_view data,
                        const std::filesystem::path& like = {});

class TIniFile {
 public:
  struct BadLine {
    int Number;        // 1-based line number in the file
    std::string Text;  // the line as read, without its line end
  };

  TIniFile() = default;

  // Replaces the content with the parsed text.
  void LoadFromString(std::string_view text);
  // Reads the file. False when it does not exist (the content is then empty); raises
  // EIniFileError when it exists but cannot be read.
  bool LoadFromFile(const std::filesystem::path& path);
  std::string SaveToString() const;
  // Writes a temporary file beside the target and renames it into place, so a failure part
  // way leaves the old file whole. Raises EIniFileError.
  void SaveToFile(const std::filesystem::path& path) const;
  void Clear();

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The value as read (trimmed, outer double quotes removed); nullopt when the key is missing.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // A decimal integer with an optional sign that fits 32 bits; nullopt when the key is missing
  // or its value is not such a number.
  std::optional<int32_t> ReadIntegerValue(std::string_view section, std::string_view key) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

  // Raise EIniFileError for names or values the form cannot carry (line breaks; '=' or a
  // leading '[' or ';' in a key; ']' in a section name; empty names).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);

  // Names as they stand in the file, in file order.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  const std::vector<BadLine>& BadLines() const { return bad_; }
  bool Damaged() const { return !bad_.empty(); }

 private:
  enum class Kind { Blank, Comment, Key, Bad };
  struct Line {
    Kind kind = Kind::Blank;
    std::string raw;     // the line as it stands (rewritten when a key gets a new value)
    std::string key;     // Key: the name as written, trimmed
    std::string keyUp;   // Key: folded for comparison
    std::string value;   // Key: the value as read
  };
  struct Section {
    bool hasHeader = false;  // false for the lines before the first header
    bool findable = false;   // a well-formed header
    std::string header;      // the header line as it stands
    std::string name;
    std::string nameUp;
    std::vector<Line> lines;
    // Folded key name -> index in lines of the first key of that name.
    std::unordered_map<std::string, size_t> keys;
  };

  const Section* Find(std::string_view section) const;
  Section* Find(std::string_view section);
  static const Line* FindKey(const Section& s, std::string_view key);
  static void IndexKeys(Section& s);
  void IndexSections();

  std::vector<Section> sections_;
  // Folded section name -> index in sections_ of the first findable section of that name.
  std::unordered_map<std::string, size_t> index_;
  std::vector<BadLine> bad_;
};
