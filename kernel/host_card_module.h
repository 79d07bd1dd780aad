// CqemHostCardModule: the card interface (0xF0010004) through which card modules reach the card layer.
//
// Its five job slots belong to the card layer, which keeps card jobs of the types 0x4210,
// 0x4220 and 0x4311. The card layer comes with the card entries; until then SetJob answers
// 0xE100FFFC for a null handle out-parameter (returned and stored) or another job type and
// 0xE100FFF0 for the card job types, calls on a card job handle 0xE100FFFE (none exists), and
// calls on job 0 0xE100FFF0. initialize and finalize answer 0xE100FFF0.
#pragma once

#include "core/config/module.h"

class CqemHostCardModule final : public CqemModule {
 public:
  CqemHostCardModule() noexcept;
};
