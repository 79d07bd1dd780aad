// The PC/SC part 10 side of secure PIN entry: the reader's feature answer, the verify and modify
// kinds it allows, and the PIN verification and modification structures built from the
// card-terminal commands PERFORM VERIFICATION (INS 0x18) and MODIFY VERIFICATION DATA (0x19).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/types.h"

struct CqemReaderFeature {
  BYTE tag;
  DWORD code;
};

struct CqemPinKinds {
  DWORD verify = 0;  // 1 (start/finish with key presses), 6 (direct), 8 (reader direct); 0 none
  DWORD modify = 0;  // 3, 7, 8; 0 none
};

// The feature answer read as tag, length, 4-byte big-endian code entries. Each entry is taken by
// its own length byte and never read past the answer's end; an entry whose length is not 4
// carries no control code and is skipped.
std::vector<CqemReaderFeature> CqemParseFeatures(const std::string& answer);
// The first code of the tag, or 0 when the reader does not offer it.
DWORD CqemFeatureCode(const std::vector<CqemReaderFeature>& features, BYTE tag);
// The kinds the features allow; verify 0 means the reader is not usable for PIN entry.
CqemPinKinds CqemPinKindsOf(const std::vector<CqemReaderFeature>& features);

// The structure for the reader command (verification: 19 bytes + card command; modification:
// 24 + card command), or empty when the command has no object with tag 0x52 as its last data
// object, is malformed, or its card command is longer than the structures' 64 bytes. A card
// command that is a bare header (BCD or ASCII PINs) gets its Lc and the FF fields the pad fills:
// one of 8 bytes for a verification, two (at offsets 0 and 8) for a modification.
std::string CqemPinVerifyStructure(const std::string& readerCommand);
std::string CqemPinModifyStructure(const std::string& readerCommand, const std::string& reader);

// The ignore list of ATRs: entry names separated by ";" (a trailing ";" adds an empty name);
// value(key) answers the hexadecimal text of "<entry>_ATR" or "<entry>_MSK". An entry matches
// when the card's ATR ANDed with the mask equals the value on the ATR's length; a value or mask
// shorter than the ATR does not match, nor does an ATR above 36 bytes. An empty ATR matches
// every entry.
bool CqemAtrIgnored(const std::string& atr, const std::string& list,
                    const std::function<std::string(const std::string& key)>& value);
