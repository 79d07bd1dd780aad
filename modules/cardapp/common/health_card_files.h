// What the health card applications (qem2dhba, qem2degk) share: the rank of an ATR in an exact
// table, and a certificate read by short file id in 256-byte pages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "modules/cardos/card_channel.h"
#include "platform/os/types.h"

namespace qem::cardapp {

// The 1-based number of the first hex ATR of the table equal to the ATR bytes; -1 for none, -2
// for an empty ATR.
LONG AtrRank(std::string_view atr, const char* const* table, std::size_t count);

// READ BINARY of the short file id (00 B0 80|id 00 00): it must end with 9000; then pages 1, 2
// ... (offset P1 * 256, Le 00) while the page before brought exactly 256 bytes, each appended
// when it ends with 9000. A card that keeps answering full pages is stopped at P1 0x7F and
// 64 KiB. False when the first read failed.
bool ReadShortFilePages(CqemCardChannel& channel, BYTE shortId, std::string& out);

// The first DER element of the bytes (a certificate in a file padded behind it); the bytes as
// they are when their header gives no length that fits.
std::string FirstDerElement(const std::string& bytes);

}  // namespace qem::cardapp
