// The card applications the kernel reads itself after a card was recognised: the SigG
// application (D2 76 00 00 66 01) and a PKCS#15 application (A0 00 00 00 63 "PKCS-15"), and
// the file and record readers they share. The caller holds the reader lock.
#pragma once

#include "core/base/byte_string.h"

class CqemTokenEntry;
class CqemCardEntry;
struct CqemP15Path;

// A transparent file: the path's application first (when the path does not start at 3F00),
// each 2-byte component selected in turn (P1 0 for a leading 3F00, 1 for directories, 2 for
// the last), then READ BINARY from the path's index for its length (0 and 0: the whole file),
// in reads of 125 bytes; offsets above 0x7FFF are never addressed. No path: the current file.
// 0x21000001 when anything was read, 0 when nothing, 0xE100FFFC when a select failed.
DWORD CqemReadCardFile(CqemTokenEntry& token, const CqemP15Path* path, CqemString& out);
// The records of a linear file (READ RECORD 1 to 255 until a status other than 90 xx), each
// without its first two bytes. 0x21000001 when anything was read, else 0; 0xE100FFFC when a
// select failed.
DWORD CqemReadCardRecords(CqemTokenEntry& token, const CqemP15Path* path, CqemString& out);

class CqemSigGApplication {
 public:
  // Into the card's SigG data: 0x21000001 when a certificate was read and decoded (or, without
  // a directory file, C0 00 was found), else 0; 0xE100FFFF after an exception.
  static DWORD Read(CqemCardEntry& card, CqemTokenEntry& token);
};

class CqemP15Application {
 public:
  // Into the card's PKCS#15 data: 0x21000001 when the application could be selected, else 0;
  // 0xE100FFFF after an exception.
  static DWORD Read(CqemCardEntry& card, CqemTokenEntry& token);
};
