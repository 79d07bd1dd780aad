#pragma once
// The universal tags of DER (X.690) that the readers of certificates, lists and tokens test
// for, named once.
#include "platform/os/types.h"

inline constexpr LONG kTagBoolean = 0x01;
inline constexpr LONG kTagInteger = 0x02;
inline constexpr LONG kTagBitString = 0x03;
inline constexpr LONG kTagOctetString = 0x04;
inline constexpr LONG kTagOid = 0x06;
inline constexpr LONG kTagEnumerated = 0x0A;
inline constexpr LONG kTagUtf8String = 0x0C;
inline constexpr LONG kTagUtcTime = 0x17;
inline constexpr LONG kTagGeneralizedTime = 0x18;
inline constexpr LONG kTagSequence = 0x30;
inline constexpr LONG kTagSet = 0x31;
