// Language texts and guarded text changes of the kernel's dialogs.
#include "kernel/dialogs/dialog_texts.h"

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "kernel/base/kernel_texts.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

// Finds language texts by number, converts between UTF-8 byte strings and QString, and sets
// control texts under the text guard. A failed lookup and an empty text both count as not found
// and leave out untouched. CqemDialogText then takes its fallback, and CqemSetLanguageText leaves
// the control as it is.
bool CqemFindDialogText(UINT number, QString& out) {
  CqemString text;
  if (!CqemSucceeded(CqemKernelLanguageDlls().FindText(number, text)) || text.IsEmpty())
    return false;
  out = CqemToQString(text);
  return true;
}

QString CqemDialogText(UINT number, const char* fallback) {
  QString text;
  if (CqemFindDialogText(number, text)) return text;
  return fallback ? QString::fromUtf8(fallback) : QString();
}

QString CqemToQString(const CqemString& text) {
  return QString::fromUtf8(reinterpret_cast<const char*>(text.GetData()),
                           static_cast<qsizetype>(text.GetLength()));
}

CqemString CqemFromQString(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  CqemString out;
  static_cast<void>(out.SetBytes(reinterpret_cast<const BYTE*>(utf8.constData()),
                                 static_cast<DWORD>(utf8.size())));
  return out;
}

bool CqemSetTextEnabled(QWidget* control, const QString& text) {
  // The guard works by its lifetime, so it has to be a named local that outlives the call below.
  CqemCtlTextEnabler enabled;
  return CqemSetControlText(control, text);
}

bool CqemSetLanguageText(QWidget* control, UINT number) {
  QString text;
  return CqemFindDialogText(number, text) && CqemSetTextEnabled(control, text);
}
