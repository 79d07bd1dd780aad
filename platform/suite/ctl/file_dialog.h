// CqemFileDialog: the suite's open and save dialog, on QFileDialog.
#pragma once

#include <QString>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

class QWidget;

// OFN_* flags the callers pass; others are accepted and have no effect.
inline constexpr DWORD kQemOfnHideReadOnly = 0x00000004u;
inline constexpr DWORD kQemOfnOverwritePrompt = 0x00000002u;

class QEM_PLATFORM_API CqemFileDialog final {
 public:
  // filter: pairs "description|patterns" joined by "|" and ended by "||" (patterns separated by
  // ';'), as the callers' string tables give them; an empty or malformed tail is ignored.
  CqemFileDialog(bool open, const QString& defaultExtension, const QString& fileName, DWORD flags,
                 const QString& filter, QWidget* parent = nullptr);

  // IDOK when a file was chosen, IDCANCEL otherwise. The dialog's object name is
  // "qemFileDialog", so a dialog script can fill its file name field.
  int DoModal();
  QString GetPathName() const { return m_path; }
  // The filter in Qt's form ("description (*.a *.b);;..."), for tests and the dialog.
  static QString QtFilter(const QString& filter);

 private:
  bool m_bOpen;
  QString m_defaultExtension;
  QString m_fileName;
  DWORD m_dwFlags;
  QString m_filter;
  QWidget* m_parent;
  QString m_path;
};
