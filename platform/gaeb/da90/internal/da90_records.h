// GAEB DA 90 files (80-column records) read into and written from the GAEB 2000 model, so
// the DA 2000 conversions serve both formats.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::gaeb {
class GaebElement;
class GaebMessageList;
class GaebProgress;
}  // namespace platform::gaeb

namespace platform::gaeb::internal {

// The records as a DA 2000 tree (root GAEB). CP850 unless the umlaut bytes are those of
// Windows-1252 or the file is UTF-8. A bid (phase 84) whose prices come as record 23
// without record 21 takes its bill from tender (a DA 2000 root) when one is given. Null,
// with an error at the record's line and column, for a file without record 00 or with a
// record type it does not know.
std::unique_ptr<GaebElement> ReadDa90(std::string_view bytes, const GaebElement* tender,
                                      GaebMessageList& messages, GaebProgress* progress);

// The DA 2000 tree as records of 80 columns plus CR LF in CP850, numbered from 000001, with
// the item count in record 99. False with an error when the tree has no breakdown that fits
// the 9-column ordinal number.
bool WriteDa90(const GaebElement& gaeb, std::string& out, GaebMessageList& messages);

}  // namespace platform::gaeb::internal
