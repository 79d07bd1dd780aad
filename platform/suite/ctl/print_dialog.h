// CqemPrintDialog: the suite's print dialog, on QPrintDialog, with the page range the caller set.
#pragma once

#include <memory>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

class QPrinter;
class QWidget;

// The print dialog flags callers pass (the platform's values).
#define PD_NOSELECTION 0x00000004u
#define PD_NOPAGENUMS 0x00000008u
#define PD_USEDEVMODECOPIES 0x00040000u
#define PD_HIDEPRINTTOFILE 0x00100000u

class QEM_PLATFORM_API CqemPrintDialog final {
 public:
  // setupOnly: only the printer's setup, no page range. flags: PD_NOPAGENUMS offers no page
  // range, PD_NOSELECTION no selection, PD_HIDEPRINTTOFILE no printing to a file; the others
  // are kept as given.
  CqemPrintDialog(bool setupOnly, DWORD flags, QWidget* parent = nullptr);
  ~CqemPrintDialog();
  CqemPrintDialog(const CqemPrintDialog&) = delete;
  CqemPrintDialog& operator=(const CqemPrintDialog&) = delete;

  // The pages the caller's document has; the dialog offers no range outside them.
  void SetMinMaxPage(int minPage, int maxPage) noexcept;
  int GetMinPage() const noexcept { return m_nMinPage; }
  int GetMaxPage() const noexcept { return m_nMaxPage; }
  DWORD GetFlags() const noexcept { return m_dwFlags; }
  // IDOK when the user chose to print (or confirmed the setup), IDCANCEL otherwise.
  int DoModal();
  // The printer the dialog set up.
  QPrinter& Printer() noexcept { return *m_printer; }

 private:
  bool m_bSetupOnly;
  DWORD m_dwFlags;
  QWidget* m_parent;
  int m_nMinPage = 1;
  int m_nMaxPage = 1;
  std::unique_ptr<QPrinter> m_printer;
};
