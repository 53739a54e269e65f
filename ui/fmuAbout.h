#pragma once
// TfmAbout: the about box, the program's name and its version lines.
#include <string>
#include <vector>

#include "ui/SizeableForm.h"

namespace ui {

namespace fmAbout {
enum : int { Image = 101, Shape1, NameLabel, bvlInfo, lbVersion, Bevel2, btnOK = IDOK };
}

class TfmAbout : public TSizeableForm {
 public:
  TfmAbout(std::wstring name, std::vector<std::wstring> lines);

 protected:
  void OnCreate() override;
  bool OnCommand(int id, int code, HWND control) override;

 private:
  std::wstring name_;
  std::vector<std::wstring> lines_;
};

// Shows the about box modally, owned by owner.
void ShowAboutBox(HWND owner, const std::wstring& name, const std::vector<std::wstring>& lines);

}  // namespace ui
