// The banking dialog's logic, apart from its widgets: the bank signature's state line from the
// status the verification left, the transaction text, and the page "Daten drucken" prints.
#pragma once

#include <QRectF>
#include <QString>

#include "platform/os/types.h"

class QPainter;
class QPagedPaintDevice;

struct CqemBankSignatureState {
  UINT text;            // 5300 valid, 5301 not (or not checked)
  int icon;             // 0x21F valid, 0x21E not
  bool signingAllowed;  // "Signatur erzeugen" enabled
};

// The state line of the overall status of the bank's verified signature.
CqemBankSignatureState CqemBankStateOf(DWORD overallStatus) noexcept;

// The data bytes as the transaction field shows them (UTF-8, else Latin-1), tabs kept.
QString CqemBankingText(const QByteArray& data);

// One page titled "Transaktionsdaten": the text in "Courier New" 8.5 point, tabs expanded,
// inside margins of 1 cm from the printable area less 10 units on each side. false when the
// device cannot be painted on.
bool CqemPrintBankingPage(QPagedPaintDevice& device, const QString& text);
// The rectangle the text is drawn in, in device units of the given resolution.
QRectF CqemBankingTextRect(const QRectF& printable, int dpiX, int dpiY) noexcept;
