// CqemHostTokenModule: the token interface (0xF0010002) through which card modules reach readers.
//
// SetData (commands 0x4201 APDU, 0x4203 reader command) and GetData (0x4204 response) carry the
// command in the handle position and the token entry in the data id, with flag 0x40000000.
// The token entries come with the reader list; until then every token is unknown: a call
// answers 0xE100FFFC for command 0 and 0xE100FFFE otherwise. SetJob, DoJob and CloseJob do
// nothing (0, result untouched); initialize and finalize answer 0xE100FFF0.
#pragma once

#include "core/config/module.h"

class CqemHostTokenModule final : public CqemModule {
 public:
  CqemHostTokenModule() noexcept;
};
