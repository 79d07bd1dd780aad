// A stand-in for the card library: three terminals (the first cannot be opened, the second a
// CT-API reader and the third a PC/SC reader, each with a card); every call is recorded, one
// line each, into the file named by DIAGKIT_CARD_RECORD.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tender/libs/card/pelmo_card.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void note(const std::string& line) {
  const char* path = std::getenv("DIAGKIT_CARD_RECORD");
  if (!path) return;
  if (FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
  }
}

void putWord(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

void putCard(uint8_t* card, const int32_t (&words)[16], const char* name) {
  for (int i = 0; i < 16; ++i) putWord(card + 4 * i, words[i]);
  std::strncpy(reinterpret_cast<char*>(card + 64), name, 63);
}

}  // namespace

FAKE_EXPORT int32_t Pelmo_exit(void) {
  note("exit");
  return 0;
}
FAKE_EXPORT int32_t Pelmo_enableInterface(int32_t kind) {
  note("enable " + std::to_string(kind));
  return 0;
}
FAKE_EXPORT int32_t Pelmo_getTerminalNumber(void) { return 3; }
FAKE_EXPORT PelmoHandle Pelmo_openTerminal(int32_t number) {
  note("open " + std::to_string(number));
  return number == 0 ? 0 : 100 + number;
}
FAKE_EXPORT int32_t Pelmo_closeTerminal(PelmoHandle handle) {
  note("close " + std::to_string(handle));
  return 0;
}
FAKE_EXPORT int32_t Pelmo_getTerminalInfo(PelmoHandle handle, PelmoTerminalInfo* info) {
  std::memset(info, 0, sizeof *info);
  if (handle == 101) {
    info->interfaceKind = 1;
    std::strcpy(info->manufacturerName, "Kartenbau AG");
    std::strcpy(info->terminalTypeName, "KB-100");
    std::strcpy(info->softwareVersionName, "2.1");
    putCard(info->cardInfo, {0x51, 2, 0, 1, 0, 0, 0, 3, 2, 0, 0, 0, 1, 1, 1, 1}, "STARCOS 3.0");
  } else {
    info->interfaceKind = 2;
    std::strcpy(info->name, "Virtual PCD 00 00");
    putCard(info->cardInfo, {0xa2, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0}, "CardOS M4.4");
  }
  return 0;
}
