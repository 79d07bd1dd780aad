// Building and running the manager's sheets from their page names.
#include "kernel/dialogs/manager_sheet.h"

#include <cstring>
#include <memory>

#include "kernel/base/kernel.h"
#include "kernel/base/kernel_commands.h"
#include "kernel/dialogs/algorithm_page.h"
#include "kernel/dialogs/components_page.h"
#include "kernel/dialogs/reader_pages.h"
#include "kernel/dialogs/settings_pages.h"
#include "kernel/base/fixed_modules.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/token_entry.h"
#include "kernel/cards/token_list.h"
#include "core/base/result_codes.h"
#include "core/config/options_client.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/property_sheet.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

// Turns a tray command into a modal property sheet: the command selects page names and a title,
// one factory turns each name into a widget, and the sheet runs until the user answers. The
// command's low byte also picks a reader from the kernel's token list, which the reader and card
// pages need. After OK the pages that derive from CqemSettingsPage are applied in tab order, and
// the others are left alone.
constexpr int kDialogOk = 1;
constexpr DWORD kDiagnosticsOption = 0x80000001u;
constexpr UINT kReaderIndexMask = 0xFFu;

}  // namespace

// The order of the tests matters: names above the reader test need no reader, CqemDlgPpPropSct
// needs the entry alone, and the last three also need its card.
QWidget* CqemCreateSheetPage(const char* name, QWidget* parent, CqemOptionsClient* options,
                             CqemTokenEntry* reader) {
  if (std::strcmp(name, "CqemDlgPpPropAlgs") == 0) return new CqemDlgPpPropAlgs(parent, options);
  if (std::strcmp(name, "CPropPage1") == 0)
    return new CPropPage1(parent, options, CqemKernelFixedModules().TimeStampFront().m_bLoaded != 0);
  if (std::strcmp(name, "CPropPage2") == 0) return new CPropPage2(parent, options);
  if (std::strcmp(name, "CPropPage3") == 0) return new CPropPage3(parent, options);
  if (std::strcmp(name, "CPropPage4") == 0)
    return new CPropPage4(parent, options, CqemQuillboxProviderAvailable());
  if (std::strcmp(name, "CqemDlgPpPropQem") == 0) return new CqemDlgPpPropQem(parent);
  if (!reader) return nullptr;
  if (std::strcmp(name, "CqemDlgPpPropSct") == 0) return new CqemDlgPpPropSct(*reader, parent);
  CqemCardEntry* card = reader->m_pCard;
  // A reader without a card entry still gets the page tested above, but none of the card pages.
  if (!card) return nullptr;
  // Option 0x80000001 adds the diagnostic lines to the descriptions.
  bool diagnostics = false;
  CqemOptionsClient& client = options ? *options : CqemGetOptionsClient();
  // A failed read counts as off, whatever it left in the flag.
  if (!CqemSucceeded(client.GetBool(kDiagnosticsOption, diagnostics))) diagnostics = false;
  if (std::strcmp(name, "CqemDlgPpPropSc") == 0) return new CqemDlgPpPropSc(*card, parent);
  if (std::strcmp(name, "CqemDlgPpPropScPins") == 0)
    return new CqemDlgPpPropScPins(*card, parent, diagnostics);
  if (std::strcmp(name, "CqemDlgPpPropScCerts") == 0)
    return new CqemDlgPpPropScCerts(*card, parent, diagnostics);
  return nullptr;
}

int CqemShowManagerSheet(HWND /*kernelWindow*/, UINT command, CqemOptionsClient* options) {
  const CqemSheetChoice choice = CqemKernelSheetPages(command);
  if (choice.pages.empty()) return 0;
  const QString title = CqemToQString(CqemKernelProductCaption()) + " - " +
                        CqemDialogText(choice.titleText);
  // The reader of a reader sheet: the token list's entry of the command's index.
  std::shared_ptr<CqemTokenEntry> reader;
  // The low byte is the index: command 0x1602 gives 2, which is looked up only when the list holds
  // at least three entries. Otherwise reader stays null and the pages that need one are left out.
  if (const UINT index = command & kReaderIndexMask; index < CqemKernelTokenList().GetCount())
    static_cast<void>(CqemKernelTokenList().FindByHandle(index, reader));
  // Declared after reader and so destroyed before it: pages that refer to the entry or its card
  // must not outlive the shared pointer that holds the entry.
  CqemPropertySheet sheet(QString(), nullptr);
  CqemCtlTextEnabler enabled;
  sheet.SetTitle(title);
  for (const char* name : choice.pages) {
    QWidget* page = CqemCreateSheetPage(name, &sheet, options, reader.get());
    if (!page) continue;
    const QString tab = page->windowTitle().isEmpty() ? QString::fromUtf8(name) : page->windowTitle();
    sheet.AddPage(page, tab);
  }
  // The factory may have returned null for every name, for example when a card sheet is asked for
  // without a card. The caller then gets 0, as for a command without pages.
  if (sheet.PageCount() == 0) return 0;
  const int answer = sheet.DoModal();
  // The pages are still alive here because the sheet owns the loop's indices and goes out of scope
  // only on return; after any other answer nothing is applied.
  if (answer == kDialogOk)
    for (int index = 0; index < sheet.PageCount(); ++index)
      if (auto* settings = dynamic_cast<CqemSettingsPage*>(sheet.Page(index)))
        settings->OnApply();
  return answer;
}
