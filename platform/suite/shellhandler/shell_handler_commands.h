// The drop target's command messages: the registered message names by table index. The shell
// handler's menu shows text 100 + index of its language module for each.
#pragma once

#include <cstddef>

namespace qem::shellhandler {

inline constexpr std::size_t kCommandTableSize = 32;

struct CommandName {
  const char* message;  // registered window message; null: the index is unused
};

inline constexpr CommandName kCommands[] = {
    {"qemDnDMsgSignFile"},
    {nullptr},
    {"qemDnDMsgEncryptFile"},
    {"qemDnDMsgVerifySignature"},
    {"qemDnDMsgDecryptFile"},
    {nullptr},
    {nullptr},
    {"qemDnDMsgEnvelope"},
    {"qemDnDMsgDevelope"},
    {"qemDnDMsgSignAndEncrypt"},
    {"qemDnDMsgCreateTSP"},
    {"qemDnDMsgViewCert"},
    {"qemDnDMsgViewCRL"},
    {"qemDnDMsgViewTSP"},
    {"qemDnDMsgViewOCSP"},
};
// The menu entry's text number of a table index.
inline constexpr unsigned kCommandTextBase = 100;
inline constexpr std::size_t kNamedCommands = sizeof kCommands / sizeof kCommands[0];

}  // namespace qem::shellhandler
