// CqemPinRegistration: one PIN a card application registers on the offered card, as data;
// CqemRegisterPin writes it through one PIN job of the card interface.
//
// Edges: an item left unset (a null text, an empty optional, no use limits) is not written, so
// the kernel keeps its own default for it. Nothing is registered when the PIN job cannot be
// opened; the commit's answer is the kernel's lResult.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "modules/cardapp/common/card_registrar.h"
#include "platform/os/types.h"

struct CqemPinRegistration {
  std::optional<LONG> format{};       // QEMJOB_NP_PIN_FORMAT
  std::string_view key{};             // QEMJOB_NP_PIN_LIST, e.g. "SIG;"
  LONG functions = 7;                 // kQemPinFunctionsItem
  const char* puk = nullptr;          // kQemPinPukItem: the key of the PIN that unblocks it
  const char* preparation = nullptr;  // kQemPinPreparationItem: APDUs sent before the verify
  const char* referenceId = nullptr;  // kQemPinReferenceIdItem
  const char* reference = nullptr;    // QEMJOB_NP_PIN_REFERENCE
  std::string_view displayName{};     // QEMJOB_NP_PIN_DISPLAYNAME
  const char* verifyHeader = nullptr; // kQemPinVerifyHeaderItem
  std::optional<LONG> minLength{};    // kQemPinMinLengthItem
  std::optional<LONG> length{};       // QEMJOB_NP_PIN_LENGTH
  std::optional<LONG> maxLength{};    // kQemPinMaxLengthItem
  std::optional<LONG> padding{};      // QEMJOB_NP_PIN_PADDING
  int useLimitCount = 0;              // how many of the use limits 1 to 3 are written
  LONG useLimit = 0;                  // the value written into each of them
  // Use limits 1 to 3 each with its own value, for a PIN whose limits differ; when set, they
  // are written instead of the two above.
  std::optional<std::array<LONG, 3>> useLimits{};
};

// Registers pin on the registrar's card; answers the commit's lResult (QEM_E_NOT_SUPPORTED as
// a LONG when the job could not be opened).
LONG CqemRegisterPin(const CqemCardRegistrar& registrar, const CqemPinRegistration& pin);
