// The banking dialog's state line and printed page.
#include "kernel/dialogs/banking_sign.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStringDecoder>
#include <QTextOption>

namespace {

// Turns a verification status into the state line's text, icon and signing permission, and lays
// out the transaction data as one printed page. The functions keep no state; CqemPrintBankingPage
// takes its margins from CqemBankingTextRect.
constexpr UINT kTextValid = 5300, kTextNotValid = 5301;
constexpr int kIconValid = 0x21F, kIconNotValid = 0x21E;
constexpr DWORD kPartlyChecked = 0x08000000u;
constexpr double kCentimetre = 1.0 / 2.54;  // inches

}  // namespace

CqemBankSignatureState CqemBankStateOf(DWORD status) noexcept {
  const CqemBankSignatureState valid{kTextValid, kIconValid, true};
  const CqemBankSignatureState notValid{kTextNotValid, kIconNotValid, true};
  if (status == 1) return valid;
  // Tested ahead of the ranges, so this bit decides for any status but 1: 0x88000000 is not valid,
  // while 0x80000000 goes on to valid.
  if (status & kPartlyChecked) return notValid;
  if (status >= 0xC0000000u) return notValid;
  if (status & 0x80000000u) return (status & kPartlyChecked) ? notValid : valid;
  return {kTextNotValid, kIconNotValid, false};  // the start state
}

QString CqemBankingText(const QByteArray& data) {
  // Stateless makes a sequence cut off at the end count as an error too. One bad sequence sends
  // the whole data through Latin-1, so a lone byte 0xFC shows as U+00FC.
  auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(data);
  if (decoder.hasError()) text = QString::fromLatin1(data);
  return text;
}

QRectF CqemBankingTextRect(const QRectF& printable, int dpiX, int dpiY) noexcept {
  // At 254 dpi a centimetre is 100 units, so a 2000 unit wide area leaves text from 110 to 1890.
  QRectF rect = printable.adjusted(dpiX * kCentimetre, dpiY * kCentimetre, -dpiX * kCentimetre,
                                   -dpiY * kCentimetre);
  return rect.adjusted(10, 10, -10, -10);
}

bool CqemPrintBankingPage(QPagedPaintDevice& device, const QString& text) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSizeF(8.5);
  painter.setFont(font);
  const QRectF printable(QPointF(0, 0), QSizeF(device.width(), device.height()));
  QRectF rect = CqemBankingTextRect(printable, device.logicalDpiX(), device.logicalDpiY());
  QFont title = font;
  title.setBold(true);
  painter.setFont(title);
  const QRectF titleRect = painter.boundingRect(rect, Qt::AlignLeft | Qt::AlignTop,
                                                QStringLiteral("Transaktionsdaten"));
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Transaktionsdaten"));
  // Leaves one blank title height: a title from 110 to 150 puts the text at 190.
  rect.setTop(titleRect.bottom() + titleRect.height());
  painter.setFont(font);
  QTextOption option(Qt::AlignLeft | Qt::AlignTop);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Measured on the active painter, so the eight spaces fit the device's resolution.
  option.setTabStopDistance(painter.fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 8);
  painter.drawText(rect, text, option);
  return painter.end();
}
