// CqemHostTokenModule: the token interface (0xF0010002) through which card modules reach readers.
//
// SetData (commands 0x4201 APDU, 0x4203 reader command) and GetData (0x4204 response) carry the
// command in the handle position and the token entry in the data id, with flag 0x40000000.
// APDUs and responses travel as base64 text; the status of 0x4201 and 0x4203 is SW1 * 256 + SW2,
// or 0 when the transmission failed. Command 0: 0xE100FFFC; no flag 0x40000000 or a token that
// is no entry of the token list (a reader index, say): 0xE100FFFE. Other commands go on to the
// token module with flag 0x08000000, else 0xE100FFFC. SetJob, DoJob and CloseJob do nothing (0,
// result untouched); initialize and finalize answer 0xE100FFF0.
#pragma once

#include "core/config/module.h"

class CqemHostTokenModule final : public CqemModule {
 public:
  CqemHostTokenModule() noexcept;
};
