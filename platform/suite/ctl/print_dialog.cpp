// The print dialog on Qt Print Support (CUPS printers).
#include "platform/suite/ctl/print_dialog.h"

#include "platform/ui/qt/message_box.h"  // IDOK, IDCANCEL

#include <QPrintDialog>
#include <QPrinter>

// Runs a QPrintDialog over a printer this object owns. Flags and page limits are only stored until
// DoModal applies them to a fresh dialog, so SetMinMaxPage has to come before it. The printer
// outlives the dialog and carries its settings to the caller.
CqemPrintDialog::CqemPrintDialog(bool setupOnly, DWORD flags, QWidget* parent)
    : m_bSetupOnly(setupOnly), m_dwFlags(flags), m_parent(parent),
      m_printer(std::make_unique<QPrinter>()) {}

// Defined here because deleting the printer needs the complete QPrinter, which the header only
// declares.
CqemPrintDialog::~CqemPrintDialog() = default;

void CqemPrintDialog::SetMinMaxPage(int minPage, int maxPage) noexcept {
  m_nMinPage = minPage < 1 ? 1 : minPage;
  // Measured against the corrected minimum: (0, -3) becomes 1 to 1, and (3, 2) becomes 3 to 3.
  m_nMaxPage = maxPage < m_nMinPage ? m_nMinPage : maxPage;
}

int CqemPrintDialog::DoModal() {
  QPrintDialog dialog(m_printer.get(), m_parent);
  dialog.setObjectName(QStringLiteral("qemPrintDialog"));
  if (m_bSetupOnly) {
    dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions());
  } else {
    dialog.setMinMax(m_nMinPage, m_nMaxPage);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, (m_dwFlags & PD_NOPAGENUMS) == 0);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, (m_dwFlags & PD_NOSELECTION) == 0);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, (m_dwFlags & PD_HIDEPRINTTOFILE) == 0);
  }
  return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
