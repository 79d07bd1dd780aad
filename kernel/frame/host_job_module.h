// CqemHostJobModule: the host job interface (data item 0xF0010001) that every module receives.
//
// A module-shaped object: its SetJob, DoJob, CloseJob, SetData and GetData slots reach the
// kernel bodies of the static kernel (kernel_bodies.h) without the exports' refusals; they
// return 0 and store the status through plResult. initialize and finalize answer 0xE100FFF0.
// With flag 0x40000000, SetData queues a module event, GetData answers the host query and
// DoJob takes the job id from the handle position.
#pragma once

#include "core/config/module.h"

class CqemHostJobModule final : public CqemModule {
 public:
  CqemHostJobModule() noexcept;
};
