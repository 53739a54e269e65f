#include "link/untLogger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "link/CommandCodes.h"
#include "link/PrinterFrame.h"
#include "platform/CodePage.h"
#include "platform/Platform.h"
#include "platform/Text.h"

namespace {

std::atomic<bool> gLogEnabled{false};
std::atomic<bool> gDebugEnabled{false};
std::atomic<bool> gLogCommands{false};

constexpr size_t kDumpChunk = 20;

// Ranks of the configuration's levels; a record passes a threshold when its rank is at least
// the threshold's.
enum Rank : int { kAll = 0, kDebug = 1, kInfo = 2, kWarn = 3, kError = 4, kFatal = 5, kOff = 6 };

int RankOf(logging::Level level) {
  switch (level) {
    case logging::Level::Debug: return kDebug;
    case logging::Level::Info: return kInfo;
    case logging::Level::Error: return kError;
  }
  return kError;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::optional<int> ParseRank(std::string_view text) {
  static const std::pair<const char*, int> names[] = {
      {"all", kAll},     {"debug", kDebug}, {"info", kInfo}, {"warn", kWarn},
      {"error", kError}, {"fatal", kFatal}, {"off", kOff},
  };
  const std::string t = Lower(str::Trim(text, str::kWhiteSpace));
  for (const auto& [name, rank] : names)
    if (t == name) return rank;
  return std::nullopt;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (true) {
    const size_t comma = text.find(',', pos);
    const std::string_view item = text.substr(pos, comma == text.npos ? text.npos : comma - pos);
    items.emplace_back(str::Trim(item, str::kWhiteSpace));
    if (comma == text.npos) break;
    pos = comma + 1;
  }
  return items;
}

bool ParseBool(std::string_view text, bool fallback) {
  const std::string t = Lower(str::Trim(text, str::kWhiteSpace));
  if (t == "true" || t == "yes" || t == "1") return true;
  if (t == "false" || t == "no" || t == "0") return false;
  return fallback;
}

int ThreadNumber() {
  static std::atomic<int> next{0};
  thread_local const int number = ++next;
  return number;
}

std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
  return buf;
}

}  // namespace

namespace logging {

const char* LevelName(Level level) {
  switch (level) {
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Error: return "ERROR";
  }
  return "ERROR";
}

// The configured hierarchy and its files, and the capturing sinks. One lock guards all of it:
// the device search thread logs beside the caller's thread.
class Framework {
 public:
  static Framework& Instance() {
    // Never destroyed: objects torn down at exit may still log.
    static Framework* instance = new Framework;
    return *instance;
  }

  void Configure(std::string_view properties, const std::filesystem::path& baseDir) {
    Config cfg = Parse(properties, baseDir);
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = std::move(cfg);
    configured_ = true;
  }

  bool ConfigureFromFile(const std::filesystem::path& path) {
    std::optional<std::string> text = ReadFile(path);
    Config cfg = text ? Parse(*text, path.parent_path()) : Config{};
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = std::move(cfg);
    configured_ = true;
    return text.has_value();
  }

  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    config_ = Config{};
    configured_ = false;
  }

  void AddSink(MemorySink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sinks_.push_back(sink);
  }
  void RemoveSink(MemorySink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
  }
  std::vector<Record> Records(const MemorySink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    return sink->records_;
  }
  void Clear(MemorySink* sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink->records_.clear();
  }

  bool IsEnabled(const std::string& category, Level level) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureConfigured();
    if (!sinks_.empty()) return true;
    return !Targets(category, level).empty();
  }

  // Writes the messages as consecutive records, so the lines of one dump stay together.
  void Write(const std::string& category, Level level, const std::vector<std::string>& messages) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureConfigured();
    for (MemorySink* sink : sinks_)
      for (const std::string& m : messages) sink->records_.push_back({level, category, m});
    const std::vector<Appender*> targets = Targets(category, level);
    if (targets.empty()) return;
    std::string text;
    const std::string head = Timestamp() + " [" + std::to_string(ThreadNumber()) + "] ";
    std::string levelName = LevelName(level);
    levelName.resize(5, ' ');
    for (const std::string& m : messages) text += head + levelName + " " + category + " - " + m + "\r\n";
    for (Appender* a : targets) a->Write(text);
  }

 private:
  struct Appender {
    std::filesystem::path file;
    bool append = true;
    bool failed = false;
    std::unique_ptr<std::ofstream> stream;

    void Write(const std::string& text) {
      if (failed || file.empty()) return;
      if (!stream) {
        const auto mode = std::ios::binary | (append ? std::ios::app : std::ios::trunc);
        stream = std::make_unique<std::ofstream>(file, mode);
        if (!*stream) {
          // A log that cannot be opened is no reason to fail a command; stay silent.
          failed = true;
          stream.reset();
          return;
        }
      }
      stream->write(text.data(), static_cast<std::streamsize>(text.size()));
      stream->flush();
      if (!*stream) stream->clear();
    }
  };

  struct Node {
    std::optional<int> rank;
    std::vector<std::string> appenders;  // lower-case names
    bool additive = true;
  };

  struct Config {
    int threshold = kAll;
    Node root;
    std::map<std::string, Node> loggers;  // by lower-case category
    std::map<std::string, Appender> appenders;
  };

  static std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static void SetNode(Node& node, std::string_view value) {
    std::vector<std::string> items = SplitList(value);
    node.rank = ParseRank(items.front());
    node.appenders.clear();
    for (size_t i = 1; i < items.size(); ++i)
      if (!items[i].empty()) node.appenders.push_back(Lower(items[i]));
  }

  static Config Parse(std::string_view text, const std::filesystem::path& baseDir) {
    Config cfg;
    std::map<std::string, std::string> files;  // appender -> file name as written
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find_first_of("\r\n", pos);
      if (end == text.npos) end = text.size();
      const std::string_view line = str::Trim(text.substr(pos, end - pos), str::kWhiteSpace);
      pos = end + 1;
      if (line.empty() || line.front() == '#' || line.front() == ';') continue;
      const size_t eq = line.find('=');
      if (eq == line.npos) continue;
      const std::string name = Lower(str::Trim(line.substr(0, eq), str::kWhiteSpace));
      const std::string_view value = str::Trim(line.substr(eq + 1), str::kWhiteSpace);
      const std::string prefix = "log4d.";
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string rest = name.substr(prefix.size());

      if (rest == "rootlogger") {
        SetNode(cfg.root, value);
      } else if (rest == "threshold") {
        cfg.threshold = ParseRank(value).value_or(kAll);
      } else if (rest.rfind("logger.", 0) == 0 && rest.size() > 7) {
        SetNode(cfg.loggers[rest.substr(7)], value);
      } else if (rest.rfind("additivity.", 0) == 0 && rest.size() > 11) {
        cfg.loggers[rest.substr(11)].additive = ParseBool(value, true);
      } else if (rest.rfind("appender.", 0) == 0 && rest.size() > 9) {
        const std::string a = rest.substr(9);
        const size_t dot = a.find('.');
        if (dot == a.npos) {
          cfg.appenders[a];
        } else {
          const std::string app = a.substr(0, dot), prop = a.substr(dot + 1);
          if (prop == "filename") {
            files[app] = std::string(value);
            cfg.appenders[app];
          } else if (prop == "append") {
            cfg.appenders[app].append = ParseBool(value, true);
          }
        }
      }
    }
    for (auto& [app, file] : files) {
      if (file.empty()) continue;
      std::filesystem::path p(cp::Cp1251ToUtf16(file));
      if (p.is_relative()) p = baseDir / p;
      cfg.appenders[app].file = p;
    }
    return cfg;
  }

  void EnsureConfigured() {
    if (configured_) return;
    configured_ = true;
    std::filesystem::path path;
    try {
      path = ConfigFilePath();
    } catch (...) {
      return;
    }
    std::optional<std::string> text = ReadFile(path);
    if (text) config_ = Parse(*text, path.parent_path());
  }

  std::vector<Appender*> Targets(const std::string& category, Level level) {
    std::vector<Appender*> out;
    const int rank = RankOf(level);
    if (rank < config_.threshold || config_.appenders.empty()) return out;

    // The chain: the category, its dotted parents, then the root.
    std::vector<const Node*> chain;
    std::string name = Lower(category);
    while (!name.empty()) {
      auto it = config_.loggers.find(name);
      if (it != config_.loggers.end()) chain.push_back(&it->second);
      const size_t dot = name.rfind('.');
      if (dot == name.npos) break;
      name.resize(dot);
    }
    chain.push_back(&config_.root);

    int effective = kDebug;
    for (const Node* n : chain)
      if (n->rank) {
        effective = *n->rank;
        break;
      }
    if (rank < effective) return out;

    for (const Node* n : chain) {
      for (const std::string& a : n->appenders) {
        auto it = config_.appenders.find(a);
        if (it == config_.appenders.end()) continue;
        Appender* app = &it->second;
        if (std::find(out.begin(), out.end(), app) == out.end()) out.push_back(app);
      }
      if (!n->additive) break;
    }
    return out;
  }

  std::mutex mutex_;
  bool configured_ = false;
  Config config_;
  std::vector<MemorySink*> sinks_;
};

std::filesystem::path ConfigFilePath() {
  std::filesystem::path p = platform::ModuleFileName();
  p.replace_extension(".log4d");
  return p;
}

void Configure(std::string_view properties, const std::filesystem::path& baseDir) {
  Framework::Instance().Configure(properties, baseDir);
}

bool ConfigureFromFile(const std::filesystem::path& path) {
  return Framework::Instance().ConfigureFromFile(path);
}

void ResetConfiguration() { Framework::Instance().Reset(); }

MemorySink::MemorySink() { Framework::Instance().AddSink(this); }
MemorySink::~MemorySink() { Framework::Instance().RemoveSink(this); }
std::vector<Record> MemorySink::Records() const { return Framework::Instance().Records(this); }
std::vector<std::string> MemorySink::Messages() const {
  std::vector<std::string> out;
  for (Record& r : Records()) out.push_back(std::move(r.message));
  return out;
}
void MemorySink::Clear() { Framework::Instance().Clear(this); }

}  // namespace logging

// ---- TLogger ------------------------------------------------------------------------------

TLogger::TLogger(std::string_view category) noexcept {
  try {
    category_ = category;
  } catch (...) {
  }
}

void TLogger::Write(logging::Level level, std::string_view head, std::string_view separator,
                    std::string_view tail) noexcept {
  if (!LogEnabled()) return;
  try {
    std::string message;
    message.reserve(head.size() + separator.size() + tail.size());
    message.append(head).append(separator).append(tail);
    logging::Framework::Instance().Write(category_, level, {std::move(message)});
  } catch (...) {
    // Logging never breaks the caller.
  }
}

bool TLogger::IsEnabled(logging::Level level) const noexcept {
  if (!LogEnabled()) return false;
  try {
    return logging::Framework::Instance().IsEnabled(category_, level);
  } catch (...) {
    return false;
  }
}

void TLogger::Info(std::string_view message) noexcept { Write(logging::Level::Info, message); }
void TLogger::Debug(std::string_view message) noexcept { Write(logging::Level::Debug, message); }

void TLogger::Error(std::string_view message, const std::exception* e) noexcept {
  if (e)
    Error(message, std::string_view(e->what()));
  else
    Write(logging::Level::Error, message);
}

void TLogger::Error(std::string_view message, std::string_view detail) noexcept {
  if (message.empty())
    Write(logging::Level::Error, detail);
  else
    Write(logging::Level::Error, message, ": ", detail);
}

void TLogger::DebugIfEnabled(std::string_view message) noexcept {
  if (DebugEnabled()) Write(logging::Level::Debug, message);
}

void TLogger::LogValue(std::string_view name, std::string_view value) noexcept {
  if (LogEnabled() && DebugEnabled()) Write(logging::Level::Debug, name, ": ", value);
}

void TLogger::Separator() noexcept {
  static constexpr char kLine[] =
      "------------------------------------------------------------";
  static_assert(sizeof kLine == 61);
  Write(logging::Level::Info, kLine);
}

void TLogger::Dump(const char* prefix, std::string_view bytes, const std::vector<bool>* mask) noexcept {
  if (!IsEnabled(logging::Level::Debug)) return;
  try {
    std::vector<std::string> lines;
    size_t pos = 0;
    do {
      const std::string_view chunk = bytes.substr(pos, kDumpChunk);
      std::vector<bool> part;
      if (mask)
        for (size_t i = 0; i < chunk.size() && pos + i < mask->size(); ++i) part.push_back((*mask)[pos + i]);
      lines.push_back(prefix + HexDumpMasked(chunk, part));
      pos += kDumpChunk;
    } while (pos < bytes.size());
    logging::Framework::Instance().Write(category_, logging::Level::Debug, lines);
  } catch (...) {
  }
}

void TLogger::LogRead(std::string_view bytes) noexcept { Dump("<- ", bytes, nullptr); }
void TLogger::LogWrite(std::string_view bytes) noexcept { Dump("-> ", bytes, nullptr); }
void TLogger::LogWriteMasked(std::string_view bytes, const std::vector<bool>& mask) noexcept {
  Dump("-> ", bytes, &mask);
}
void TLogger::LogReadMasked(std::string_view bytes, const std::vector<bool>& mask) noexcept {
  Dump("<- ", bytes, &mask);
}

// ---- Switches and helpers -----------------------------------------------------------------

bool LogEnabled() { return gLogEnabled.load(std::memory_order_relaxed); }
bool DebugEnabled() { return gDebugEnabled.load(std::memory_order_relaxed); }
bool LogCommandsEnabled() { return gLogCommands.load(std::memory_order_relaxed); }

void SetLogEnabled(bool on) {
  gLogEnabled.store(on, std::memory_order_relaxed);
  gDebugEnabled.store(on, std::memory_order_relaxed);
  gLogCommands.store(on, std::memory_order_relaxed);
}
void SetDebugEnabled(bool on) { gDebugEnabled.store(on, std::memory_order_relaxed); }
void SetLogCommands(bool on) { gLogCommands.store(on, std::memory_order_relaxed); }

std::string HexDump(std::string_view bytes) { return HexDumpMasked(bytes, {}); }

std::string HexDumpMasked(std::string_view bytes, const std::vector<bool>& mask) {
  std::string out;
  if (bytes.empty()) return out;
  out.reserve(bytes.size() * 3 - 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    if (i < mask.size() && mask[i]) out += "**";
    else str::AppendHex(out, static_cast<uint8_t>(bytes[i]));
  }
  return out;
}

namespace {

using Frame = TPrinterFrame;

// The table of the operators' passwords: one row per operator, the password in field 1.
constexpr uint8_t kPasswordTable = 2;
constexpr uint8_t kPasswordField = 1;

uint8_t DataByte(std::string_view data, size_t i) { return static_cast<uint8_t>(data[i]); }

// Marks data bytes [first, first + count) of the frame, as far as the data reaches.
void MaskData(std::vector<bool>& mask, std::string_view data, size_t first, size_t count) {
  if (first >= data.size()) return;
  const size_t end = Frame::DataAt + std::min(data.size(), first + count);
  if (mask.size() < end) mask.resize(end, false);
  for (size_t i = Frame::DataAt + first; i < end; ++i) mask[i] = true;
}

// The check byte is the XOR of the length and the data: beside masked bytes it would give away
// their XOR, which is the whole password when it fits one byte. It is masked with them.
void MaskCheckByte(std::vector<bool>& mask, std::string_view frame) {
  bool any = false;
  for (bool b : mask) any = any || b;
  if (!any || frame.size() <= Frame::DataAt) return;
  const size_t at = Frame::CheckByteAt(frame);
  if (at >= frame.size()) return;
  if (mask.size() <= at) mask.resize(at + 1, false);
  mask[at] = true;
}

// The request of 1Eh and 1Fh names a table and a field.
bool AddressesPasswordField(std::string_view data) {
  return IsPasswordField(DataByte(data, Frame::TableAt), DataByte(data, Frame::FieldAt));
}

// Data as the frame that would carry it, without the check byte: the length byte holds at
// most 255, so only that much of longer data follows the frame's layout.
std::string AsFrame(std::string_view data) {
  std::string frame(1, static_cast<char>(Frame::STX));
  frame += static_cast<char>(std::min(data.size(), Frame::MaxDataLength));
  frame += data;
  return frame;
}

std::vector<bool> DataMask(const std::vector<bool>& frameMask, size_t size) {
  std::vector<bool> mask(size, false);
  for (size_t i = 0; i < size && Frame::DataAt + i < frameMask.size(); ++i)
    mask[i] = frameMask[Frame::DataAt + i];
  return mask;
}

}  // namespace

std::vector<bool> PasswordMaskForFrame(std::string_view frame) {
  std::vector<bool> mask;
  const std::string_view data = Frame::Data(frame);
  if (data.empty()) return mask;
  MaskData(mask, data, Frame::PasswordAt, Frame::PasswordSize);
  switch (DataByte(data, Frame::CodeAt)) {
    case CMD_FISCALIZATION_LONG:
    case CMD_FISCALIZATION:
    case CMD_SET_SC_PASSWORD:
      MaskData(mask, data, Frame::NewPasswordAt, Frame::PasswordSize);
      break;
    case CMD_WRITE_TABLE:
      if (data.size() > Frame::FieldAt && AddressesPasswordField(data))
        MaskData(mask, data, Frame::ValueAt, data.size());
      break;
    default:
      break;
  }
  MaskCheckByte(mask, frame);
  return mask;
}

std::vector<bool> PasswordMaskForAnswer(std::string_view request, std::string_view answer) {
  std::vector<bool> mask;
  const std::string_view data = Frame::Data(answer);
  if (data.empty()) return mask;
  switch (DataByte(data, Frame::CodeAt)) {
    case CMD_GET_FISCALIZATION_PARAMS:
      MaskData(mask, data, Frame::PayloadAt, Frame::PasswordSize);
      break;
    case CMD_READ_TABLE: {
      const std::string_view asked = Frame::Data(request);
      const bool readOtherField = asked.size() > Frame::FieldAt &&
                                  DataByte(asked, Frame::CodeAt) == CMD_READ_TABLE &&
                                  !AddressesPasswordField(asked);
      if (!readOtherField) MaskData(mask, data, Frame::PayloadAt, data.size());
      break;
    }
    default:
      break;
  }
  MaskCheckByte(mask, answer);
  return mask;
}

std::vector<bool> PasswordMaskForCommandData(std::string_view data) {
  return DataMask(PasswordMaskForFrame(AsFrame(data)), data.size());
}

std::vector<bool> PasswordMaskForAnswerData(std::string_view requestData,
                                            std::string_view answerData) {
  return DataMask(PasswordMaskForAnswer(AsFrame(requestData), AsFrame(answerData)),
                  answerData.size());
}

bool IsPasswordField(int32_t table, int32_t field) {
  return table == kPasswordTable && field == kPasswordField;
}

std::string GetModulePath() {
  try {
    return cp::Utf16ToCp1251(platform::ModuleFileName().u16string());
  } catch (...) {
    return std::string();
  }
}
