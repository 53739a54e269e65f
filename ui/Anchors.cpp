#include "ui/Anchors.h"

#include <algorithm>

namespace ui {

void TAnchorLayout::Arrange(HWND parent) const {
  if (!parent) return;
  RECT client{};
  GetClientRect(parent, &client);
  const int dx = client.right - width_, dy = client.bottom - height_;
  HDWP batch = BeginDeferWindowPos(int(anchors_.size()));
  for (const TAnchorDef& a : anchors_) {
    auto def = std::find_if(controls_.begin(), controls_.end(),
                            [&](const TControlDef& c) { return c.Id == a.Id; });
    HWND control = GetDlgItem(parent, a.Id);
    if (def == controls_.end() || !control) continue;
    RECT now{};
    GetWindowRect(control, &now);
    int left = def->Left, top = def->Top;
    int width = now.right - now.left, height = now.bottom - now.top;
    if (def->Width > 0) width = def->Width;
    if (def->Height > 0) height = def->Height;
    // A combo box's window height is its dropped-down height, as when it was made.
    if (def->Kind == TControlKind::Combo) height = def->Height * kComboDropRows;
    if (a.Anchors & akRight) {
      if (a.Anchors & akLeft) width += dx;
      else left += dx;
    }
    if (a.Anchors & akBottom) {
      if (a.Anchors & akTop) height += dy;
      else top += dy;
    }
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (batch)
      batch = DeferWindowPos(batch, control, nullptr, left, top, width, height,
                             SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (batch) EndDeferWindowPos(batch);
}

void SetMinTrackSize(LPARAM minMaxInfo, SIZE minimum) {
  auto* info = reinterpret_cast<MINMAXINFO*>(minMaxInfo);
  if (!info) return;
  if (minimum.cx > 0) info->ptMinTrackSize.x = minimum.cx;
  if (minimum.cy > 0) info->ptMinTrackSize.y = minimum.cy;
}

SIZE WindowSize(HWND window) {
  RECT r{};
  if (window) GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace ui
