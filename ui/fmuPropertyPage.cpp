#include "ui/fmuPropertyPage.h"

#include <commdlg.h>

#include "ui/ConnectionPage.h"
#include "ui/fmuAbout.h"
#include "ui/fmuDeviceSearch.h"
#include "ui/fmuLogicDevice.h"
#include "ui/fmuParams.h"
#include "ui/fmuPicture.h"
#include "ui/fmuPlugins.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmPropertyPage;

// The static controls first, then the others in their tab order.
const TControlDef kControls[] = {
    {K::Bevel, bvlFrame, 8, 16, 241, 329, nullptr},
    {K::Label, lblDevices, 16, 8, 0, 0, L"Логические устройства   "},
    {K::Label, lblParams, 16, 64, 0, 0, L"Параметры "},
    {K::HLine, bvlParams, 88, 72, 154, 2, nullptr},
    {K::Label, lblConnectionType, 16, 92, 0, 0, L"Подключение:"},
    {K::Label, lblPassword, 256, 200, 0, 0, L"Пароль:"},
    {K::Label, lblResult, 8, 356, 0, 0, L"Код ошибки:"},
    {K::Button, btnSetBaudRate, 256, 40, 169, 25, L"Установить параметры"},
    {K::Button, btnConnect, 256, 8, 169, 25, L"Проверка связи"},
    {K::Button, btnFind, 256, 72, 169, 25, L"Поиск оборудования..."},
    {K::Button, btnLoadPicture, 256, 136, 169, 25, L"Загрузить изображение..."},
    {K::Button, btnShowTable, 256, 104, 169, 25, L"Таблицы..."},
    {K::Button, btnTechZero, 256, 224, 169, 25, L"Технологическое обнуление"},
    {K::Edit, edtResult, 88, 352, 337, 21, L"", ES_READONLY},
    {K::Edit, edtPassword, 312, 197, 113, 21, L"", ES_PASSWORD},
    {K::Button, btnAbout, 256, 168, 169, 25, L"О драйвере..."},
    {K::Combo, cbDevices, 16, 32, 193, 21, nullptr},
    {K::Button, btnDevices, 216, 32, 23, 23, L"..."},
    {K::Button, btnExtended, 256, 256, 169, 25, L"Дополнительные параметры..."},
    {K::Combo, cbConnectionType, 104, 88, 137, 21, nullptr},
    {K::Button, btnFont, 256, 288, 169, 25, L"Шрифт"},
    {K::Panel, pnlConnectionParams, 10, 112, 237, 217, nullptr},
    {K::Button, btnModules, 256, 320, 169, 25, L"Модули"},
};

const TFormDef kLayout{L"Тамок", 430, 391, 0, 0, TFormPosition::Designed, kControls};

constexpr int kEscape = 3;

// Buttons off now, on again when the guard goes, however the action ended.
class TButtonsOff {
 public:
  explicit TButtonsOff(TfmPropertyPage& page) : page_(page) { page_.EnableButtons(false); }
  ~TButtonsOff() {
    try {
      page_.EnableButtons(true);
    } catch (...) {
      // The buttons are on; only the rule of connection type 3 could not be read.
    }
  }
  TButtonsOff(const TButtonsOff&) = delete;
  TButtonsOff& operator=(const TButtonsOff&) = delete;

 private:
  TfmPropertyPage& page_;
};

// Runs the last steps of a device action whatever happened before them; the first failure of
// the action or of the steps is raised afterwards.
template <class Steps, class Final>
void WithFinalSteps(Steps&& steps, Final&& final) {
  std::exception_ptr error;
  try {
    steps();
  } catch (...) {
    error = std::current_exception();
  }
  try {
    final();
  } catch (...) {
    if (!error) error = std::current_exception();
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

TfmPropertyPage::TfmPropertyPage() : TPropertyPage2(kLayout) {}

TfmPropertyPage::~TfmPropertyPage() {
  params_.reset();
  pages_.reset();
}

std::span<const TControlDef> TfmPropertyPage::Controls() { return kControls; }

const TDriver& TfmPropertyPage::Driver() {
  if (!driver_) driver_ = TDriver(QueryDriver(OleObject.Get()).Get());
  return driver_;
}

void TfmPropertyPage::OnCreate() {
  SendDlgItemMessageW(Handle(), edtPassword, EM_LIMITTEXT, 10, 0);
  SetDigitFilter(Item(edtPassword));
  for (const wchar_t* type : {L"Локально", L"TCP", L"DCOM", L"ESCAPE", L"Сервер печати"})
    SendDlgItemMessageW(Handle(), cbConnectionType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
  CreatePageWindows();
}

void TfmPropertyPage::OnDestroy() {
  // The pages' windows go with this one; the pages stay for the next activation.
  if (pages_) pages_->ItemIndex = -1;
}

void TfmPropertyPage::CreatePageWindows() {
  if (!pages_ || !Handle()) return;
  HWND panel = Item(pnlConnectionParams);
  for (int i = 0; i < pages_->Count(); ++i) {
    TParamPage* page = pages_->Items(i);
    if (!page->Handle()) page->CreateChild(panel);
    page->SetFont(Font());
  }
  pages_->ItemIndex = -1;
}

TParamPages& TfmPropertyPage::GetConnectionPages() {
  if (!pages_) {
    pages_ = std::make_unique<TParamPages>(Driver());
    (new TfmSerialParams)->SetPages(pages_.get());
    (new TfmTCPParams)->SetPages(pages_.get());
    (new TfmDCOMParams)->SetPages(pages_.get());
    (new TfmEscapeParams)->SetPages(pages_.get());
    (new TfmPacketParams)->SetPages(pages_.get());
    // A change on a connection page is a change of this page.
    pages_->Changed = [this] { Modified(); };
    CreatePageWindows();
  }
  return *pages_;
}

TParamPage* TfmPropertyPage::CurrentConnectionPage() { return GetConnectionPages().Current(); }

void TfmPropertyPage::ShowConnectionPage(int index) {
  ShowParamPage(GetConnectionPages(), Item(pnlConnectionParams), index);
}

// ---- loading and saving ---------------------------------------------------------------------

void TfmPropertyPage::FillDevices() {
  const TDriver& d = Driver();
  HWND list = Item(cbDevices);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  d.Call(&ITamok48::GetCountLD);
  const int32_t old = d.Get(&ITamok48::get_LDIndex);
  const int32_t count = d.Get(&ITamok48::get_LDCount);
  for (int32_t i = 0; i < count; ++i) {
    d.Set(&ITamok48::put_LDIndex, i);
    d.Call(&ITamok48::EnumLD);
    const int32_t number = d.Get(&ITamok48::get_LDNumber);
    const std::wstring line = LogicDeviceCaption(d.Get(&ITamok48::get_LDName), number);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  }
  d.Set(&ITamok48::put_LDIndex, old);
  d.Call(&ITamok48::EnumLD);
  SendMessageW(list, CB_SETCURSEL, WPARAM(old), 0);
  shownDevice_ = old;
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  EnableWindow(list, count > 1);
  InvalidateRect(list, nullptr, TRUE);
}

void TfmPropertyPage::LoadDeviceParams() {
  const TDriver& d = Driver();
  SetDlgItemTextW(Handle(), edtPassword, std::to_wstring(d.Get(&ITamok48::get_Password)).c_str());
  const int32_t type = d.Get(&ITamok48::get_ConnectionType);
  SendDlgItemMessageW(Handle(), cbConnectionType, CB_SETCURSEL, WPARAM(type), 0);
  ShowConnectionPage(type);
  if (TParamPage* page = CurrentConnectionPage()) page->UpdatePage();
  ApplyEscapeRule();
}

void TfmPropertyPage::ApplyEscapeRule() {
  // While an action runs its buttons stay off; EnableButtons applies the rule at its end.
  if (buttonsOff_) return;
  const bool escape = SendDlgItemMessageW(Handle(), cbConnectionType, CB_GETCURSEL, 0, 0) == kEscape;
  EnableWindow(Item(btnFind), !escape);
  EnableWindow(Item(btnSetBaudRate), !escape);
}

void TfmPropertyPage::LoadPage() {
  const TDriver& d = Driver();
  d.Call(&ITamok48::Disconnect);
  // The settings shown are the driver's, that is those of its active device: the active device
  // becomes the current record, whichever device a host's own EnumLD left there.
  d.Call(&ITamok48::GetActiveLD);
  FillDevices();
  LoadDeviceParams();
}

void TfmPropertyPage::UpdatePropertyPage() { LoadPage(); }

void TfmPropertyPage::ApplyPassword() {
  const std::wstring text = ItemText(Handle(), edtPassword);
  int32_t value = 0;
  if (!TryStrToInt(text, value)) {
    SetFocus(Item(edtPassword));
    SendDlgItemMessageW(Handle(), edtPassword, EM_SETSEL, 0, -1);
    FieldToInt(L"Пароль", text);  // raises "Неверное значение поля 'Пароль'." ...
  }
  Driver().Set(&ITamok48::put_Password, value);
}

void TfmPropertyPage::WritePageIntoDriver() {
  ApplyPassword();
  if (TParamPage* page = CurrentConnectionPage()) page->UpdateObject();
  const TDriver& d = Driver();
  const int type = int(SendDlgItemMessageW(Handle(), cbConnectionType, CB_GETCURSEL, 0, 0));
  d.Set(&ITamok48::put_ConnectionType, type);
}

void TfmPropertyPage::StoreDeviceSettings() {
  const TDriver& d = Driver();
  // The settings go into the active device, never into one a host's EnumLD left current.
  // With no device left the driver's own parameters are still saved, and the user is told
  // once that no device holds them.
  const bool device = d.Call(&ITamok48::GetActiveLD) == 0;
  if (device) CopyIntoActiveDevice();
  RaiseInterfaceError(d, d.Call(&ITamok48::SaveParams));
  if (device) {
    toldNoDevice_ = false;
  } else if (!toldNoDevice_) {
    toldNoDevice_ = true;
    MessageBoxW(Handle(),
                L"Нет активного логического устройства: настройки сохранены только в параметрах драйвера.",
                kAppTitle, MB_OK | MB_ICONWARNING);
  }
}

void TfmPropertyPage::CopyIntoActiveDevice() {
  const TDriver& d = Driver();
  d.Set(&ITamok48::put_LDBaudrate, d.Get(&ITamok48::get_BaudRate));
  d.Set(&ITamok48::put_LDComNumber, d.Get(&ITamok48::get_ComNumber));
  d.Set(&ITamok48::put_LDTimeout, d.Get(&ITamok48::get_Timeout));
  d.Set(&ITamok48::put_LDTCPPort, d.Get(&ITamok48::get_TCPPort));
  d.Set(&ITamok48::put_LDIPAddress, d.Get(&ITamok48::get_IPAddress));
  d.Set(&ITamok48::put_LDComputerName, d.Get(&ITamok48::get_ComputerName));
  d.Set(&ITamok48::put_LDUseIPAddress, d.Get(&ITamok48::get_UseIPAddress));
  d.Set(&ITamok48::put_LDConnectionType, d.Get(&ITamok48::get_ConnectionType));
  d.Set(&ITamok48::put_LDEscapeIP, d.Get(&ITamok48::get_EscapeIP));
  d.Set(&ITamok48::put_LDEscapePort, d.Get(&ITamok48::get_EscapePort));
  d.Set(&ITamok48::put_LDEscapeTimeout, d.Get(&ITamok48::get_EscapeTimeout));
  // A device that refuses a value (a TCP port of 0, say) is not saved silently.
  RaiseInterfaceError(d, d.Call(&ITamok48::SetParamLD));
}

void TfmPropertyPage::SaveSettings() {
  WritePageIntoDriver();
  StoreDeviceSettings();
}

void TfmPropertyPage::UpdateObject() {
  try {
    SaveSettings();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    // Shown here once; the caller (the frame's Apply, a handler) only stops.
    ShowError(e);
    throw EAbort(e.what());
  }
}

void TfmPropertyPage::ShowResult() { SetDlgItemTextW(Handle(), edtResult, Driver().ResultText().c_str()); }

// ---- buttons --------------------------------------------------------------------------------

void TfmPropertyPage::EnableButtons(bool enable) {
  if (!Handle()) return;
  buttonsOff_ = !enable;
  HWND focus = GetFocus();
  for (HWND c = GetWindow(Handle(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsPushButton(c)) continue;
    if (!enable) {
      if (c == focus) focused_ = c;
      EnableWindow(c, FALSE);
    } else {
      EnableWindow(c, TRUE);
    }
  }
  if (!enable) return;
  ApplyEscapeRule();
  if (focused_ && IsWindowEnabled(focused_) && IsWindowVisible(focused_)) SetFocus(focused_);
}

// ---- event handlers -------------------------------------------------------------------------

bool TfmPropertyPage::OnCommand(int id, int code, HWND control) {
  if (code == BN_CLICKED) {
    switch (id) {
      case btnConnect: CheckConnection(); return true;
      case btnSetBaudRate: SetExchangeParameters(); return true;
      case btnFind: FindDevice(); return true;
      case btnShowTable: ShowTables(); return true;
      case btnLoadPicture: LoadPicture(); return true;
      case btnAbout: About(); return true;
      case btnTechZero: TechnologicalReset(); return true;
      case btnExtended: ExtendedParameters(); return true;
      case btnFont: SelectFont(); return true;
      case btnModules: Modules(); return true;
      case btnDevices: LogicalDevices(); return true;
      default: break;
    }
  }
  if (code == CBN_SELCHANGE && id == cbConnectionType) ConnectionTypeChanged();
  if (code == CBN_SELCHANGE && id == cbDevices) DeviceChanged();
  // Every change of a control marks the page dirty.
  return TPropertyPage2::OnCommand(id, code, control);
}

void TfmPropertyPage::ConnectionTypeChanged() {
  TParamPages& pages = GetConnectionPages();
  const int type = int(SendDlgItemMessageW(Handle(), cbConnectionType, CB_GETCURSEL, 0, 0));
  if (TParamPage* old = pages.Current()) {
    try {
      old->UpdateObject();  // the page being left writes its values into the driver
    } catch (...) {
      // The page of the old type stays, so the list shows it again.
      SendDlgItemMessageW(Handle(), cbConnectionType, CB_SETCURSEL, WPARAM(pages.ItemIndex), 0);
      throw;
    }
  }
  ShowConnectionPage(type);
  if (TParamPage* page = pages.Current()) page->UpdatePage();
  ApplyEscapeRule();
}

void TfmPropertyPage::DeviceChanged() {
  const int index = int(SendDlgItemMessageW(Handle(), cbDevices, CB_GETCURSEL, 0, 0));
  try {
    UpdateObject();  // the settings shown go into the device that was current
  } catch (...) {
    SendDlgItemMessageW(Handle(), cbDevices, CB_SETCURSEL, WPARAM(shownDevice_), 0);
    throw;
  }
  const TDriver& d = Driver();
  d.Set(&ITamok48::put_LDIndex, index);
  d.Call(&ITamok48::EnumLD);
  d.Call(&ITamok48::SetActiveLD);
  RaiseInterfaceError(d, d.Call(&ITamok48::SaveParams));
  shownDevice_ = index;
  LoadDeviceParams();
}

void TfmPropertyPage::RunResultAction(const std::function<std::wstring(const TDriver&)>& steps,
                                      const std::function<void(const TDriver&)>& finalSteps,
                                      const std::function<void()>& after) {
  TButtonsOff off(*this);
  const TDriver& d = Driver();
  std::wstring text;
  std::exception_ptr error;
  try {
    WithFinalSteps([&] { text = steps(d); }, [&] { finalSteps(d); });
  } catch (...) {
    error = std::current_exception();
  }
  SetDlgItemTextW(Handle(), edtResult, text.c_str());
  if (after) after();
  if (error) std::rethrow_exception(error);
}

void TfmPropertyPage::CheckConnection() {
  SaveSettings();
  RunResultAction(
      [](const TDriver& d) {
        int32_t r = d.Call(&ITamok48::LockPort);
        if (r == 0) r = d.Call(&ITamok48::Connect);
        if (r != 0) return d.ResultText();
        return TrimRight(d.Get(&ITamok48::get_UDescription)) + L" № " + d.Get(&ITamok48::get_SerialNumber);
      },
      [](const TDriver& d) {
        d.Call(&ITamok48::UnlockPort);
        d.Call(&ITamok48::Disconnect);
      });
}

void TfmPropertyPage::SetExchangeParameters() {
  const TDriver d = Driver();
  // The register is still at the rate stored before (B); it is told the chosen one (C). C is
  // stored only once the register has taken it, so that a failure leaves the register and the
  // settings agreeing on B.
  const int32_t before = d.Get(&ITamok48::get_BaudRate);
  WritePageIntoDriver();
  const int32_t chosen = d.Get(&ITamok48::get_BaudRate);
  d.Set(&ITamok48::put_BaudRate, before);
  StoreDeviceSettings();
  RunResultAction(
      [this, before, chosen](const TDriver& d) {
        int32_t r = d.Call(&ITamok48::LockPort);
        if (r == 0) r = d.Call(&ITamok48::Connect);
        if (r == 0) {
          d.Set(&ITamok48::put_PortNumber, 0);
          d.Set(&ITamok48::put_BaudRate, chosen);
          r = d.Call(&ITamok48::SetExchangeParam);
        }
        std::wstring text = d.ResultText();
        if (r == 0) {
          // The register talks at the chosen rate now: the device and the registry too.
          StoreDeviceSettings();
        } else {
          d.Set(&ITamok48::put_BaudRate, before);
        }
        return text;
      },
      [](const TDriver& d) {
        d.Call(&ITamok48::Disconnect);
        d.Call(&ITamok48::UnlockPort);
      },
      [this] {
        if (TParamPage* page = CurrentConnectionPage()) page->UpdatePage();
      });
}

void TfmPropertyPage::FindDevice() {
  TButtonsOff off(*this);
  SaveSettings();
  // A picked device becomes the current device's port and speed.
  if (ShowDeviceSearchDlg(Handle(), Driver().Get(), Font())) StoreDeviceSettings();
  LoadPage();
}

void TfmPropertyPage::ShowTables() {
  TButtonsOff off(*this);
  SaveSettings();
  const TDriver& d = Driver();
  WithFinalSteps(
      [&] {
        int32_t r = d.Call(&ITamok48::LockPort);
        if (r == 0) r = d.Call(&ITamok48::Connect);
        // The outcome shown is that of the tables (or of the connection before them), not that
        // of reloading the page afterwards.
        std::wstring text;
        if (r == 0) {
          {
            // The page's window owns the editors for this call only: the host's own
            // ShowTablesDlg and ShowPayParams later find the host's window there again.
            TParentWndScope owner(d, Handle());
            d.Call(&ITamok48::ShowTablesDlg);
          }
          text = d.ResultText();
          LoadPage();
        } else {
          text = d.ResultText();
        }
        SetDlgItemTextW(Handle(), edtResult, text.c_str());
      },
      // The port is given back in every case.
      [&] { WithFinalSteps([&] { d.Call(&ITamok48::Disconnect); }, [&] { d.Call(&ITamok48::UnlockPort); }); });
}

void TfmPropertyPage::LoadPicture() {
  TButtonsOff off(*this);
  SaveSettings();
  ShowPictureDlg(Handle(), Driver().Get());
}

void TfmPropertyPage::About() {
  TButtonsOff off(*this);
  const TDriver& d = Driver();
  const uint32_t ms = uint32_t(d.Get(&ITamok48::get_FileVersionMS));
  const uint32_t ls = uint32_t(d.Get(&ITamok48::get_FileVersionLS));
  const std::wstring version =
      Format(L"%u.%u.%u.%u", unsigned(ms >> 16), unsigned(ms & 0xFFFF), unsigned(ls >> 16), unsigned(ls & 0xFFFF));
  const std::wstring vardo =
      d.Get(&ITamok48::get_ServerConnected) ? d.Get(&ITamok48::get_ServerVersion) : L"недоступна";
  ShowAboutBox(Handle(), L"Тамок", {L"Версия Тамок: " + version, L"Версия Vardo: " + vardo});
}

void TfmPropertyPage::TechnologicalReset() {
  // The reset clears the register's settings: it is asked first, and No is the default.
  if (MessageBoxW(Handle(), L"Выполнить технологическое обнуление ККМ?", kAppTitle,
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
    return;
  SaveSettings();
  RunResultAction(
      [](const TDriver& d) {
        d.Call(&ITamok48::ResetSettings);
        return d.ResultText();
      },
      [](const TDriver& d) { d.Call(&ITamok48::Disconnect); });
}

void TfmPropertyPage::ExtendedParameters() {
  TButtonsOff off(*this);
  if (!params_) params_ = CreateParamsDlg(Driver().Get());
  params_->Execute(Handle());
}

void TfmPropertyPage::SelectFont() {
  // The dialog takes and gives font heights at the screen's dpi; the settings keep points.
  const int dpi = ScreenDpi();
  LOGFONTW lf{};
  lf.lfHeight = -MulDiv(Font().Size, dpi, 72);
  lf.lfWeight = Font().Bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = Font().Italic;
  lf.lfUnderline = Font().Underline;
  lf.lfStrikeOut = Font().StrikeOut;
  lf.lfCharSet = BYTE(Font().CharSet);
  const std::wstring face = Wide(Font().Name);
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  CHOOSEFONTW cf{};
  cf.lStructSize = sizeof cf;
  cf.hwndOwner = GetAncestor(Handle(), GA_ROOT);
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf.rgbColors = COLORREF(Font().Color);
  if (!ChooseFontW(&cf)) return;
  TFontData font;
  font.Name = Narrow(lf.lfFaceName);
  const int height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  font.Size = cf.iPointSize > 0 ? (cf.iPointSize + 5) / 10 : MulDiv(height, 72, dpi);
  font.Color = int32_t(cf.rgbColors);
  font.CharSet = lf.lfCharSet;
  font.Bold = lf.lfWeight >= FW_BOLD;
  font.Italic = lf.lfItalic != 0;
  font.Underline = lf.lfUnderline != 0;
  font.StrikeOut = lf.lfStrikeOut != 0;
  SetFont(font);
  if (pages_)
    for (int i = 0; i < pages_->Count(); ++i) pages_->Items(i)->SetFont(font);
  TRegistryUtils::SaveFont(font);
}

void TfmPropertyPage::Modules() { ShowPluginsDlg(Handle(), Driver().Get()); }

void TfmPropertyPage::LogicalDevices() {
  ShowLogicDeviceDlg(Handle(), Driver().Get(), Font());
  Driver().Call(&ITamok48::SetActiveLD);
  LoadPage();
}

// ---- the page's class -----------------------------------------------------------------------

TPropertyPageClass& PropertyPageClass() {
  static TPropertyPageClass c = [] {
    TPropertyPageClass p;
    p.Clsid = kClsidPropertyPage;
    p.Description = L"TfmPropertyPage property page";
    p.CreateForm = [] { return std::unique_ptr<TPropertyPage2>(new TfmPropertyPage()); };
    return p;
  }();
  return c;
}

}  // namespace ui
