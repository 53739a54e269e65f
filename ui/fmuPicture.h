#pragma once
// TfmPicture: picture loading ("Загрузка изображения"): open a bitmap, preview it, load it
// into the register's graphics memory, print a test.
//
// Pictures come from outside and are read by the driver's own bitmap reader (a size limit,
// every header field checked), reduced to one bit per pixel when opened. The lines go into the
// graphics memory under the numbers 1..h and the test print draws 1..h, the numbers of the
// engine's own picture load, so what is printed is what was loaded; dots past the picture's
// width are white. Loading and printing run on the window's thread, inside the connection
// frame ServerConnect, LockPort, Connect2 ... Disconnect, UnlockPort, with the buttons off.
// The load lets window messages run after each line and nowhere else; meanwhile the other
// windows of the thread are disabled, and closing the dialog (its title-bar button, Esc,
// Alt+F4, "Закрыть") stops the load after the line in progress and then closes it.
#include <windows.h>

#include <filesystem>
#include <functional>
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
  // "Записать в ФР" and "Пробная печать"; they return when the run has ended.
  void Download();
  void TestPrint();

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;
  // The load stops after its line in progress; the dialog closes when the run has ended.
  void CloseWhileBusy(INT_PTR result) override;

 private:
  void ShowPreview();
  // The work inside the connection frame; true when it ran to its end.
  bool RunInFrame(const std::function<void(const TDriver&)>& work);
  TDriver driver_;
  bool stop_ = false;              // a close came during the run
  std::optional<INT_PTR> closeAfterRun_;
  std::optional<TMonoBitmap> picture_;
  HBITMAP preview_ = nullptr;
};

// Shows the dialog modally, owned by parent, over the driver.
void ShowPictureDlg(HWND parent, ITamok48* driver);

}  // namespace ui
