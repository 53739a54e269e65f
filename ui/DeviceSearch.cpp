#include "ui/DeviceSearch.h"

#include "Units/CodePage.h"
#include "link/DriverError.h"
#include "platform/Text.h"

namespace ui {

namespace {

const wchar_t* const kSearching = L"идет поиск...";
const wchar_t* const kNotFound = L"не найдено";

// The driver's texts reach the exception as 1251, as the driver's own messages are. (Every
// character of these texts lies in the 16-bit range, on either system's wchar_t.)
std::string To1251(const std::wstring& text) {
  return cp::Utf16ToCp1251(std::u16string(text.begin(), text.end()));
}

class TSearch {
 public:
  TSearch(TSearchDriver& driver, const std::atomic<bool>& stop, const TSearchSink& sink)
      : d_(driver), stop_(stop), sink_(sink) {}

  void Run() {
    Post(TSearchChange::Clear);
    const int32_t connected = d_.ServerConnect();
    if (connected != 0) throw EDriverError(connected, To1251(d_.ResultCodeDescription()));
    int item = 0;
    for (const auto& [name, port] : ParseSearchPorts(d_.GetPortNames())) {
      if (Stopped()) break;
      d_.SetComNumber(port);
      Post(TSearchChange::Add, item, name, MakeSearchWord(port, 0, false));
      if (d_.LockPort() == 0) {
        Post(TSearchChange::Name, item, kSearching);
        ProbePort(item, port);
      } else {
        Post(TSearchChange::Name, item, d_.ResultCodeDescription());
      }
      d_.UnlockPort();
      ++item;
    }
  }

 private:
  bool Stopped() const { return stop_.load(std::memory_order_acquire); }
  void Post(TSearchChange::TKind kind, int item = 0, std::wstring text = {}, uint32_t value = 0) {
    sink_(TSearchChange{kind, item, std::move(text), value});
  }

  void ProbePort(int item, int32_t port) {
    std::wstring name;
    int32_t last = 0;
    bool found = false;
    for (int32_t speed = 0; speed < kSearchSpeedCount; ++speed) {
      if (Stopped()) break;
      last = speed;
      d_.SetBaudRate(speed);
      Post(TSearchChange::Speed, item, SearchSpeedText(speed));
      Post(TSearchChange::Name, item, kSearching);
      d_.Disconnect();
      const int32_t r = d_.Connect();
      found = r >= 0;
      if (r == 0) {
        // Trailing blanks and zero bytes of the register's description go.
        name = std::wstring(str::TrimRight(d_.UDescription(), std::wstring_view(L" \0", 2)));
        break;
      }
      if (r == E_NOHARDWARE) {
        name = kNotFound;
        continue;
      }
      if (r < 0) Post(TSearchChange::Speed, item, L"");
      name = std::to_wstring(r) + L": " + d_.ResultCodeDescription();
      break;
    }
    Post(TSearchChange::Name, item, name);
    Post(TSearchChange::Word, item, {}, MakeSearchWord(port, last, found));
  }

  TSearchDriver& d_;
  const std::atomic<bool>& stop_;
  const TSearchSink& sink_;
};

}  // namespace

std::wstring SearchSpeedText(int32_t index) {
  static const wchar_t* const kTexts[kSearchSpeedCount] = {L"2400",  L"4800",  L"9600",  L"19200",
                                                           L"38400", L"57600", L"115200"};
  return index >= 0 && index < kSearchSpeedCount ? kTexts[index] : L"";
}

uint32_t MakeSearchWord(int32_t port, int32_t speed, bool found) {
  return (uint32_t(port) & 0xFFFFFFu) | ((uint32_t(speed) & 0x7Fu) << 24) | (found ? 0x80000000u : 0u);
}

std::vector<std::pair<std::wstring, int32_t>> ParseSearchPorts(const std::wstring& names) {
  std::vector<std::pair<std::wstring, int32_t>> ports;
  size_t start = 0;
  while (start <= names.size()) {
    size_t end = names.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = names.size();
    const std::wstring line = names.substr(start, end - start);
    start = end + 1;
    // The number is what follows "COM" (the fixed list puts a blank before it): digits only,
    // within the 24 bits of the result word.
    size_t first = 3;
    while (first < line.size() && line[first] == L' ') ++first;
    if (first >= line.size() || line.size() - first > 8) continue;
    int64_t number = 0;
    bool digits = true;
    for (size_t i = first; i < line.size(); ++i) {
      if (line[i] < L'0' || line[i] > L'9') {
        digits = false;
        break;
      }
      number = number * 10 + (line[i] - L'0');
    }
    if (!digits || number <= 0 || number > 0xFFFFFF) continue;
    ports.emplace_back(line, int32_t(number));
  }
  return ports;
}

void RunDeviceSearch(TSearchDriver& driver, const std::atomic<bool>& stop, const TSearchSink& sink) {
  TSearch(driver, stop, sink).Run();
}

}  // namespace ui
