// The dialogs' texts: language texts by number, UTF-8 conversions, texts set under the guard.
#pragma once

#include <QString>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

class QWidget;

// Text `number` of the kernel's language modules, when one has a non-empty text.
bool CqemFindDialogText(UINT number, QString& out);
// The language text, else fallback (may be null: empty).
QString CqemDialogText(UINT number, const char* fallback = nullptr);

QString CqemToQString(const CqemString& text);
CqemString CqemFromQString(const QString& text);

// Sets a control's (or dialog's) text inside a text-enabler scope; false for a null control.
bool CqemSetTextEnabled(QWidget* control, const QString& text);
// The same with language text `number`, only when it exists (the control keeps its text else).
bool CqemSetLanguageText(QWidget* control, UINT number);
