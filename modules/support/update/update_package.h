// The elements of an update package, read in their fixed order (both package kinds).
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

struct CqemUpdatePackage {
  CqemString head, tail, listA, listB, order;
};

// SEQUENCE { INTEGER 1, INTEGER kind, two GeneralizedTimes, five OCTET STRINGs }: true with the
// octet strings' contents inflated (only the head when headOnly), false on any deviation.
bool CqemReadUpdatePackage(const char* path, DWORD kind, CqemUpdatePackage& out, bool headOnly);
