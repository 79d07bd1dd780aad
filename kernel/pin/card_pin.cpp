#include "kernel/pin/card_pin.h"

// The routines live by topic: card_pin_verify.cpp, card_pin_sign.cpp, card_pin_change.cpp.
CqemCardPin::~CqemCardPin() { m_strPinText.Wipe(); }
