// CardProfile: one signature-card application (its PINs, keys, certificate files and the
// commands that sign or decipher), and the card information record it reports.
//
// A profile sends its commands through its terminal and selects files through its card object;
// it tracks none of the card's state: every operation selects what it needs and verifies the PIN
// itself. Operations a profile does not offer answer 0x1000000B.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tender/libs/card/apdu_command.h"
#include "tender/libs/card/byte_buffer.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo::card {

class CardObject;
class MassEngine;
class Terminal;

// 32 little-endian words: model id, PIN count, PIN types (2-6), retry counters (7-11),
// signature and decryption certificates, multiple use, PIN protection, model name (16-31).
struct CardInfo {
  std::uint32_t words[32];
};
static_assert(sizeof(CardInfo) == 128);

class CardProfile : public RefCounted {
 public:
  CardProfile(Terminal* terminal, CardObject* card);
  ~CardProfile() override;

  virtual std::uint32_t verifyPin(const char* pin, std::int32_t pinType);
  virtual std::uint32_t changePin(const char* oldPin, const char* newPin, std::int32_t pinType);
  virtual std::uint32_t signData(const char* pin, std::int32_t pinType, ByteBuffer& buffer);
  virtual std::uint32_t readCertificate(ByteBuffer& buffer, std::int32_t type);
  // The retry count, -1 blocked, -2 PIN not usable, -3 error (or a result code).
  virtual std::int32_t readFBZ(std::int32_t pinType);
  virtual std::uint32_t activateCard(const char* transportPin, const char* newPin,
                                     std::int32_t pinType);
  virtual std::uint32_t decryptData(const char* pin, std::int32_t pinType, ByteBuffer& buffer);
  virtual std::uint32_t unusedOperation() { return 0x1000000B; }
  virtual std::uint32_t getCardInfo(std::uint8_t* destination);
  virtual std::uint32_t reactivatePin(const char* pin, std::int32_t pinType);
  virtual std::uint32_t initMassSign(const char* pin);
  virtual std::uint32_t stopMassSign(std::int32_t* count);
  virtual std::uint32_t calculateMassSignature(const std::uint8_t* input, std::int32_t inputLength,
                                               std::uint8_t* output, std::int32_t* outputLength);
  virtual std::uint32_t initMassDecrypt(const char* pin);
  virtual std::uint32_t stopMassDecrypt(std::int32_t* count);
  virtual std::uint32_t calculateMassDecryption(const std::uint8_t* input,
                                                std::int32_t inputLength, std::uint8_t* output,
                                                std::int32_t* outputLength);
  virtual std::uint32_t internalAuthenticate(const char* pin, ByteBuffer& buffer);
  // The application selection a mass engine with selection runs first.
  virtual std::uint32_t selectApplicationForMass() { return 0; }

  Terminal* terminal() const { return m_terminal; }
  CardObject* card() const { return m_card; }
  const CardInfo& info() const { return m_info; }

  // 0 for OK, else 0x40000000 + the status word.
  static std::uint32_t pinResult(std::uint32_t sw);
  // 63Cx → x, 6983 → -1, 6985 → -2 (when notUsable is set), else -3.
  static std::int32_t retryFromVerify(std::uint32_t sw, bool notUsable);

 protected:
  void setInfo(std::uint32_t modelId, const char* modelName,
               std::initializer_list<std::int32_t> pinTypes, std::uint32_t signatureCertificates,
               std::uint32_t decryptionCertificates, std::uint32_t multipleUse,
               std::uint32_t pinProtection);
  void setModelName(const char* name);

  std::uint32_t send(std::initializer_list<std::uint8_t> bytes);
  std::uint32_t send(const ApduCommand& command);
  // The last response without its status word into buffer (replacing it).
  void takeResponse(ByteBuffer& buffer);
  // PERFORM VERIFICATION / MODIFY VERIFICATION DATA on the reader's PIN pad; 0x20000004 without
  // one. The answer is the reader's status word.
  std::uint32_t pinPadVerify(std::uint8_t control, std::uint8_t p2);
  std::uint32_t pinPadModify(std::uint8_t control, std::uint8_t p2);
  // VERIFY / CHANGE REFERENCE DATA with the PIN bytes as given (plain) or zero-padded to 8.
  std::uint32_t verifyCommand(std::uint8_t p2, const char* pin, bool padded);
  std::uint32_t changeCommand(std::uint8_t p2, const char* oldPin, const char* newPin, bool padded);
  // PERFORM SECURITY OPERATION: COMPUTE DIGITAL SIGNATURE over the whole input; the response
  // replaces the buffer.
  std::uint32_t signWholeInput(ByteBuffer& buffer);
  // HASH with the last 20 bytes of the input, then COMPUTE DIGITAL SIGNATURE without data.
  std::uint32_t signLastHash(ByteBuffer& buffer, std::initializer_list<std::uint8_t> hashHeader,
                             std::uint32_t refusedHash);
  // DECIPHER with a header, optional padding indicator and trailing Le 00.
  std::uint32_t decipher(ByteBuffer& buffer, std::initializer_list<std::uint8_t> header,
                         bool fixedLc81, int paddingIndicator);
  // The card object's readBinary into buffer after a selection result.
  std::uint32_t readAfter(std::uint32_t selection, ByteBuffer& buffer);

  Terminal* m_terminal;
  CardObject* m_card;
  CardInfo m_info{};
  // The PIN types getCardInfo refreshes (two-PIN profiles 0 and 1, one-PIN profiles 2).
  std::vector<std::int32_t> m_refreshTypes;
  std::unique_ptr<MassEngine> m_massSign;
  std::unique_ptr<MassEngine> m_massDecrypt;
};

// PIN length in bytes (0 for null).
std::size_t pinLength(const char* pin);
// The ISO 9564 format-2 block of a PIN.
std::vector<std::uint8_t> format2Block(const char* pin);

}  // namespace pelmo::card
