// A crypto service without qemKeyFlags, for the binding's refusal of an incomplete library.
#include "platform/os/types.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT DWORD qemDecrypt() { return 0xE100FFFFu; }
EXPORT DWORD qemDigest() { return 0xE100FFFFu; }
EXPORT DWORD qemEncrypt() { return 0xE100FFFFu; }
EXPORT DWORD qemRandom() { return 0xE100FFFFu; }
EXPORT DWORD qemRSADecrypt() { return 0xE100FFFFu; }
EXPORT DWORD qemRSAEncrypt() { return 0xE100FFFFu; }
EXPORT DWORD qemVerifySignature() { return 0xE100FFFFu; }
EXPORT DWORD qemVerifySignature1() { return 0xE100FFFFu; }
EXPORT DWORD qemVerifySignature2() { return 0xE100FFFFu; }
EXPORT DWORD qemVerifySignaturePSS() { return 0xE100FFFFu; }
EXPORT DWORD qemDigestFile() { return 0xE100FFFFu; }
