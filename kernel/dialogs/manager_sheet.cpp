// Building and running the manager's sheets from their page names.
#include "kernel/dialogs/manager_sheet.h"

#include <cstring>

#include "kernel/base/kernel.h"
#include "kernel/base/kernel_commands.h"
#include "kernel/dialogs/algorithm_page.h"
#include "kernel/dialogs/components_page.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/property_sheet.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

constexpr int kDialogOk = 1;

}  // namespace

QWidget* CqemCreateSheetPage(const char* name, QWidget* parent, CqemOptionsClient* options) {
  if (std::strcmp(name, "CqemDlgPpPropAlgs") == 0) return new CqemDlgPpPropAlgs(parent, options);
  if (std::strcmp(name, "CqemDlgPpPropQem") == 0) return new CqemDlgPpPropQem(parent);
  return nullptr;
}

int CqemShowManagerSheet(HWND /*kernelWindow*/, UINT command, CqemOptionsClient* options) {
  const CqemSheetChoice choice = CqemKernelSheetPages(command);
  if (choice.pages.empty()) return 0;
  const QString title = CqemToQString(CqemKernelProductCaption()) + " - " +
                        CqemDialogText(choice.titleText);
  CqemPropertySheet sheet(QString(), nullptr);
  CqemCtlTextEnabler enabled;
  sheet.SetTitle(title);
  for (const char* name : choice.pages) {
    QWidget* page = CqemCreateSheetPage(name, &sheet, options);
    if (!page) continue;
    const QString tab = page->windowTitle().isEmpty() ? QString::fromUtf8(name) : page->windowTitle();
    sheet.AddPage(page, tab);
  }
  if (sheet.PageCount() == 0) return 0;
  const int answer = sheet.DoModal();
  if (answer == kDialogOk)
    for (int index = 0; index < sheet.PageCount(); ++index)
      if (auto* algorithms = dynamic_cast<CqemDlgPpPropAlgs*>(sheet.Page(index)))
        algorithms->OnApply();
  return answer;
}
