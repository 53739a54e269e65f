#pragma once
// The base of the five connection pages of the main settings page: the controls they share
// (COM port, speed, byte time-out) and the control IDs of all of them. Each page moves its
// values between its controls and the driver's connection properties.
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
  explicit TConnectionPage(const TFormDef& layout) : TParamPage(layout) {}

 protected:
  // Fills the port and speed lists when the page has them; puts the digit filter on the
  // fields listed.
  void PrepareControls(std::span<const int> digitFields);
  // The shared part: Timeout, BaudRate, ComNumber (in that order).
  void UpdateSerial();
  // BaudRate, ComNumber, Timeout (in that order).
  void UpdateObjectSerial();
  // The computer browser for edtComputerName ("Укажите имя компьютера").
  void BrowseComputer();
};

// The connection pages in the order of the connection types 0..4.
class TfmSerialParams;
class TfmTCPParams;
class TfmDCOMParams;
class TfmEscapeParams;
class TfmPacketParams;

}  // namespace ui
