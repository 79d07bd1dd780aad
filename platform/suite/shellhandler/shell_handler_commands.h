// The drop target's command messages: the registered message names by table index, and the names
// the shell handler's menu shows for them.
#pragma once

#include <cstddef>

namespace qem::shellhandler {

inline constexpr std::size_t kCommandTableSize = 32;

struct CommandName {
  const char* message;  // registered window message; null: the index is unused
  const char* text;     // the menu entry
};

inline constexpr CommandName kCommands[] = {
    {"qemDnDMsgSignFile", "Datei signieren"},
    {nullptr, nullptr},
    {"qemDnDMsgEncryptFile", "Datei verschl\xC3\xBCsseln"},
    {"qemDnDMsgVerifySignature", "Signatur pr\xC3\xBC" "fen"},
    {"qemDnDMsgDecryptFile", "Datei entschl\xC3\xBCsseln"},
    {nullptr, nullptr},
    {nullptr, nullptr},
    {"qemDnDMsgEnvelope", "Umschlag erstellen"},
    {"qemDnDMsgDevelope", "Umschlag \xC3\xB6" "ffnen"},
    {"qemDnDMsgSignAndEncrypt", "Signieren und verschl\xC3\xBCsseln"},
    {"qemDnDMsgCreateTSP", "Zeitstempel erstellen"},
    {"qemDnDMsgViewCert", "Zertifikat anzeigen"},
    {"qemDnDMsgViewCRL", "Sperrliste anzeigen"},
    {"qemDnDMsgViewTSP", "Zeitstempel anzeigen"},
    {"qemDnDMsgViewOCSP", "OCSP-Antwort anzeigen"},
};
inline constexpr std::size_t kNamedCommands = sizeof kCommands / sizeof kCommands[0];

}  // namespace qem::shellhandler
