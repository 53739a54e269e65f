#pragma once
// The body of the device search ("Поиск оборудования"), apart from its window so that it runs
// and is tested on either system: for every serial port the private driver names, every line
// speed in turn until a register answers. It touches no window: each change of the result list
// is handed to a sink, which the dialog passes on to its own thread.
//
// Result word of a list item: bits 0..23 the port number, 24..30 the index of the last speed
// tried (0..6), bit 31 set when a register answered (a result of 0 or more).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

inline constexpr int32_t kSearchSpeedCount = 7;  // 2400 .. 115200 bit/s

// "2400" .. "115200" for the speed index 0..6; empty for any other.
std::wstring SearchSpeedText(int32_t index);

uint32_t MakeSearchWord(int32_t port, int32_t speed, bool found);
inline int32_t SearchWordPort(uint32_t word) { return int32_t(word & 0xFFFFFFu); }
inline int32_t SearchWordSpeed(uint32_t word) { return int32_t((word >> 24) & 0x7Fu); }
inline bool SearchWordFound(uint32_t word) { return (word & 0x80000000u) != 0; }

// What the search asks of its private driver (the driver's automation members of that name).
class TSearchDriver {
 public:
  virtual ~TSearchDriver() = default;
  virtual int32_t ServerConnect() = 0;
  virtual std::wstring GetPortNames() = 0;
  virtual void SetComNumber(int32_t value) = 0;
  virtual void SetBaudRate(int32_t value) = 0;
  virtual int32_t LockPort() = 0;
  virtual int32_t UnlockPort() = 0;
  virtual int32_t Disconnect() = 0;
  virtual int32_t Connect() = 0;
  virtual std::wstring UDescription() = 0;
  virtual std::wstring ResultCodeDescription() = 0;
};

// One change of the result list, in the order the search makes them.
struct TSearchChange {
  enum TKind {
    Clear,  // empty the list
    Add,    // a new item (Item is its index): caption Text, checked, empty columns, Word
    Speed,  // the "Скорость" column of Item becomes Text
    Name,   // the "Название" column of Item becomes Text
    Word,   // the result word of Item becomes Word
  };
  TKind Kind = Clear;
  int Item = 0;
  std::wstring Text;
  uint32_t Value = 0;  // the result word of Add and Word
};
using TSearchSink = std::function<void(const TSearchChange&)>;

// The port numbers of GetPortNames' text: one name a line, "COM" and the number; lines that
// name no port are passed over.
std::vector<std::pair<std::wstring, int32_t>> ParseSearchPorts(const std::wstring& names);

// The search: ServerConnect (a failure raises EDriverError with the driver's text), then each
// port in GetPortNames' order while stop is clear. stop is read before every port and every
// speed, so a stop ends the search after the exchange in progress. Exceptions of the driver
// end the search and pass through.
void RunDeviceSearch(TSearchDriver& driver, const std::atomic<bool>& stop, const TSearchSink& sink);

}  // namespace ui
