/*
 * Builds and sends the card commands that the concrete signature-card profiles share, and keeps
 * the information record a profile reports. A derived profile fills the record through setInfo and
 * then calls the protected helpers, which assemble an ApduCommand and pass it through send to the
 * terminal. Response data is fetched in a separate step, takeResponse, after the status word has
 * been checked. The virtual operations are defaults that answer kNotSupported, and the mass
 * operations do the same until a derived class has installed an engine.
 */
#include "platform/contract/card_commands.h"
#include "tender/libs/card/card_profile.h"

#include <cstring>

#include "tender/libs/card/card_object.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/mass_engine.h"
#include "tender/libs/card/terminal.h"

namespace pelmo::card {

std::size_t pinLength(const char* pin) { return pin ? std::strlen(pin) : 0; }

// PIN 1234 gives 24 12 34 FF FF FF FF FF: the first byte holds the format 2 and the digit count,
// and the digits follow two to a byte. Digits after the 14th are dropped and the count keeps four
// bits, so callers check the length first.
std::vector<std::uint8_t> format2Block(const char* pin) {
  const std::size_t length = pinLength(pin);
  std::vector<std::uint8_t> block(8, 0xFF);
  block[0] = static_cast<std::uint8_t>(0x20 | (length & 0x0F));
  for (std::size_t i = 0; i < length && i < 14; ++i) {
    const std::uint8_t nibble = static_cast<std::uint8_t>(pin[i] & 0x0F);
    std::uint8_t& byte = block[1 + i / 2];
    // An even-numbered digit also sets the low half to F, which the next digit overwrites. With an
    // odd length that F stays as filler: 12345 ends in 5F.
    byte = (i % 2 == 0) ? static_cast<std::uint8_t>((nibble << 4) | 0x0F)
                        : static_cast<std::uint8_t>((byte & 0xF0) | nibble);
  }
  return block;
}

CardProfile::CardProfile(Terminal* terminal, CardObject* card)
    : m_terminal(terminal), m_card(card) {}

CardProfile::~CardProfile() = default;

void CardProfile::setInfo(std::uint32_t modelId, const char* modelName,
                          std::initializer_list<std::int32_t> pinTypes,
                          std::uint32_t signatureCertificates,
                          std::uint32_t decryptionCertificates, std::uint32_t multipleUse,
                          std::uint32_t pinProtection) {
  // This clears the retry counters too, so a constructor that presets counters must do so after
  // setInfo. A second call, as from a further derived class, replaces the whole record.
  std::memset(&m_info, 0, sizeof m_info);
  m_info.words[0] = modelId;
  m_info.words[1] = static_cast<std::uint32_t>(pinTypes.size());
  std::size_t i = 2;
  for (std::int32_t type : pinTypes) m_info.words[i++] = static_cast<std::uint32_t>(type);
  m_info.words[12] = signatureCertificates;
  m_info.words[13] = decryptionCertificates;
  m_info.words[14] = multipleUse;
  m_info.words[15] = pinProtection;
  m_refreshTypes.assign(pinTypes.begin(), pinTypes.end());
  setModelName(modelName);
}

void CardProfile::setModelName(const char* name) {
  char* text = reinterpret_cast<char*>(&m_info.words[16]);
  // The name takes words 16 to 31, which is 64 bytes. At most 63 are copied, so a longer name is
  // cut and still ends with a zero byte.
  std::memset(text, 0, 64);
  std::strncpy(text, name, 63);
}

std::uint32_t CardProfile::send(std::initializer_list<std::uint8_t> bytes) {
  return send(ApduCommand(ApduCommand::kCard, bytes));
}

std::uint32_t CardProfile::send(const ApduCommand& command) {
  return m_terminal ? m_terminal->transmit(command) : kNoTerminalAtProfile;
}

void CardProfile::takeResponse(ByteBuffer& buffer) {
  // Without a terminal the buffer keeps its old content.
  if (m_terminal) m_terminal->getResponse(buffer, 0);
}

std::uint32_t CardProfile::pinPadVerify(std::uint8_t control, std::uint8_t p2) {
  if (!m_terminal || !m_terminal->hasPinPad()) return kNoPinPad;
  // The two lengths are nested: 08 counts everything after it, 06 counts the bytes after itself.
  // The last four bytes are the header of the VERIFY command for the card, so p2 selects the PIN.
  return send(ApduCommand(ApduCommand::kReader,
                          {0x20, 0x18, 0x01, 0x00, 0x08, 0x52, 0x06, control, 0x06, 0x00, 0x20,
                           0x00, p2}));
}

std::uint32_t CardProfile::pinPadModify(std::uint8_t control, std::uint8_t p2) {
  if (!m_terminal || !m_terminal->hasPinPad()) return kNoPinPad;
  return send(ApduCommand(ApduCommand::kReader,
                          {0x20, 0x19, 0x01, 0x00, 0x09, 0x52, 0x07, control, 0x06, 0x00, 0x00,
                           0x24, 0x00, p2}));
}

namespace {

// With padding, a PIN of 6 bytes gets two zero bytes. A PIN longer than 8 is not cut here; the
// callers refuse it before they write the length byte.
void appendPin(ApduCommand& command, const char* pin, bool padded) {
  const std::size_t length = pinLength(pin);
  command.append(reinterpret_cast<const std::uint8_t*>(pin ? pin : ""), length);
  if (padded)
    for (std::size_t i = length; i < 8; ++i) command.append(0x00);
}

}  // namespace

std::uint32_t CardProfile::verifyCommand(std::uint8_t p2, const char* pin, bool padded) {
  const std::size_t length = pinLength(pin);
  if ((padded && length > 8) || length > 255) return kPinLength;
  ApduCommand verify(ApduCommand::kCard, {0x00, 0x20, 0x00, p2});
  verify.append(static_cast<std::uint8_t>(padded ? 8 : length));
  appendPin(verify, pin, padded);
  return send(verify);
}

std::uint32_t CardProfile::changeCommand(std::uint8_t p2, const char* oldPin, const char* newPin,
                                         bool padded) {
  const std::size_t oldLength = pinLength(oldPin), newLength = pinLength(newPin);
  // Both PINs share one length byte, so their sum is limited as well. The plain form has no
  // separator: 123456 and 654321 go out as length 0C and twelve digits, old PIN first.
  if ((padded && (oldLength > 8 || newLength > 8)) || oldLength + newLength > 255)
    return kPinLength;
  ApduCommand change(ApduCommand::kCard, {0x00, 0x24, 0x00, p2});
  change.append(static_cast<std::uint8_t>(padded ? 16 : oldLength + newLength));
  appendPin(change, oldPin, padded);
  appendPin(change, newPin, padded);
  return send(change);
}

std::uint32_t CardProfile::pinResult(std::uint32_t sw) {
  // Values above FFFF are the program's own codes, such as the one for a missing PIN pad, and pass
  // unchanged. A card answer 63C2 becomes 400063C2.
  return isOk(sw) ? 0 : (sw <= 0xFFFF ? kPinRefused + sw : sw);
}

std::int32_t CardProfile::retryFromVerify(std::uint32_t sw, bool notUsable) {
  // 63C2 gives 2. The mask ignores the upper 16 bits, so the second test keeps internal result
  // codes from being read as a counter. Other answers, 9000 included, end at -3.
  if ((sw & 0xFFF0) == 0x63C0 && sw <= 0xFFFF) return static_cast<std::int32_t>(sw & 0x0F);
  if (sw == 0x6983) return -1;
  if (notUsable && sw == 0x6985) return -2;
  return -3;
}

std::uint32_t CardProfile::signWholeInput(ByteBuffer& buffer) {
  // One length byte: an input that does not fit is refused before anything is sent.
  if (buffer.size() > 255) return kNullArgument;
  const std::uint32_t sw = send(
      ApduCommand(ApduCommand::kCard, qem::card::PsoSign(buffer.bytes().data(), buffer.size())));
  if (!isOk(sw)) return sw;
  // The signature overwrites the input, and only after success; on an error the caller still has
  // its input.
  takeResponse(buffer);
  return 0;
}

std::uint32_t CardProfile::signLastHash(ByteBuffer& buffer,
                                        std::initializer_list<std::uint8_t> hashHeader,
                                        std::uint32_t refusedHash) {
  if (buffer.size() < 20) return kInputTooShort;
  ApduCommand hash(ApduCommand::kCard, hashHeader);
  // For a 35-byte input the first 15 bytes are skipped and the 20-byte hash at the end is sent; a
  // bare 20-byte hash works as well.
  hash.append(buffer.bytes().data() + buffer.size() - 20, 20);
  std::uint32_t sw = send(hash);
  // Some cards answer 6700 to the hash command; the caller can give that its own code, or pass 0
  // to get the 6700 back.
  if (refusedHash && sw == 0x6700) return refusedHash;
  if (!isOk(sw)) return sw;
  // The header alone: the signature of the hash sent just before.
  sw = send(ApduCommand(ApduCommand::kCard,
                        {std::begin(kQemPsoSignHeader), std::end(kQemPsoSignHeader)}));
  if (!isOk(sw)) return sw;
  takeResponse(buffer);
  return 0;
}

std::uint32_t CardProfile::decipher(ByteBuffer& buffer, std::initializer_list<std::uint8_t> header,
                                    bool fixedLc81, int paddingIndicator) {
  const std::size_t extra = paddingIndicator >= 0 ? 1 : 0;
  if (buffer.size() + extra > 255) return kNullArgument;
  ApduCommand command(ApduCommand::kCard, header);
  // The padding indicator counts as data: 128 bytes plus the indicator give 81, without it 80.
  // fixedLc81 sends 81 whatever the buffer holds, which fits the 128-byte case.
  command.append(static_cast<std::uint8_t>(fixedLc81 ? 0x81 : buffer.size() + extra));
  if (paddingIndicator >= 0) command.append(static_cast<std::uint8_t>(paddingIndicator));
  command.append(buffer.bytes()).append(0x00);
  const std::uint32_t sw = send(command);
  if (!isOk(sw)) return sw;
  takeResponse(buffer);
  return 0;
}

std::uint32_t CardProfile::readAfter(std::uint32_t selection, ByteBuffer& buffer) {
  // The selection has already run when this is called; its error is handed on and nothing is read,
  // since another file could still be selected.
  if (!isOk(selection)) return selection;
  return m_card ? m_card->readBinary(buffer) : kNoCardObject;
}

std::uint32_t CardProfile::verifyPin(const char*, std::int32_t) { return kNotSupported; }
std::uint32_t CardProfile::changePin(const char*, const char*, std::int32_t) {
  return kNotSupported;
}
std::uint32_t CardProfile::signData(const char*, std::int32_t, ByteBuffer&) {
  return kNotSupported;
}
std::uint32_t CardProfile::readCertificate(ByteBuffer&, std::int32_t) { return kNotSupported; }
std::int32_t CardProfile::readFBZ(std::int32_t) {
  // As a signed number this code is still positive, so a caller must not take every positive
  // result for a retry count.
  return static_cast<std::int32_t>(kNotSupported);
}
std::uint32_t CardProfile::activateCard(const char*, const char*, std::int32_t) {
  return kNotSupported;
}
std::uint32_t CardProfile::decryptData(const char*, std::int32_t, ByteBuffer&) {
  return kNotSupported;
}
std::uint32_t CardProfile::reactivatePin(const char*, std::int32_t) { return kNotSupported; }
std::uint32_t CardProfile::internalAuthenticate(const char*, ByteBuffer&) {
  return kNotSupported;
}

std::uint32_t CardProfile::getCardInfo(std::uint8_t* destination) {
  // PIN type n goes to word 7 + n, so types above 4 have no place. Each readFBZ talks to the card,
  // and a negative result is stored as its unsigned pattern: -1 becomes FFFFFFFF.
  for (std::int32_t type : m_refreshTypes)
    if (type >= 0 && type < 5) m_info.words[7 + type] = static_cast<std::uint32_t>(readFBZ(type));
  // The destination must have room for 128 bytes; with null the record is just refreshed.
  if (destination) std::memcpy(destination, &m_info, sizeof m_info);
  return 0;
}

std::uint32_t CardProfile::initMassSign(const char* pin) {
  return m_massSign ? m_massSign->start(this, pin) : kNotSupported;
}
std::uint32_t CardProfile::stopMassSign(std::int32_t* count) {
  return m_massSign ? m_massSign->stop(count) : kNotSupported;
}
std::uint32_t CardProfile::calculateMassSignature(const std::uint8_t* input,
                                                  std::int32_t inputLength, std::uint8_t* output,
                                                  std::int32_t* outputLength) {
  return m_massSign ? m_massSign->calculate(input, inputLength, output, outputLength)
                    : kNotSupported;
}
std::uint32_t CardProfile::initMassDecrypt(const char* pin) {
  return m_massDecrypt ? m_massDecrypt->start(this, pin) : kNotSupported;
}
std::uint32_t CardProfile::stopMassDecrypt(std::int32_t* count) {
  return m_massDecrypt ? m_massDecrypt->stop(count) : kNotSupported;
}
std::uint32_t CardProfile::calculateMassDecryption(const std::uint8_t* input,
                                                   std::int32_t inputLength,
                                                   std::uint8_t* output,
                                                   std::int32_t* outputLength) {
  return m_massDecrypt ? m_massDecrypt->calculate(input, inputLength, output, outputLength)
                       : kNotSupported;
}

}  // namespace pelmo::card
