// The texts of one TIFF directory entry that the structure dialog lists: the tag's name, the
// field type, and the generic dump of values that the tag-specific formatters do not cover.
#pragma once

#include <functional>
#include <string>

#include "platform/os/types.h"

class CTIFFtag;

using TIFFTextLoader = std::function<std::string(UINT)>;

// "0x%x <name>" for the 75 named tags; text 1021 with "%1" = "0x%x" of the tag otherwise.
std::string TIFFTagName(WORD tag, const TIFFTextLoader& loadText);
bool TIFFIsUnknownTag(WORD tag);
// "SHORT (%d * 2Byte)" and the like; text 1022 with "%1" = "0x%x" of an unknown type.
std::string TIFFTypeName(const CTIFFtag& entry, const TIFFTextLoader& loadText);
// The value text of the entry for tag: the tag's own formatter, or the generic dump. Without an
// entry text 1023, for an entry of another tag text 1024. Tags without a text (288, 289, 332 to
// 337, 33432) leave out as it was passed in.
void TIFFValueText(std::string& out, const CTIFFtag* entry, WORD tag, const TIFFTextLoader& loadText);
// The values by type; an entry of more than four elements shows all but its last four and an
// ellipsis (BYTE entries show every byte).
std::string TIFFGenericValueText(const CTIFFtag& entry, const TIFFTextLoader& loadText);
