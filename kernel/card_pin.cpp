#include "kernel/card_pin.h"

// Until the card operations exist every routine answers "not available" (0xE100FFF0), so the
// callers' failure paths run.
namespace {
constexpr DWORD kNotAvailable = 0xE100FFF0;
}  // namespace

CqemCardPin::~CqemCardPin() { m_strPinText.Wipe(); }

DWORD CqemCardPin::ChangePin(CqemWrapIqemJob*, CqemCardEntry*, CqemPinEntry*) {
  return kNotAvailable;
}
DWORD CqemCardPin::UnblockPin(CqemWrapIqemJob*, CqemCardEntry*, CqemPinEntry*) {
  return kNotAvailable;
}
DWORD CqemCardPin::ActivatePin(CqemWrapIqemJob*, CqemCardEntry*, CqemPinEntry*) {
  return kNotAvailable;
}
