// CqemHostReservedModule: the reserved interface (0xF0010003), a binder that is never bound.
//
// Its slots are null and its loaded flag clear, so a module that calls it the binder's way
// (testing m_bLoaded first) takes 0xE100FFF0 without a call.
#pragma once

#include "core/config/module.h"

class CqemHostReservedModule final : public CqemModule {};
