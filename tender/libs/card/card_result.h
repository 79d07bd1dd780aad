// Result codes of the card library. 0 is success; a card's status word or a negative CT-API
// driver error passes through unchanged; a refused PIN command gives 0x40000000 + its status word.
#pragma once

#include <cstdint>

namespace pelmo::card {

inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kNoCardReady = 0xFFFFFFFF;  // -1: readFBZ without a card
inline constexpr std::uint32_t kDriverNotLoaded = 0x10000001;
inline constexpr std::uint32_t kDriverEntryMissing = 0x10000002;
inline constexpr std::uint32_t kNullObject = 0x10000003;
inline constexpr std::uint32_t kNullArgument = 0x10000004;
inline constexpr std::uint32_t kInputTooShort = 0x10000005;
inline constexpr std::uint32_t kNullMassOutput = 0x10000006;
inline constexpr std::uint32_t kNullMassOutputLength = 0x10000007;
inline constexpr std::uint32_t kNotSupported = 0x1000000B;
inline constexpr std::uint32_t kUnknownHandle = 0x1000000C;
inline constexpr std::uint32_t kPcscFunctionMissing = 0x1000000E;
inline constexpr std::uint32_t kNoPcscManager = 0x1000000F;
inline constexpr std::uint32_t kTerminalNotOpen = 0x20000001;
inline constexpr std::uint32_t kNoTerminals = 0x20000002;
inline constexpr std::uint32_t kNoCard = 0x20000003;
inline constexpr std::uint32_t kNoPinPad = 0x20000004;
inline constexpr std::uint32_t kCloseFailed = 0x20000007;
inline constexpr std::uint32_t kPinPadChangeRefused = 0x20000009;
inline constexpr std::uint32_t kPinLength = 0x30000000;
inline constexpr std::uint32_t kUnknownCardType = 0x30000001;
inline constexpr std::uint32_t kNoCardObject = 0x30000003;
inline constexpr std::uint32_t kNoCardProfile = 0x30000004;
inline constexpr std::uint32_t kPinNotUsable = 0x30000006;
inline constexpr std::uint32_t kPinNotUsableByProfile = 0x30000007;
inline constexpr std::uint32_t kActivationRefused = 0x30000008;
inline constexpr std::uint32_t kHashRefused = 0x30000009;
inline constexpr std::uint32_t kUnknownCertificateType = 0x3000000A;
inline constexpr std::uint32_t kUnknownPinType = 0x3000000B;
inline constexpr std::uint32_t kPinObjectUnreadable = 0x3000000C;
inline constexpr std::uint32_t kReactivatePinLength = 0x3000000D;
inline constexpr std::uint32_t kPipesNotCreated = 0x3000000E;
inline constexpr std::uint32_t kPipesNotOpen = 0x3000000F;
inline constexpr std::uint32_t kNoTerminalAtProfile = 0x30000010;
inline constexpr std::uint32_t kWrongResultLength = 0x30000012;
inline constexpr std::uint32_t kMassSignNotReady = 0x30000013;
inline constexpr std::uint32_t kMassDecryptNotReady = 0x30000014;
inline constexpr std::uint32_t kCryptogramNot128 = 0x30000015;
inline constexpr std::uint32_t kInputNot35 = 0x30000016;
inline constexpr std::uint32_t kPinRefused = 0x40000000;

// A step answers OK with 0 or 9000.
inline bool isOk(std::uint32_t result) { return result == 0 || result == 0x9000; }

// Runs the steps in order; the first that does not answer OK ends the sequence with its result.
template <class... Steps>
std::uint32_t inOrder(Steps&&... steps) {
  std::uint32_t result = 0;
  static_cast<void>((isOk(result = steps()) && ...));
  return result;
}

}  // namespace pelmo::card
