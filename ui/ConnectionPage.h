#pragma once
// The connection pages of the main settings page, one per connection type, in the order of the
// types 0..4: the register on a serial port of this computer, through a register server over
// TCP or over DCOM, through an Ethernet adapter, through a print server. Each moves its values
// between its controls and the driver's connection properties; TConnectionPage holds what they
// share (COM port, speed and byte time-out, the key filters, the computer browser).
#include <span>

#include "ui/ParamPage.h"

namespace ui {

namespace fmConnection {
enum : int {
  lblComNumber = 201, cbComNumber, lblBaudRate, cbBaudRate, lblTimeout, edtTimeout,
  rbComputer, edtComputerName, btnComputerName, rbIPAddress, edtIPAddress, lblTCPPort, edtTCPPort,
  lblComputerName, lblEscapeIP, edtEscapeIP, lblEscapePort, edtEscapePort, lblEscapeTimeout,
  edtEscapeTimeout, lblComputer, lblBufferingType, cbBufferingType,
};
}

class TConnectionPage : public TParamPage {
 public:
  struct TOptions {
    std::span<const int> DigitFields;    // fields that take digits only
    std::span<const int> LimitedFields;  // fields of at most 10 characters
    bool BrowseComputer = false;         // "..." opens the computer browser
  };
  TConnectionPage(const TFormDef& layout, TOptions options) : TParamPage(layout), options_(options) {}

  // The COM port, speed and time-out rows of the pages that have them.
  static std::span<const TControlDef> SerialControls();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  // The shared part: Timeout, BaudRate, ComNumber (in that order).
  void UpdateSerial();
  // BaudRate, ComNumber, Timeout (in that order).
  void UpdateObjectSerial();
  // The number in an edit; raises naming the field, with the edit focused and selected.
  int32_t IntField(int id, const wchar_t* name);
  void SetInt(int id, int32_t value);
  void SetText(int id, const std::wstring& text);
  std::wstring Text(int id) const;
  int ComboIndex(int id) const;
  void SetComboIndex(int id, int index);
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);

 private:
  TOptions options_;
};

#define TAMOK_CONNECTION_PAGE(Name)                        \
  class Name : public TConnectionPage {                    \
   public:                                                 \
    Name();                                                \
    void UpdatePage() override;                            \
    void UpdateObject() override;                          \
    static std::span<const TControlDef> Controls();        \
  };
TAMOK_CONNECTION_PAGE(TfmSerialParams)
TAMOK_CONNECTION_PAGE(TfmTCPParams)
TAMOK_CONNECTION_PAGE(TfmDCOMParams)
TAMOK_CONNECTION_PAGE(TfmEscapeParams)
TAMOK_CONNECTION_PAGE(TfmPacketParams)
#undef TAMOK_CONNECTION_PAGE

}  // namespace ui
