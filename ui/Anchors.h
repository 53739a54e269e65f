#pragma once
// Resizable forms: a control keeps its distance to the edges it is anchored to as its parent's
// client area changes from the design size of the layout table; a control anchored to both
// opposite edges stretches. The form cannot be made smaller than its minimum size.
#include <windows.h>

#include <span>

#include "ui/FormLayout.h"

namespace ui {

enum TAnchor : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
inline constexpr unsigned akAll = akLeft | akTop | akRight | akBottom;

struct TAnchorDef {
  int Id;
  unsigned Anchors;
};

class TAnchorLayout {
 public:
  // The controls' design rectangles come from the layout table, whose client area is
  // designWidth x designHeight.
  TAnchorLayout(std::span<const TControlDef> controls, std::span<const TAnchorDef> anchors,
                int designWidth, int designHeight)
      : controls_(controls), anchors_(anchors), width_(designWidth), height_(designHeight) {}

  // Places every anchored control of parent for its present client area.
  void Arrange(HWND parent) const;

 private:
  std::span<const TControlDef> controls_;
  std::span<const TAnchorDef> anchors_;
  int width_, height_;
};

// For WM_GETMINMAXINFO: the smallest window size (0 leaves the system's).
void SetMinTrackSize(LPARAM minMaxInfo, SIZE minimum);
// The window size of a window now.
SIZE WindowSize(HWND window);

}  // namespace ui
