// The smart-card logon preparation of the logon processes: the card in the reader that the
// context's reader container names is read directly (card type by ATR, card number, its
// certificates), and the logon certificate (extended key usage smart-card logon) gives the
// context's logon container: ATR hex ";" GID ";" the certificate's select path.
#pragma once

#include <string>

namespace csp {

class CqemCspContext;
class CqemReaderAccess;

// Card types by ATR: 1 "TCOS 2.03", 2 "TCOS 3.0" (both forms), 3 "CardOS M4.3B",
// 4 "CardOS V4.2 C", 5 "CardOS V4.4"; 0 for any other ATR.
int CardTypeOf(const std::string& atr, std::string* name = nullptr);

// Never fails: a reader that is not listed, a card that does not connect or answer, an unknown
// card type only shorten it, and the context's logon container stays as it was. Settings of
// qemcspx.ini beside the library, section logon: primary ("only": skipped while a kernel runs),
// users and applications (when set, the user and program must occur in them).
void PrepareLogon(CqemCspContext& context, CqemReaderAccess& access);

}  // namespace csp
