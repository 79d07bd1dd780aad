// qem1tcos2x: what serves TCOS 2 cards in place of their card-OS module. It recognises the
// cards by ATR and answers the chip serial number of EF.GDO (tag 5A) as their identifier; it
// takes no PIN or signature job, so the kernel's built-in command sets verify PINs and sign with
// the values the card applications registered.
#include <iterator>

#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardos/card_os_frame.h"
#include "modules/cardos/card_os_sets.h"

namespace {

// TCOS 2.0 cards of the two chip generations the card applications know.
constexpr BYTE kAtrNetKey[] = {0x3B, 0xBA, 0x13, 0x00, 0x81, 0x31, 0x86, 0x5D, 0x00, 0x64,
                               0x05, 0x0A, 0x02, 0x01, 0x31, 0x80, 0x90, 0x00, 0x8B};
constexpr BYTE kAtrNetKeyE4[] = {0x3B, 0xBA, 0x14, 0x00, 0x81, 0x31, 0x86, 0x5D, 0x00, 0x64,
                                 0x05, 0x14, 0x02, 0x02, 0x31, 0x80, 0x90, 0x00, 0x91};
constexpr BYTE kExact[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
static_assert(sizeof kExact == sizeof kAtrNetKey && sizeof kExact == sizeof kAtrNetKeyE4);
// TCOS 2.03, whose keys CryptoAPI applications name by the ATR and card number.
constexpr BYTE kAtrTcos203[] = {0x3B, 0xBA, 0x96, 0x00, 0x81, 0x31, 0x86, 0x5D, 0x00, 0x64,
                                0x05, 0x60, 0x02, 0x03, 0x31, 0x80, 0x90, 0x00, 0x66};
static_assert(sizeof kExact == sizeof kAtrTcos203);
// The office identity multicard, whose PKCS#15 application the kernel reads and whose card
// application signs with the kernel's built-in types "5" and "6".
constexpr BYTE kAtrMulticard[] = {0x3B, 0xFF, 0x11, 0x00, 0xFF, 0x80, 0xB1, 0xFE, 0x45,
                                  0x1F, 0x03, 0x00, 0x68, 0xD2, 0x76, 0x00, 0x00, 0x28,
                                  0xFF, 0x05, 0x1E, 0x31, 0x80, 0x00, 0x90, 0x00, 0xA6};
constexpr BYTE kExactMulticard[sizeof kAtrMulticard] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr CqemAtrEntry kAtrs[] = {{kAtrNetKey, kExact, sizeof kAtrNetKey},
                                  {kAtrNetKeyE4, kExact, sizeof kAtrNetKeyE4},
                                  {kAtrTcos203, kExact, sizeof kAtrTcos203},
                                  {kAtrMulticard, kExactMulticard, sizeof kAtrMulticard}};

// SetJob refuses every type before a job could run.
DWORD RunNothing(CqemCardOsJob&, CqemCardChannel&, LONG* status) {
  if (status) *status = static_cast<LONG>(QEM_E_NOT_SUPPORTED);
  return QEM_E_NOT_SUPPORTED;
}

const CqemCardOsModule kModule = {
    "qem1tcos2x.dll",
    "TCOS 2",
    0x8000,
    kAtrs,
    std::size(kAtrs),
    nullptr,
    0,
    RunNothing,
    nullptr,
    /*serialMissingFails=*/false,
    /*largeRecord=*/false,
    /*nullStatusResult=*/QEM_E_NULL_POINTER,
};

}  // namespace

QEM_CARD_OS_EXPORTS(kModule)
