// The GAEB library's message list as the protocol text the bidder reads (errors first, then
// warnings, hints and logic warnings, each group in list order), and protocol text as the HTML
// the protocol dialog shows.
#pragma once

#include <QString>

namespace platform::gaeb {
class GaebMessageList;
}

namespace tendrix {

// Severity prefixes of the protocol, as the German protocol shows them; where English is chosen
// the catalogue gives them in English (messageLines translates them).
inline constexpr const char* kProtocolError = QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB_FEHLER:");
inline constexpr const char* kProtocolWarning = QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB_WARNUNG:");
inline constexpr const char* kProtocolHint = QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB_HINWEIS:");
inline constexpr const char* kProtocolLogicWarning =
    QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB_LOGIKWARNUNG:");

// The language the GAEB library's messages are shown in: English for "en" (the messages as the
// library writes them), German otherwise (tendrix's own language, and its default).
void setProtocolLanguage(const QString& code);

// Null or an empty list: "Es sind keine Fehler aufgetreten.\n".
QString messageProtocol(const platform::gaeb::GaebMessageList* list);
// The messages of one severity: prefix, Zeile="l" Spalte="c" when placed (prefix and placement
// in the program's language), a blank, the text in the protocol's language, "\n". The protocol
// is only shown, never written for a reader to match.
QString messageLines(const platform::gaeb::GaebMessageList& list, int severity, const char* prefix);
// CR dropped, LF as <br>; '<', '>' and '&' escaped, since messages quote file content.
QString protocolToHtml(const QString& text);

}  // namespace tendrix
