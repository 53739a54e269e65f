#include "ui/fmuPicture.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ui/PictureLines.h"

namespace ui {

namespace {

using K = TControlKind;
using namespace fmPicture;

const TControlDef kControls[] = {
    {K::Bevel, Panel1, 8, 8, 336, 257, nullptr},
    {K::Label, Image, 11, 11, 330, 251, nullptr, SS_BITMAP | SS_CENTERIMAGE},
    {K::Button, btnOpen, 352, 8, 105, 25, L"Открыть файл"},
    {K::Button, btnDownload, 352, 40, 105, 25, L"Записать в ФР", WS_DISABLED},
    {K::Button, btnTestPrint, 352, 72, 105, 25, L"Пробная печать", WS_DISABLED},
    {K::ProgressBar, ProgressBar, 352, 210, 105, 18, nullptr},
    {K::Button, btnClose, 352, 240, 105, 25, L"Закрыть"},
};

// 472 x 300 with the frame of a dialog.
const TFormDef kLayout{L"Загрузка изображения", 465, 273, WS_POPUP | WS_CAPTION | WS_SYSMENU,
                       WS_EX_DLGMODALFRAME, TFormPosition::ScreenCenter, kControls};

// Runs the body, then always the closing step, whose own failure never hides the body's.
template <class Body, class Last>
void WithFinally(Body body, Last last) {
  try {
    body();
  } catch (...) {
    try {
      last();
    } catch (...) {
    }
    throw;
  }
  last();
}

// The picture as a one-bit DIB, black on white, top row first.
HBITMAP MakePreview(const TMonoBitmap& b) {
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } info{};
  info.h.biSize = sizeof info.h;
  info.h.biWidth = b.Width;
  info.h.biHeight = -b.Height;
  info.h.biPlanes = 1;
  info.h.biBitCount = 1;
  info.h.biCompression = BI_RGB;
  info.colours[0] = RGBQUAD{255, 255, 255, 0};
  info.colours[1] = RGBQUAD{0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return bitmap;
  const size_t stride = ((size_t(b.Width) + 31) / 32) * 4;
  auto* out = static_cast<uint8_t*>(bits);
  for (size_t y = 0; y < b.Rows.size(); ++y)
    std::memcpy(out + y * stride, b.Rows[y].data(), std::min(stride, b.Rows[y].size()));
  return bitmap;
}

}  // namespace

TfmPicture::TfmPicture(TDriver driver) : TSizeableForm(kLayout), driver_(std::move(driver)) {}

TfmPicture::~TfmPicture() {
  if (preview_) DeleteObject(preview_);
}

void TfmPicture::OnCreate() { SendDlgItemMessageW(Handle(), ProgressBar, PBM_SETRANGE32, 0, 100); }

void TfmPicture::OpenPicture(const std::filesystem::path& path) {
  TMonoBitmap bitmap = LoadMonoBitmap(path);
  picture_ = std::move(bitmap);
  ShowPreview();
  EnableWindow(Item(btnDownload), TRUE);
  EnableWindow(Item(btnTestPrint), TRUE);
}

void TfmPicture::ShowPreview() {
  HBITMAP old = preview_;
  preview_ = picture_ ? MakePreview(*picture_) : nullptr;
  SendDlgItemMessageW(Handle(), Image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(preview_));
  if (old) DeleteObject(old);
}

bool TfmPicture::RunInFrame(const std::function<void(const TDriver&)>& work) {
  const TDriver& d = driver_;
  std::exception_ptr error;
  {
    TBusyRun run(*this);
    EnableButtons(false);
    stop_ = false;
    try {
      RaiseInterfaceError(d, d.Call(&ITamok48::ServerConnect));
      RaiseInterfaceError(d, d.Call(&ITamok48::LockPort));
      WithFinally(
          [&] {
            WithFinally(
                [&] {
                  RaiseInterfaceError(d, d.Call(&ITamok48::Connect2));
                  work(d);
                },
                [&] { d.Call(&ITamok48::Disconnect); });
          },
          [&] { d.Call(&ITamok48::UnlockPort); });
    } catch (...) {
      error = std::current_exception();
    }
    EnableButtons(true);
  }
  // A close asked for during the run is carried out now that the port is given back.
  if (closeAfterRun_) {
    const INT_PTR result = *closeAfterRun_;
    closeAfterRun_.reset();
    Close(result);
  }
  if (error) std::rethrow_exception(error);
  return !stop_;
}

void TfmPicture::CloseWhileBusy(INT_PTR result) {
  stop_ = true;
  closeAfterRun_ = result;
}

void TfmPicture::Download() {
  if (!picture_ || Busy()) return;
  const std::vector<std::string> lines = PictureLines(*picture_);
  const bool done = RunInFrame([&](const TDriver& d) {
    const int32_t count = int32_t(lines.size());
    for (int32_t i = 0; i < count; ++i) {
      d.Set(&ITamok48::put_LineNumber, PictureLineNumber(i));
      // One character per byte, as the driver reads the text back into bytes.
      d.Set(&ITamok48::put_LineData, Wide(lines[size_t(i)]));
      RaiseInterfaceError(d, d.Call(&ITamok48::LoadLineDataEx));
      SendDlgItemMessageW(Handle(), ProgressBar, PBM_SETPOS, WPARAM(PictureProgress(i, count)), 0);
      // Between two lines, and only here, the windows work (a close stops the load).
      ProcessMessages();
      if (stop_ || !Handle()) {
        stop_ = true;
        return;
      }
    }
  });
  // After a failure the bar keeps the last line reached.
  if (done) SendDlgItemMessageW(Handle(), ProgressBar, PBM_SETPOS, 0, 0);
}

void TfmPicture::TestPrint() {
  if (!picture_ || Busy()) return;
  const int32_t last = std::min<int32_t>(picture_->Height, kPictureMaxLines);
  RunInFrame([last](const TDriver& d) {
    d.Set(&ITamok48::put_FirstLineNumber, PictureLineNumber(0));
    d.Set(&ITamok48::put_LastLineNumber, last);
    RaiseInterfaceError(d, d.Call(&ITamok48::Draw));
  });
}

bool TfmPicture::OnCommand(int id, int code, HWND control) {
  if (code != BN_CLICKED) return TSizeableForm::OnCommand(id, code, control);
  switch (id) {
    case btnOpen: {
      wchar_t file[MAX_PATH] = {};
      OPENFILENAMEW ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = Handle();
      ofn.lpstrFilter = L"Bitmaps (*.bmp)\0*.bmp\0";
      ofn.lpstrFile = file;
      ofn.nMaxFile = MAX_PATH;
      ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
      if (GetOpenFileNameW(&ofn)) OpenPicture(file);
      return true;
    }
    case btnDownload: Download(); return true;
    case btnTestPrint: TestPrint(); return true;
    case btnClose: Close(IDCANCEL); return true;
    default: return TSizeableForm::OnCommand(id, code, control);
  }
}

void ShowPictureDlg(HWND parent, ITamok48* driver) {
  TfmPicture form{TDriver(driver)};
  form.ShowModal(parent);
}

}  // namespace ui
