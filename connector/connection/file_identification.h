// The kind number of a file for job 0x1200: its content, a detached signature or time stamp
// beside it, and where the content says nothing, its name.
#pragma once

#include "core/base/byte_string.h"
#include "platform/os/types.h"

inline constexpr DWORD kCqemKindOcspResponse = 0x104;  // by name
inline constexpr DWORD kCqemKindXml = 0x1005;          // by name
inline constexpr DWORD kCqemKindTimeStamp = 0x20000000;
inline constexpr DWORD kCqemKindDetachedSignature = 0x40000000;

// The content reader's status (above 0 on success) or the open failure's status; 0xE100FFFC
// for a null kind. The flags of companion files are ORed into the content kind; a kind 1 (or
// a plain text) is then judged by the name's ending.
DWORD IdentifyFileKind(const char* fileName, DWORD* kind);
// name + one extension holding a detached signature or a time stamp; else (unless the name
// ends in ".tsr" or ".p7m") the name without its extension + one extension holding a detached
// signature. 0x21000001 when found, else 0.
DWORD FindDetachedSignatureFile(const char* fileName, CqemString& companion, DWORD* kind);
// name + ".tsr" holding a time stamp: 0x21000001 when found, else 0.
DWORD FindTimeStampFile(const char* fileName, CqemString& companion, DWORD* kind);
