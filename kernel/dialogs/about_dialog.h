// CqemAboutDialog: the kernel's about box (product notice, version, close).
#pragma once

#include <string>

#include "kernel/dialogs/caption_dialog.h"

class CqemButton;
class CqemStatic;

class CqemAboutDialog final : public CqemCaptionDialog {
 public:
  static constexpr int kTemplate = 210;
  // The file version the version label ends with: the kernel library's version record, this
  // literal where the record cannot be read.
  static constexpr const char* kFileVersion = "2.8.0.1";
  static QString FileVersion();
  static QString FileVersionOf(const std::string& file);

  explicit CqemAboutDialog(QWidget* parent, HWND parentWindow = nullptr);
  bool OnInitDialog() override;

  CqemStatic* Notice() const noexcept { return m_notice; }    // 474
  CqemButton* Close() const noexcept { return m_close; }      // 1
  CqemStatic* Version() const noexcept { return m_version; }  // 483

 private:
  CqemStatic* m_notice;
  CqemButton* m_close;
  CqemStatic* m_version;
};
