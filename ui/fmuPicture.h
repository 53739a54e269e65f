#pragma once
// TfmPicture: picture loading ("Загрузка изображения"): open a bitmap, preview it, load it
// into the register's graphics memory, print a test.
//
// Pictures come from outside and are read by the driver's own bitmap reader (a size limit,
// every header field checked), reduced to one bit per pixel when opened. The lines go into the
// graphics memory under the numbers 1..h and the test print draws 1..h, the numbers of the
// engine's own picture load, so what is printed is what was loaded; dots past the picture's
// width are white. Loading and printing run off the window's thread, inside the connection
// frame ServerConnect, LockPort, Connect2 ... Disconnect, UnlockPort.
#include <windows.h>

#include <filesystem>
#include <optional>

#include "engine/MonoBitmap.h"
#include "ui/SizeableForm.h"
#include "ui/TamokDriver.h"

namespace ui {

namespace fmPicture {
enum : int { Panel1 = 101, Image, btnOpen, btnDownload, btnTestPrint, ProgressBar, btnClose = IDCANCEL };
}

class TfmPicture : public TSizeableForm {
 public:
  explicit TfmPicture(TDriver driver);
  ~TfmPicture() override;

  // Opens the picture file (what "Открыть файл" does with the file chosen); raises for a file
  // that is no readable bitmap, keeping the picture shown before.
  void OpenPicture(const std::filesystem::path& path);
  const std::optional<TMonoBitmap>& Picture() const { return picture_; }
  // "Записать в ФР" and "Пробная печать": start on a worker; the buttons are off meanwhile.
  void Download();
  void TestPrint();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void ShowPreview();
  void RunInFrame(std::function<void(const TDriver&)> work, std::function<void(bool ok)> done);
  TDriver driver_;
  std::optional<TMonoBitmap> picture_;
  HBITMAP preview_ = nullptr;
};

// Shows the dialog modally, owned by parent, over the driver.
void ShowPictureDlg(HWND parent, ITamok48* driver);

}  // namespace ui
