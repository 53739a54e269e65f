/*
 * Holds a settings file in memory as sections of raw lines, and reads, edits and saves it.
 * LoadFromString keeps each line, understood or not, so that SaveToString can write it out again.
 * Lookups use two hash indexes, from folded section name to a position in sections_ and from
 * folded key name to a position in that section's lines, so an edit that shifts positions must
 * rebuild the index concerned. Saving goes through ReplaceFileContents, which gives the platform
 * layer the data and a temporary name beside the target and reports the step that failed.
 */
#include "Units/IniFile.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

// The indexes are filled with names trimmed and upper-cased in this same way, so a lookup must
// fold its argument too: "Width" and " WIDTH " then meet at one entry.
std::string Fold(std::string_view name) { return cp::UpperCase1251(str::Trim(name, str::kBlanks)); }

std::string Unquote(std::string_view v) {
  v = str::Trim(v, str::kBlanks);
  // Two characters are needed, so a lone quote stays as it is. Only one outer pair goes, and
  // blanks inside it are kept.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// Makes a name in the target's own folder, so that the later rename does not cross volumes. The
// seed sets processes apart and the counter sets calls apart: the multiplier is odd, so different
// counter values give different results in 32 bits. The atomic counter lets threads draw names at
// the same time.
std::filesystem::path TempNameBeside(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = [] {
    std::random_device rd;
    return rd() ^ static_cast<unsigned>(
                      std::chrono::steady_clock::now().time_since_epoch().count());
  }();
  const unsigned n = seed + 0x9E3779B9u * ++counter;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%08x.tmp", n);
  std::filesystem::path name = target.filename();
  name += suffix;
  return target.parent_path() / name;
}

}  // namespace

void TIniFile::Clear() {
  sections_.clear();
  index_.clear();
  bad_.clear();
}

// Sorts each line into a header, key, comment, blank or bad line. sections_ starts with a section
// without a header, so sections_.back() is valid from the first line on.
void TIniFile::LoadFromString(std::string_view text) {
  Clear();
  sections_.push_back(Section{});  // lines before the first header
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view raw = text.substr(pos, end == std::string_view::npos ? text.npos : end - pos);
    if (end == std::string_view::npos) {
      pos = text.size();
    } else {
      pos = end + 1;
      // Steps over the LF of a CR LF pair. Otherwise each such line would be followed by an empty
      // one, and the line numbers in bad_ would run ahead.
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    ++number;

    const std::string_view t = str::Trim(raw, str::kBlanks);
    if (!t.empty() && t.front() == '[') {
      Section s;
      s.hasHeader = true;
      s.header = std::string(raw);
      const size_t close = t.find(']');
      const std::string_view name = close == std::string_view::npos
                                        ? std::string_view()
                                        : str::Trim(t.substr(1, close - 1), str::kBlanks);
      if (!name.empty()) {
        s.findable = true;
        s.name = std::string(name);
        s.nameUp = cp::UpperCase1251(s.name);
        // The section is pushed further down, so its position is the present size. emplace leaves
        // an existing entry alone, which makes the first of two equal names win.
        index_.emplace(s.nameUp, sections_.size());
      } else {
        // A header without a usable name still opens a section of its own, so that the keys below
        // it do not fall into the section above.
        bad_.push_back({number, std::string(raw)});
      }
      sections_.push_back(std::move(s));
      continue;
    }

    Section& cur = sections_.back();
    Line line;
    line.raw = std::string(raw);
    if (t.empty()) {
      line.kind = Kind::Blank;
    } else if (t.front() == ';') {
      line.kind = Kind::Comment;
    } else {
      // Only the first '=' divides the line: "a=b=c" is key a with the value b=c, while "=x" has
      // an empty key and is listed as bad.
      const size_t eq = t.find('=');
      const std::string_view key = eq == std::string_view::npos
                                       ? std::string_view()
                                       : str::Trim(t.substr(0, eq), str::kBlanks);
      if (key.empty()) {
        line.kind = Kind::Bad;
        bad_.push_back({number, line.raw});
      } else {
        line.kind = Kind::Key;
        line.key = std::string(key);
        line.keyUp = cp::UpperCase1251(line.key);
        line.value = Unquote(t.substr(eq + 1));
        cur.keys.emplace(line.keyUp, cur.lines.size());
        // A key nobody can look up is as good as lost: say so.
        if (!cur.findable) bad_.push_back({number, line.raw});
      }
    }
    cur.lines.push_back(std::move(line));
  }
}

std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  // A folder of that name would read as an empty file on some systems: say it cannot be read.
  std::ifstream in;
  // Binary mode keeps CR LF as two bytes, which the byte-for-byte comparison in
  // ReplaceFileContents relies on.
  if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
  if (!in.is_open()) throw EIniFileError("Не удалось открыть файл \"" + cp::PathText(path) + "\"");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EIniFileError("Ошибка чтения файла \"" + cp::PathText(path) + "\"");
  return text;
}

bool TIniFile::LoadFromFile(const std::filesystem::path& path) {
  // The file is read before the content is touched, so the earlier content survives when the read
  // throws.
  const std::optional<std::string> text = ReadFileIfPresent(path);
  if (!text) {
    Clear();
    return false;
  }
  LoadFromString(*text);
  return true;
}

// Each line gets CR LF, the last one too, whatever ended it when read. A file with bare LF ends
// therefore changes in bytes even when no key was edited.
std::string TIniFile::SaveToString() const {
  std::string out;
  for (const Section& s : sections_) {
    if (s.hasHeader) out += s.header + "\r\n";
    for (const Line& l : s.lines) out += l.raw + "\r\n";
  }
  return out;
}

std::optional<TReplaceFailure> ReplaceFileContents(const std::filesystem::path& path,
                                                   std::string_view data,
                                                   const std::filesystem::path& like) {
  std::error_code ec;
  // Comparing sizes first spares reading a file of another length. ec is tested last, when it
  // holds the outcome of file_size.
  if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == data.size() &&
      !ec) {
    try {
      if (ReadFileIfPresent(path) == data) return std::nullopt;
    } catch (const EIniFileError&) {
      // Unreadable: replaced like any other.
    }
  }
  std::filesystem::path tmp = TempNameBeside(path);
  // Draws up to eight further names while the chosen one is taken.
  for (int i = 0; i < 8 && std::filesystem::exists(tmp, ec); ++i) tmp = TempNameBeside(path);
  const std::optional<platform::FileReplaceFailure> failure =
      platform::ReplaceFileWith(path, tmp, data, like.empty() ? path : like);
  if (!failure) return std::nullopt;
  switch (failure->Stage) {
    case platform::FileReplaceFailure::Step::Create:
      return TReplaceFailure{TReplaceFailure::TStage::Create, tmp, failure->Error};
    case platform::FileReplaceFailure::Step::Write:
      return TReplaceFailure{TReplaceFailure::TStage::Write, tmp, failure->Error};
    // The platform's Replace step is reported as Rename by the return after the switch.
    case platform::FileReplaceFailure::Step::Replace:
      break;
  }
  return TReplaceFailure{TReplaceFailure::TStage::Rename, tmp, failure->Error};
}

std::string ReplaceFailureText(const std::filesystem::path& path, const TReplaceFailure& failure) {
  const char* what =
      failure.Stage == TReplaceFailure::TStage::Create ? "Не удалось создать файл" : "Ошибка записи файла";
  return std::string(what) + " \"" + cp::PathText(path) + "\": " + platform::SystemErrorMessage(failure.Error);
}

void WriteFileReplacing(const std::filesystem::path& path, std::string_view data,
                        const std::filesystem::path& like) {
  const std::optional<TReplaceFailure> failure = ReplaceFileContents(path, data, like);
  if (failure) throw EIniFileError(ReplaceFailureText(path, *failure));
}

void TIniFile::SaveToFile(const std::filesystem::path& path) const { WriteFileReplacing(path, SaveToString()); }

// The pointer leads into sections_, so it must not be used after a section is added or erased.
const TIniFile::Section* TIniFile::Find(std::string_view section) const {
  const auto it = index_.find(Fold(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

// Shares the const lookup. Casting const away is allowed because this overload runs only on a
// non-const object.
TIniFile::Section* TIniFile::Find(std::string_view section) {
  return const_cast<Section*>(static_cast<const TIniFile*>(this)->Find(section));
}

const TIniFile::Line* TIniFile::FindKey(const Section& s, std::string_view key) {
  const auto it = s.keys.find(Fold(key));
  return it == s.keys.end() ? nullptr : &s.lines[it->second];
}

// Rebuilds from the front after positions have shifted; emplace keeps the first key of each name.
void TIniFile::IndexKeys(Section& s) {
  s.keys.clear();
  for (size_t i = 0; i < s.lines.size(); ++i)
    if (s.lines[i].kind == Kind::Key) s.keys.emplace(s.lines[i].keyUp, i);
}

void TIniFile::IndexSections() {
  index_.clear();
  for (size_t i = 0; i < sections_.size(); ++i)
    if (sections_[i].findable) index_.emplace(sections_[i].nameUp, i);
}

bool TIniFile::SectionExists(std::string_view section) const { return Find(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return ReadValue(section, key).has_value();
}

std::optional<std::string> TIniFile::ReadValue(std::string_view section,
                                               std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  const Line* l = FindKey(*s, key);
  if (!l) return std::nullopt;
  return l->value;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  auto v = ReadValue(section, key);
  return v ? *v : std::string(defaultValue);
}

std::optional<int32_t> TIniFile::ReadIntegerValue(std::string_view section,
                                                  std::string_view key) const {
  const std::optional<std::string> v = ReadValue(section, key);
  if (!v) return std::nullopt;
  // A missing key and a value that is not a number both come back as nullopt, so ReadInteger gives
  // its default for either.
  return str::ParseInt32(*v);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                              int32_t defaultValue) const {
  auto v = ReadIntegerValue(section, key);
  return v ? *v : defaultValue;
}

// All checks come before the first change, so a refused name or value leaves the content as it
// was.
void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  const auto hasBreak = [](std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
  };
  const std::string_view sec = str::Trim(section, str::kBlanks);
  const std::string_view k = str::Trim(key, str::kBlanks);
  if (sec.empty() || hasBreak(sec) || sec.find(']') != std::string_view::npos)
    throw EIniFileError("Недопустимое имя секции \"" + std::string(section) + "\"");
  if (k.empty() || hasBreak(k) || k.find('=') != std::string_view::npos || k.front() == '[' ||
      k.front() == ';')
    throw EIniFileError("Недопустимое имя ключа \"" + std::string(key) + "\"");
  if (hasBreak(value))
    throw EIniFileError("Недопустимое значение ключа \"" + std::string(key) + "\"");

  Section* s = Find(sec);
  if (!s) {
    // One blank line between sections keeps a file that people edit readable.
    if (!sections_.empty()) {
      Section& last = sections_.back();
      // Loading an empty text leaves just the section without a header and without lines. A
      // separator there would make the saved file begin with a blank line.
      const bool empty = !last.hasHeader && last.lines.empty() && sections_.size() == 1;
      if (!empty && (last.lines.empty() || last.lines.back().kind != Kind::Blank))
        last.lines.push_back(Line{});
    }
    Section ns;
    ns.hasHeader = true;
    ns.findable = true;
    ns.name = std::string(sec);
    ns.nameUp = cp::UpperCase1251(ns.name);
    ns.header = "[" + ns.name + "]";
    index_.emplace(ns.nameUp, sections_.size());
    sections_.push_back(std::move(ns));
    // Taken after push_back, which may move the sections; the reference `last` above is no longer
    // valid here.
    s = &sections_.back();
  }

  Line line;
  line.kind = Kind::Key;
  line.raw = std::string(k) + "=" + std::string(value);
  line.key = std::string(k);
  line.keyUp = cp::UpperCase1251(line.key);
  // Takes the same path as a value being loaded, so a read gives the same result before saving and
  // after a reload.
  line.value = Unquote(value);

  if (const auto found = s->keys.find(line.keyUp); found != s->keys.end()) {
    Line& l = s->lines[found->second];
    line.key = l.key;  // keep the spelling of the file
    // Blanks around '=' are not kept: "Width = 5" set to 7 becomes "Width=7". Position and folded
    // name stay the same, so the index needs no change.
    line.raw = l.key + "=" + std::string(value);
    l = std::move(line);
    return;
  }
  // Only blank lines follow the new key, so no key moves in the index.
  size_t at = s->lines.size();
  while (at > 0 && s->lines[at - 1].kind == Kind::Blank) --at;
  // With two keys and one closing blank line, `at` goes from 3 to 2: the new key takes position 2
  // and the blank line moves to 3.
  s->keys.emplace(line.keyUp, at);
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_)
    if (s.findable) names.push_back(s.name);
  return names;
}

// Lists the first section of that name. A key that occurs twice in it is listed twice, though
// lookups see only the first.
std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = Find(section))
    for (const Line& l : s->lines)
      if (l.kind == Kind::Key) keys.push_back(l.key);
  return keys;
}

// Removes every section of the name; taking only the first would let a duplicate further down be
// found in its place.
void TIniFile::EraseSection(std::string_view section) {
  const std::string up = Fold(section);
  const size_t before = sections_.size();
  for (auto it = sections_.begin(); it != sections_.end();) {
    if (it->findable && it->nameUp == up)
      it = sections_.erase(it);
    else
      ++it;
  }
  // Erasing shifts the later positions. One rebuild after the loop covers all the removals.
  if (sections_.size() != before) IndexSections();
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = Find(section);
  if (!s) return;
  const std::string up = Fold(key);
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (it->kind == Kind::Key && it->keyUp == up) {
      s->lines.erase(it);
      // Must follow the erase, since later keys have moved up by one. If the name occurs again
      // below, that line is now the one found.
      IndexKeys(*s);
      return;
    }
  }
}
