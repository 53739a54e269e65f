#pragma once
// Settings of the cash-monitoring link: one common item and one item per serial port, kept
// in "CashControl.cfg" beside the driver's module.
//
// The file is the class library's component resource file (Units/ComponentResource.h): the
// stream of a TCashParams object (Mode, Enabled, ItemIndex) with one TCashParam child per
// item, in item order and without a name (Port, Host, Caption, Password, NetProtocol,
// HeaderLineCount, CashProtocol, UseTextAsWareName, WareNameLineNumber). Enumerations are
// stored by their value names (cmPortParams, npTCP, cpCashControl), texts in Windows-1251.
// Reading starts every object from its defaults, since the class library's writer leaves out
// what is at its default; a property or class it does not know makes the file damaged. Saving
// writes every property.
//
// A file that does not begin with the resource header but holds the INI form of earlier builds
// of this driver ([CashParams] Mode, Enabled, ItemIndex, Count; [Item0] .. with the nine item
// keys) is read as well, and the next save writes it in the resource form.
//
// A file without any item is damaged: nothing could be looked up in it.
//
// The file holds the register password of every item in the clear, as its form has it, so it
// must be readable only by those who may know that password.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cashlink/CashProtocol.h"

enum TCashControlMode : int32_t { cmCommonParams = 0, cmPortParams = 1 };
enum TNetProtocol : int32_t { npUDP = 0, npTCP = 1 };

// The register's factory system-administrator password: registers ship with it.
inline constexpr int32_t CashDefaultPassword = 30;

class ECashParamsError : public std::runtime_error {
 public:
  explicit ECashParamsError(const std::string& message) : std::runtime_error(message) {}
};

class TCashParam {
 public:
  std::string Port = "4000";
  std::string Host = "127.0.0.1";
  std::string Caption;
  int32_t Password = CashDefaultPassword;
  TNetProtocol NetProtocol = npTCP;
  int32_t HeaderLineCount = 0;
  TCashProtocolKind CashProtocol = cpCashControl;
  bool UseTextAsWareName = false;
  int32_t WareNameLineNumber = 0;

  void Assign(const TCashParam& source) { *this = source; }
  bool operator==(const TCashParam&) const = default;
};

class TCashParams {
 public:
  static constexpr const char* FileNameOnly = "CashControl.cfg";
  static constexpr int PortCount = 256;

  TCashParams() { SetDefaults(); }

  TCashControlMode Mode = cmCommonParams;
  bool Enabled = false;
  int32_t ItemIndex = 0;

  void SetDefaults();
  int Count() const { return int(FItems.size()); }
  TCashParam& Items(int index);
  const TCashParam& Items(int index) const;
  TCashParam& AddParam();
  void Clear() { FItems.clear(); }

  // Beside the module; tests may name another file.
  std::filesystem::path GetFileName() const;
  void SetFileName(const std::filesystem::path& path) { FFileName = path; }

  // The defaults, then the file when it exists. A damaged file leaves the defaults, is kept
  // as it is (and copied to "CashControl.cfg.bad") and its fault is in LoadError(); Load
  // itself never raises.
  void Load();
  const std::string& LoadError() const { return FLoadError; }
  // Through a temporary file and a rename; raises on failure.
  void Save() const;

  // Items, Mode and Enabled; ItemIndex stays.
  void Assign(const TCashParams& source);

  // Item 0 in common mode, else the item captioned "COM<n>".
  TCashParam& GetPortParams(int32_t portNumber);
  // Case-insensitive; raises ECashParamsError "Параметры для порта %s не найдены.".
  TCashParam& FindParam(const std::string& caption);

 private:
  std::vector<std::unique_ptr<TCashParam>> FItems;
  std::filesystem::path FFileName;
  std::string FLoadError;
};
