#pragma once
// Forms are laid out from tables in C++ rather than from dialog templates: one row per control
// with its kind, its control ID (named after the control), its rectangle in pixels at 96 dpi,
// its caption and any extra styles. Pixel geometry does not move with the font, as dialog units
// would; the font of a form is set at run time on every control (WM_SETFONT).
#include <windows.h>

#include <span>

namespace ui {

enum class TControlKind {
  Label,        // static text; width 0 sizes it to its text
  Edit,         // single-line edit with a sunken border
  Button,       // push button
  DefButton,    // the default push button
  Combo,        // drop-down list (not editable); the height is that of the closed box
  CheckBox,
  Radio,        // auto radio button; the first of a group carries WS_GROUP in Style
  GroupBox,
  Bevel,        // an etched frame
  HLine,        // an etched horizontal line (height ignored)
  Panel,        // a borderless container that hosts sub-pages
  ListBox,
  ListView,     // report view with a header
  ProgressBar,
  Image,        // a static that shows a bitmap or an icon set at run time
  UpDown,       // an up-down control bound to the control of the row before it (its buddy),
                // at the buddy's right edge; the range is set at run time
};

struct TControlDef {
  TControlKind Kind;
  int Id;             // 0 for a control no code refers to
  int Left, Top, Width, Height;
  const wchar_t* Caption;
  DWORD Style = 0;    // added to the kind's own styles
  DWORD ExStyle = 0;
};

enum class TFormPosition { Designed, ScreenCenter, OwnerCenter };

struct TFormDef {
  const wchar_t* Caption;
  int ClientWidth, ClientHeight;
  // Window styles of a top-level form (a child page ignores them).
  DWORD Style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  DWORD ExStyle = WS_EX_DLGMODALFRAME;
  TFormPosition Position = TFormPosition::ScreenCenter;
  std::span<const TControlDef> Controls = {};
  // Controls that several forms share (created before Controls).
  std::span<const TControlDef> CommonControls = {};
};

// The window class and styles of one kind of control.
const wchar_t* ControlClass(TControlKind kind);
DWORD ControlStyle(TControlKind kind);
DWORD ControlExStyle(TControlKind kind);

// Creates the control of one row as a child of parent, with font.
HWND CreateControl(HWND parent, const TControlDef& def, HFONT font);

// A label whose row gives no width or no height takes that of its caption in the form's font.
bool SizedToText(const TControlDef& def);
// The size such a label has in font (the row's own width or height where it gives one).
SIZE LabelSize(HWND parent, const TControlDef& def, HFONT font);

// The height of a closed drop-down list is set by its font; the table's height is the design
// value. How many list rows a combo box shows when dropped down:
inline constexpr int kComboDropRows = 12;

}  // namespace ui
