// The toolbar extension: the library qemViewX beside the program, bound by name.
#pragma once

#include <QImage>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

inline constexpr int kMaxExtensionButtons = 16;

// What the library answered when the frame was made.
struct CqemExtensionButtons {
  bool loaded = false;        // the library loaded
  int count = 0;              // GetButtonCount, at most 16 (0 without the entry)
  std::array<BYTE, kMaxExtensionButtons> enabled{};  // IsButtonEnabled (all 0 without it)
  std::vector<QString> texts;  // GetButtonText, one per button (none without the entry)
  QImage strip;                // count * 32 by 31, the images over the button face; null for none
};

// Loads the library at path, reads count, enabled states, texts and images, and frees it.
CqemExtensionButtons ReadExtensionButtons(const std::string& path, const QColor& buttonFace);

// The file list of InvokeCommand: path, NUL, name, NUL, NUL.
std::string ExtensionFileList(const std::string& path, const std::string& name);

// Loads the library again and calls InvokeCommand(window, 0, file list, index); false when the
// library or its entry is missing (the command's own result is not used).
bool InvokeExtensionCommand(const std::string& libraryPath, HWND window, const std::string& fileList,
                            int index);

// The tool-tip rule: after the first line feed (when one follows the first character) only what
// follows it, cut to 79 characters.
QString ToolTipText(const QString& text);
