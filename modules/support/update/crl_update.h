// Update packages for revocation lists: the new list rebuilt from the one already held.
//
// A package (DER) is SEQUENCE { INTEGER 1, INTEGER kind, GeneralizedTime, GeneralizedTime,
// OCTET STRING head, OCTET STRING tail, OCTET STRING list A, OCTET STRING list B, OCTET STRING
// order numbers }, every OCTET STRING zlib-compressed. The head is the new file up to the start
// of its entry list's content, the tail the bytes after that list; list A and list B are the
// new list's first and last entries, each anchored on an entry of the old list; the order
// numbers (delta-coded) restore the new file's entry order.
#pragma once

#include <vector>

#include "core/base/byte_string.h"
#include "platform/os/types.h"

// Package kinds (second INTEGER).
inline constexpr DWORD kUpdatePackageCrl = 0;
inline constexpr DWORD kUpdatePackageTrustList = 1;

// One revocation-list entry: its whole element, its running index in the list it came from,
// the content of its revocation time and of its serial number INTEGER, and the order number a
// rebuild gives it.
struct CqemCrlEntryRecord {
  CqemString element;
  DWORD index = 0;
  CqemString time;    // the time element (tag and content), read with CqemTime
  CqemString serial;  // the serial number's content bytes
  DWORD order = 0;
};
using CqemCrlEntryList = std::vector<CqemCrlEntryRecord>;

// The delta-coded number at position in data: header byte 110xxxxx, bit 4 negates, bit 3 set:
// bits 2-0 give 1 to 4 big-endian bytes that follow, clear: bits 2-0 are the value. 1 with the
// value and position moved past it; 0 at or past the end of the data; 0xE100FFFF when
// malformed (top bits, a count of 0 or above 4, bytes past the end).
DWORD CqemReadDeltaNumber(const CqemString& data, DWORD& position, LONG& value) noexcept;

// The entries of a revokedCertificates content: each a SEQUENCE { INTEGER, UTCTime or
// GeneralizedTime, ... }, read while the next element is a SEQUENCE, then ordered by
// revocation time and serial number bytes. false for an empty content, one that does not
// start with a SEQUENCE, or an entry of another inner form (a rebuild must not drop entries).
bool CqemReadCrlEntries(const CqemString& content, CqemCrlEntryList& out);

// Rebuilds the new revocation list from the package and the old list (DER, PEM or base64; a
// text file is rewritten as DER in place). The new file is written beside newFile and moved
// there only once it is complete and parses as a revocation list: 1, else 0 (newFile then
// untouched).
DWORD CqemApplyCrlUpdate(const char* packageFile, const char* oldFile,
                         const char* newFile) noexcept;

// The inflated head of a revocation-list package (version 1, kind 0): 1, else 0.
DWORD CqemReadCrlUpdateHead(const char* packageFile, CqemString& head) noexcept;
