// The drop target's texts, command numbers and names.
#pragma once

namespace qem::drop_target {

inline constexpr char kProgramName[] = "qemDropTarget";
inline constexpr char kWindowClass[] = "qemDropTarget";
inline constexpr char kProduct[] = "Varentek Quillbox";
inline constexpr char kAboutText[] = "qemDropTarget Version 1.0\nVarentek Quillbox";
inline constexpr char kShellHandler[] = "qemSHX.dll";

// Numbers of the texts in the suite's language modules (deuSEMk, engSEMk).
inline constexpr unsigned kTextCaption = 9600;  // %1: the product
inline constexpr unsigned kTextToolTip = 9601;
inline constexpr unsigned kTextAboutCaption = 9602;
inline constexpr unsigned kTextNoHandler = 9603;
inline constexpr unsigned kTextDamaged = 9604;
inline constexpr unsigned kTextFolder = 9605;
inline constexpr unsigned kTextNoFile = 9606;
inline constexpr unsigned kTextSeveral = 9607;
inline constexpr unsigned kTextMenuShow = 9608;
inline constexpr unsigned kTextMenuHide = 9609;
inline constexpr unsigned kTextMenuExit = 9610;
inline constexpr unsigned kTextMenuAbout = 9611;
inline constexpr unsigned kTextMenuFile = 9612;
inline constexpr unsigned kTextMenuOpen = 9613;
inline constexpr unsigned kTextSystemMenuAbout = 9614;
inline constexpr unsigned kTextOpenFilter = 9616;  // the Open dialog's one filter

// Menu 130 and menu 132.
inline constexpr unsigned kCommandShow = 32771;
inline constexpr unsigned kCommandHide = 32772;
inline constexpr unsigned kCommandAbout = 32773;
inline constexpr unsigned kCommandExit = 32774;
inline constexpr unsigned kCommandOpen = 32775;

// The system menu (opened by Alt+Space, as the window system has none of its own): a separator
// and an item (kTextSystemMenuAbout), whose command is the about box.
inline constexpr unsigned kSystemAbout = 16;
inline constexpr char kSystemMenuKey[] = "Alt+Space";

inline constexpr int kDoubleClickMs = 1500;

}  // namespace qem::drop_target
