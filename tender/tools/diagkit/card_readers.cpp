/*
 * Turns the card library's terminals into report entries: both interfaces are enabled before the
 * terminals are counted, then one terminal at a time is opened, read and closed. The entry owns
 * copies of the texts, so it outlives the record and the handle.
 */
#include "tender/tools/diagkit/card_readers.h"

#include <cstring>

#include "tender/tools/diagkit/card_info.h"

namespace diagkit {

namespace {

constexpr std::int32_t kCtApi = 0;
constexpr std::int32_t kPcsc = 1;
constexpr std::int32_t kPcscReader = 2;

// Stops at the first zero or after N characters, so a field filled to its end is not read past.
template <std::size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

std::vector<ReaderEntry> listReaders(CCardLibrary& library) {
  std::vector<ReaderEntry> readers;
  (void)library.enableInterface(kCtApi);
  (void)library.enableInterface(kPcsc);
  const std::int32_t count = library.terminalNumber();
  // A terminal without a handle uses up a number but no place: of 12 terminals with two that do
  // not open, ten are listed.
  for (std::int32_t i = 0; i < count && readers.size() < kMaxReaders; ++i) {
    const PelmoHandle handle = library.openTerminal(i);
    if (handle == 0) continue;
    PelmoTerminalInfo info;
    // If the call writes nothing, the texts stay empty and kind 0 takes the CT-API branch.
    std::memset(&info, 0, sizeof info);
    // The result is not looked at: a failed call leaves the record as the library left it.
    (void)library.terminalInfo(handle, &info);
    ReaderEntry entry;
    const CardInfo card = CardInfo::fromBytes(info.cardInfo);
    entry.card = card.modelName;
    if (info.interfaceKind == kPcscReader) {
      entry.maker = fieldText(info.name);
      entry.interfaceText = "PCSC-Kartenleser";
    } else {
      entry.maker = fieldText(info.manufacturerName);
      entry.readerType = fieldText(info.terminalTypeName);
      entry.version = fieldText(info.softwareVersionName);
      entry.interfaceText = "CTAPI-Kartenleser";
    }
    entry.cardText = cardText(card);
    library.closeTerminal(handle);
    readers.push_back(std::move(entry));
  }
  return readers;
}

}  // namespace diagkit
