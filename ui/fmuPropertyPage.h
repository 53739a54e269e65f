#pragma once
// TfmPropertyPage: the driver's settings page ("Тамок") in the OLE property frame. It edits the
// active logical device (connection type and its parameters, operator password), whatever
// device a host's own calls left in the current record, selects the active device, and offers
// the service actions: connection check, the register's exchange
// parameters, device search, tables, picture loading, technological reset, extended
// parameters, plug-ins, about box and font. Everything goes through the driver's automation
// interface; the page keeps no settings of its own.
#include <functional>
#include <memory>
#include <span>

#include "ui/ParamPage.h"
#include "ui/PropertyPage2.h"
#include "ui/TamokDriver.h"

namespace ui {

class TParamsDialog;

namespace fmPropertyPage {
enum : int {
  bvlFrame = 101, lblDevices, lblParams, bvlParams, lblConnectionType, lblPassword, lblResult,
  btnSetBaudRate, btnConnect, btnFind, btnLoadPicture, btnShowTable, btnTechZero, edtResult,
  edtPassword, btnAbout, cbDevices, btnDevices, btnExtended, cbConnectionType, btnFont,
  pnlConnectionParams, btnModules,
};
}

// The class ID of the settings page, named by the driver object as its property page.
// {68E8677D-7303-40AD-9B8C-D5260C8AFFCD}
inline constexpr CLSID kClsidPropertyPage = {
    0x68E8677D, 0x7303, 0x40AD, {0x9B, 0x8C, 0xD5, 0x26, 0x0C, 0x8A, 0xFF, 0xCD}};

class TfmPropertyPage : public TPropertyPage2 {
 public:
  TfmPropertyPage();
  ~TfmPropertyPage() override;

  // SaveSettings; a failure is shown once and fails the frame's Apply (the page stays dirty).
  void UpdateObject() override;
  // LoadPage.
  void UpdatePropertyPage() override;
  // Over the page's own buttons; "Поиск оборудования..." and "Установить параметры" stay off
  // while connection type 3 (ESCAPE) is chosen in the list.
  void EnableButtons(bool enable) override;

  void FillDevices();
  void LoadDeviceParams();
  void LoadPage();
  void SaveSettings();
  void ApplyPassword();
  void ShowResult();
  TParamPage* CurrentConnectionPage();
  void ShowConnectionPage(int index);
  TParamPages& GetConnectionPages();
  const TDriver& Driver();

  static std::span<const TControlDef> Controls();
  static constexpr int kConnectionTypes = 5;

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  void OnDestroy() override;

 private:
  // SaveSettings in two steps: the page into the driver's properties, then the properties into
  // the current logical device and the registry.
  void WritePageIntoDriver();
  void StoreDeviceSettings();
  void CopyIntoActiveDevice();
  // "Поиск оборудования..." and "Установить параметры" are off while the list shows ESCAPE.
  void ApplyEscapeRule();
  // A device action whose outcome is shown in the result field, with the buttons off until it
  // has ended: steps give the text, finalSteps run after them in every case, after runs once
  // the text is shown. The driver is called here, on the page's thread, synchronously.
  void RunResultAction(const std::function<std::wstring(const TDriver&)>& steps,
                       const std::function<void(const TDriver&)>& finalSteps,
                       const std::function<void()>& after = {});
  void CreatePageWindows();

  void ConnectionTypeChanged();
  void DeviceChanged();
  void CheckConnection();
  void SetExchangeParameters();
  void FindDevice();
  void ShowTables();
  void LoadPicture();
  void About();
  void TechnologicalReset();
  void ExtendedParameters();
  void SelectFont();
  void Modules();
  void LogicalDevices();

  TDriver driver_;
  std::unique_ptr<TParamPages> pages_;
  std::unique_ptr<TParamsDialog> params_;
  int shownDevice_ = -1;  // the device shown in cbDevices before a change
  HWND focused_ = nullptr;  // the button that had the focus when the buttons went off
  bool buttonsOff_ = false;  // an action runs
  bool toldNoDevice_ = false;  // the user knows that no device holds the settings
};

// The page's class for its class factory (the server sets its object count hooks).
TPropertyPageClass& PropertyPageClass();

}  // namespace ui
