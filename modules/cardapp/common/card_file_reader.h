// CqemCardFileReader: one card file through the card channel, as the card-application modules
// read certificates and directory files.
//
// A path is hex text of 2-byte file ids ("3F0050154401"); offset and length (both 0: the whole
// file) bound the read. Every read stops on an empty piece (a card that answers 9000 without
// data would keep it reading for ever), never reads at an offset above 0x7FFF (READ BINARY's
// 15-bit offset) and never collects more than 64 KiB. Results: 0x21000001 when any byte was
// read; 0 for an empty file or nothing read; 0xE100FFFC when the path is not hex or a SELECT
// failed; a negative transmit result as it came.
#pragma once

#include <string>
#include <string_view>

#include "modules/cardos/card_channel.h"
#include "platform/os/types.h"

class CqemCardFileReader {
 public:
  static constexpr DWORD kMaxOffset = 0x7FFF;
  static constexpr DWORD kMaxSize = 64 * 1024;

  // Main reader: SELECT "00A4" P1 "0C 02" id per path element, then a 4-byte header test (0xFF
  // empty; 0x30 with 0x81 or 0x82 length forms) unless length is given, then pieces of up to
  // 125 bytes. A path that does not start at 3F00 lies in the application whose identifier
  // (hex) is given: "00A4040C" Lc and the identifier go first (its status is not tested; the
  // path's SELECTs are); without one the path starts at the current DF. An identifier that is
  // not hex, or longer than 16 bytes, answers 0xE100FFFC with nothing sent.
  static DWORD Read(CqemCardChannel& channel, std::string_view path, DWORD offset, DWORD length,
                    std::string& out, std::string_view applicationId = {});
  // The PKCS#15 variant: SELECT "00A4" P1 "00 02" id "00", the PKCS#15 application selected
  // before a path not starting at 3F00, no header test, pieces of 125 bytes while SW1 is 0x90.
  static DWORD ReadPkcs15(CqemCardChannel& channel, std::string_view path, DWORD offset,
                          DWORD length, std::string& out);
  // The currently selected file from offset 0 in pieces of 125 bytes: 9000 appends and goes
  // on, 6282 appends and stops, anything else stops.
  static DWORD ReadSelected(CqemCardChannel& channel, std::string& out);
};
