/*
 * Turns the library's messages into protocol text in one pass over the list per severity, and
 * protocol text into HTML. Two language switches act independently: the line frame goes through
 * Qt's translation, while the message text follows the flag set by setProtocolLanguage.
 */
#include "tender/bidding/files/message_protocol.h"

#include <QCoreApplication>

#include "platform/gaeb/model/message_texts.h"
#include "platform/gaeb/model/messages.h"

namespace tendrix {
namespace {

// Process-wide: a change affects each protocol built afterwards, also from a list filled earlier.
bool g_englishMessages = false;

QString protocolText(const char* text) { return QCoreApplication::translate("TX_DateiOperationen", text); }

}  // namespace

void setProtocolLanguage(const QString& code) {
  g_englishMessages = code.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

QString messageProtocol(const platform::gaeb::GaebMessageList* list) {
  if (!list || list->Empty())
    return protocolText("Es sind keine Fehler aufgetreten.") +
           QLatin1Char('\n');
  // The numbers are compared with the severity enum's values; a message with another value would
  // appear in no group.
  return messageLines(*list, 1, kProtocolError) + messageLines(*list, 2, kProtocolWarning) +
         messageLines(*list, 3, kProtocolHint) + messageLines(*list, 4, kProtocolLogicWarning);
}

QString messageLines(const platform::gaeb::GaebMessageList& list, int severity, const char* prefix) {
  QString out;
  for (const auto& message : list.Messages()) {
    if (static_cast<int>(message.severity) != severity) continue;
    out += protocolText(prefix);
    if (message.line != 0) out += protocolText("Zeile=\"%1\" Spalte=\"%2\"").arg(message.line).arg(message.column);
    out += QLatin1Char(' ') +
           QString::fromStdString(
               g_englishMessages ? message.text : platform::gaeb::GermanMessageText(message.text)) +
           QLatin1Char('\n');
  }
  return out;
}

QString protocolToHtml(const QString& text) {
  QString out;
  // An eighth is spare room for escapes; longer results still grow.
  out.reserve(text.size() + text.size() / 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\r': break;
      case '\n': out += QLatin1String("<br>"); break;
      case '<': out += QLatin1String("&lt;"); break;
      case '>': out += QLatin1String("&gt;"); break;
      case '&': out += QLatin1String("&amp;"); break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tendrix
