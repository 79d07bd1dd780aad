// The drop target's texts, command numbers and names.
#pragma once

namespace qem::drop_target {

inline constexpr char kProgramName[] = "qemDropTarget";
inline constexpr char kWindowClass[] = "qemDropTarget";
inline constexpr char kCaptionFormat[] = "%s Dateiverarbeitung";
inline constexpr char kProduct[] = "Varentek Quillbox";
inline constexpr char kToolTip[] = "Drag & Drop Fenster f\xC3\xBCr Funktionen";
inline constexpr char kAboutCaption[] = "Info \xC3\xBC" "ber qemDropTarget";
inline constexpr char kAboutText[] = "qemDropTarget Version 1.0\nVarentek Quillbox";
inline constexpr char kShellHandler[] = "qemSHX.dll";

inline constexpr char kNoHandler[] =
    "Die Bibliothek 'qemSHX' wurde nicht gefunden oder unterst\xC3\xBCtzt die ben\xC3\xB6tigte "
    "Schnittstelle nicht!";
inline constexpr char kDamaged[] =
    "Die Installation ist besch\xC3\xA4" "digt.\r\nBitte installieren Sie die Anwendung neu.";
inline constexpr char kFolder[] = "Ordner werden nicht unterst\xC3\xBCtzt.";
inline constexpr char kNoFile[] = "Keine Datei!";
inline constexpr char kSeveral[] = "Mehrere Dateien werden nicht unterst\xC3\xBCtzt.";

// Menu 130 and menu 132.
inline constexpr unsigned kCommandShow = 32771;
inline constexpr unsigned kCommandHide = 32772;
inline constexpr unsigned kCommandAbout = 32773;
inline constexpr unsigned kCommandExit = 32774;
inline constexpr unsigned kCommandOpen = 32775;
inline constexpr char kMenuShow[] = "Einblenden des Fensters";
inline constexpr char kMenuHide[] = "Ausblenden des Fensters";
inline constexpr char kMenuExit[] = "Beenden";
inline constexpr char kMenuAbout[] = "&Info ...";
inline constexpr char kMenuFile[] = "&Datei";
inline constexpr char kMenuOpen[] = "Datei &\xC3\xB6" "ffnen";

// The system menu (opened by Alt+Space, as the window system has none of its own): a separator
// and this item, whose command is the about box.
inline constexpr unsigned kSystemAbout = 16;
inline constexpr char kSystemMenuAbout[] = "Inf&o \xC3\xBC" "ber qemDropTarget...";
inline constexpr char kSystemMenuKey[] = "Alt+Space";

inline constexpr int kDoubleClickMs = 1500;

}  // namespace qem::drop_target
