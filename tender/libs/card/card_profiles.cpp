/*
 * Implements the individual card profiles on the shared CardProfile helpers; each supplies its own
 * directories, PIN references, key references and certificate file ids. An operation on a key
 * selects the directory, verifies the PIN, names the key with MANAGE SECURITY ENVIRONMENT where
 * the card needs it, and then signs or deciphers. The order matters, because the current directory
 * decides which PIN, key or file a short reference means. In each verifyPin a null PIN asks for
 * entry on the reader's PIN pad, and changePin does so when both PINs are null. On success the
 * card's answer replaces the caller's buffer.
 */
#include "platform/contract/card_commands.h"
#include "tender/libs/card/card_profiles.h"

#include <cstring>
#include <string>

#include "tender/libs/card/card_object.h"
#include "tender/libs/card/card_result.h"
#include "tender/libs/card/card_support.h"
#include "tender/libs/card/mass_engine.h"
#include "tender/libs/card/terminal.h"

namespace pelmo::card {

namespace {

// Both limits are inclusive. A null PIN counts as length 0, so with a minimum above 0 it is
// refused like a PIN that is too short.
bool lengthIn(const char* pin, std::size_t minimum, std::size_t maximum) {
  const std::size_t n = pinLength(pin);
  return n >= minimum && n <= maximum;
}

// A PIN-pad answer 6700 means the PIN entered had a wrong length.
std::uint32_t pinPadResult(std::uint32_t sw) {
  // The code for a missing PIN pad is above FFFF, so pinResult hands it on unchanged.
  return sw == 0x6700 ? kPinLength : CardProfile::pinResult(sw);
}

// The low half of the first byte is the counter: 83 gives 3. A count of 0 is reported as -1,
// blocked, while a failed or empty answer is -3, so the two cases stay apart.
std::int32_t counterFromFirstByte(std::uint32_t sw, const ByteBuffer& response) {
  if (!isOk(sw) || response.empty()) return -3;
  const std::int32_t count = response.bytes()[0] & 0x0F;
  return count == 0 ? -1 : count;
}

}  // namespace

// ---- Morvane (MICADO)

MorvaneMicadoProfile::MorvaneMicadoProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  // After the PIN types come the counts of signature and decryption certificates, then multiple
  // use and PIN protection.
  setInfo(1, "Morvane", {0, 1}, 1, 1, 0, 1);
}

std::uint32_t MorvaneMicadoProfile::selectApplication() {
  return inOrder([&] { return m_card->selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x01, 0x0C, 0x02, 0x40, 0x16}); });
}

// PIN type 1 is taken as usable without asking the card. For the other types record 1 of file 0016
// decides. The application is selected first and stays the current directory, so a caller may send
// its PIN command right after this.
bool MorvaneMicadoProfile::isPinUsable(std::int32_t pinType) {
  if (pinType == 1) return true;
  selectApplication();
  send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x00, 0x16});
  send({0x00, 0xB2, 0x01, 0x04, 0xFF});
  ByteBuffer record;
  takeResponse(record);
  const auto& bytes = record.bytes();
  // This looks at each byte position instead of walking the elements: 91 01 FF anywhere in the
  // record means usable. The bound i + 2 keeps the value byte inside the record, and an empty
  // record gives false.
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i)
    if (bytes[i] == 0x91 && bytes[i + 2] == 0xFF) return true;
  return false;
}

namespace {

// The DER elements of a PKCS#15 authentication object as a flat walk: the stored length is
// the second INTEGER inside the PIN attributes, the last PIN change a GeneralizedTime after them.
struct AodElements {
  // -1 means that no length was found; readAod treats that as a failure.
  int storedLength = -1;
  std::size_t timeOffset = 0, timeLength = 0;
};

// The INTEGER count is passed by reference through the recursion, so it runs over the whole tree
// in file order and not per nesting level. False means the data is malformed, and elements found
// before that point may already be set.
bool walk(const std::vector<std::uint8_t>& der, std::size_t at, std::size_t end, int& integers,
          AodElements& out, int depth) {
  while (at < end) {
    // The depth limit bounds the recursion on odd card data, and the second test makes sure that
    // both the tag and the first length byte exist.
    if (depth > 8 || at + 2 > end) return false;
    const std::uint8_t tag = der[at];
    std::size_t length = der[at + 1], header = 2;
    if (length & 0x80) {
      const std::size_t n = length & 0x7F;
      // The indefinite form (80) and lengths of more than two bytes are refused. For 82 01 0A the
      // length is 266 and the header 4 bytes.
      if (n == 0 || n > 2 || at + 2 + n > end) return false;
      length = 0;
      for (std::size_t i = 0; i < n; ++i) length = (length << 8) | der[at + 2 + i];
      header += n;
    }
    // An element must end inside its parent. Since the recursion gets that end as its own limit,
    // no read can leave the file.
    if (at + header + length > end) return false;
    const std::size_t content = at + header;
    // Bit 20 marks a constructed element, whose content is a list of further elements.
    if (tag & 0x20) {
      if (!walk(der, content, content + length, integers, out, depth + 1)) return false;
    } else if (tag == 0x02) {
      // The counter goes up for each INTEGER, also when the value is not kept. A content of 08
      // gives a stored length of 8.
      if (++integers == 2 && length >= 1 && length <= 2) {
        out.storedLength = 0;
        for (std::size_t i = 0; i < length; ++i) out.storedLength = (out.storedLength << 8) | der[content + i];
      }
    } else if (tag == 0x18 && integers >= 2 && !out.timeLength) {
      // Just the first time element after the second INTEGER is kept, because timeLength is
      // nonzero from then on. The offset counts from the start of the file, which updatePinObject
      // needs for patching.
      out.timeOffset = content;
      out.timeLength = length;
    }
    at = content + length;
  }
  return true;
}

// Reads file 6038 in directory 5015 and takes the PIN data from it. This leaves 5015 as the
// current directory, so callers must select the application again before a PIN command, while
// updatePinObject uses the fact that the file is still selected.
bool readAod(CardObject* card, CardProfile* profile, ByteBuffer& file, AodElements& elements) {
  (void)profile;
  card->selectMF();
  card->send({0x00, 0xA4, 0x01, 0x0C, 0x02, 0x50, 0x15});
  card->send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x60, 0x38});
  if (!isOk(card->readBinary(file)) || file.empty()) return false;
  int integers = 0;
  return walk(file.bytes(), 0, file.size(), integers, elements, 0) && elements.storedLength >= 0;
}

}  // namespace

// The result is the PIN length stored on the card, or -1 if it can't be read. Callers compare it
// with 8, which means that PINs are sent padded with zeros to 8 bytes.
int MorvaneMicadoProfile::probePinFormat() {
  ByteBuffer file;
  AodElements elements;
  return readAod(m_card, this, file, elements) ? elements.storedLength : -1;
}

// Writes the time of the PIN change into the card's PIN object. It reports nothing: the PIN has
// been changed by then, and a failure here must not turn that into an error.
void MorvaneMicadoProfile::updatePinObject() {
  ByteBuffer file;
  AodElements elements;
  if (!readAod(m_card, this, file, elements)) return;
  const std::string now = localTimeStamp();
  // The time stamp is replaced in place, so the new text must be exactly as long as the old one,
  // or the DER lengths around it would no longer fit. The whole file must also fit one length
  // byte.
  if (elements.timeLength != now.size() || file.size() > 255) return;
  std::vector<std::uint8_t> bytes = file.bytes();
  std::memcpy(bytes.data() + elements.timeOffset, now.data(), now.size());
  // UPDATE BINARY from offset 0 writes to the selected file, which is the one readAod has just
  // read. No other selection may come between.
  ApduCommand update(ApduCommand::kCard, {0x00, 0xD6, 0x00, 0x00});
  update.append(static_cast<std::uint8_t>(bytes.size())).append(bytes);
  send(update);
}

std::uint32_t MorvaneMicadoProfile::verifyPin(const char* pin, std::int32_t pinType) {
  // Bit 80 in the reference means a PIN of the current directory, so 82 works only inside the
  // application; 01 is a PIN of the whole card.
  const std::uint8_t p2 = pinType == 0 ? 0x82 : 0x01;
  const std::uint32_t selected = selectApplication();
  if (!isOk(selected)) return selected;
  // Checked before any PIN goes to the card or the reader is asked for one.
  if (!isPinUsable(pinType)) return kPinNotUsableByProfile;
  if (pin) {
    if (!lengthIn(pin, 6, 8)) return kPinLength;
    return pinResult(verifyCommand(p2, pin, false));
  }
  const std::uint32_t sw = pinPadVerify(0x01, p2);
  return sw == kNoPinPad ? sw : pinResult(sw);
}

std::uint32_t MorvaneMicadoProfile::changePin(const char* oldPin, const char* newPin,
                                              std::int32_t pinType) {
  const std::uint8_t p2 = pinType == 0 ? 0x82 : 0x01;
  // The probe must come before selectApplication, because it moves the card to another directory.
  const int stored = probePinFormat();
  if (stored < 0) return kPinObjectUnreadable;
  const std::uint32_t selected = selectApplication();
  if (!isOk(selected)) return selected;
  // activateCard sets m_activation to get past this check, as it has to change a PIN that is not
  // usable yet.
  if (!m_activation && !isPinUsable(pinType)) return kPinNotUsableByProfile;
  std::uint32_t sw;
  if (oldPin || newPin) {
    // One null PIN among the two does not lead to the PIN pad; it is sent as an empty PIN.
    sw = changeCommand(p2, oldPin, newPin, stored == 8);
  } else if (!m_terminal->hasPinPad()) {
    return kNoPinPad;
  } else if (stored == 8) {
    // The reader gets a complete card command as a template: CHANGE REFERENCE DATA with length 10
    // and sixteen zero bytes, room for two padded PINs. The lengths depend on each other: 18
    // counts the 8 bytes shown after it plus the 16 zeros, and 1A adds the tag and that length
    // byte.
    ApduCommand modify(ApduCommand::kReader, {0x20, 0x19, 0x01, 0x00, 0x1A, 0x52, 0x18, 0x01,
                                               0x06, 0x0E, 0x00, 0x24, 0x00, p2, 0x10});
    for (int i = 0; i < 16; ++i) modify.append(0x00);
    sw = send(modify);
  } else {
    sw = pinPadModify(0x01, p2);
  }
  if (!isOk(sw)) return pinResult(sw);
  // Done last, since it selects other files, and only for PIN type 0, whose change time the object
  // holds.
  if (pinType == 0) updatePinObject();
  return 0;
}

std::uint32_t MorvaneMicadoProfile::activateCard(const char* transportPin, const char* newPin,
                                                 std::int32_t pinType) {
  // Both PINs must be given here; there is no activation on the PIN pad.
  if (!transportPin || !newPin) return kPinLength;
  if (pinType == 1) return kPinRefused;
  const int stored = probePinFormat();
  if (stored < 0) return kPinObjectUnreadable;
  m_activation = true;
  if (stored == 8) {
    // probePinFormat has left another directory selected, and reference 82 would not mean this PIN
    // there.
    const std::uint32_t selected = selectApplication();
    if (!isOk(selected)) return selected;
    return pinResult(changeCommand(0x82, transportPin, newPin, true));
  }
  return changePin(transportPin, newPin, pinType);
}

std::uint32_t MorvaneMicadoProfile::signData(const char* pin, std::int32_t pinType,
                                             ByteBuffer& buffer) {
  // 35 bytes are a 15-byte DigestInfo prefix and a 20-byte hash. The test comes before verifyPin,
  // so a wrong input does not send a PIN to the card.
  if (buffer.size() != 35) return kInputNot35;
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  send({0x00, 0x22, 0x41, 0xB6, 0x05, 0x83, 0x03, 0x80, 0x50, 0x00});
  // Lc 23, the DigestInfo and Le 80 (the shared builder ends with Le 00).
  ApduCommand sign(ApduCommand::kCard,
                   {std::begin(kQemPsoSignHeader), std::end(kQemPsoSignHeader)});
  sign.append(0x23).append(buffer.bytes()).append(0x80);
  const std::uint32_t sw = send(sign);
  if (isOk(sw)) {
    takeResponse(buffer);
    return 0;
  }
  // The PIN has been accepted by now, so a 6983 comes from the signing command. Its own code keeps
  // it apart from a blocked PIN in verifyPin, which gives 40006983; decryptData does the same with
  // 50026983.
  return sw == 0x6983 ? 0x50016983 : sw;
}

std::uint32_t MorvaneMicadoProfile::decryptData(const char* pin, std::int32_t pinType,
                                                ByteBuffer& buffer) {
  if (buffer.size() != 128) return kCryptogramNot128;
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  // B8 is the template for deciphering, and the key is named by the three bytes 80 51 00. This
  // must follow the PIN check, because selecting a directory can reset the security environment.
  std::uint32_t sw = send({0x00, 0x22, 0x41, 0xB8, 0x05, 0x83, 0x03, 0x80, 0x51, 0x00});
  if (!isOk(sw)) return sw;
  // Length 81 is 129: the padding indicator 00 and the 128 bytes of the cryptogram, which is why
  // no other size is accepted above.
  ApduCommand command(ApduCommand::kCard, {0x00, 0x2A, 0x80, 0x86, 0x81, 0x00});
  command.append(buffer.bytes()).append(0x80);
  sw = send(command);
  if (isOk(sw)) {
    takeResponse(buffer);
    return 0;
  }
  return sw == 0x6983 ? 0x50026983 : sw;
}

std::uint32_t MorvaneMicadoProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  // Type 0 reads file C000 and type 4 file C500, both in the application directory; the id's low
  // byte is zero in both.
  std::uint8_t fid;
  if (type == 0) fid = 0xC0;
  else if (type == 4) fid = 0xC5;
  else return kUnknownCertificateType;
  return readAfter(inOrder([&] { return selectApplication(); },
                           [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, fid, 0x00}); }),
                   buffer);
}

// File 0016 exists per directory, so the directory chosen here decides whose counter is read: the
// application for type 0, the root for type 1. A selection error is returned as its code, not as
// -3.
std::int32_t MorvaneMicadoProfile::readFBZ(std::int32_t pinType) {
  std::uint32_t selected;
  if (pinType == 0) selected = selectApplication();
  else if (pinType == 1) selected = m_card->selectMF();
  else return static_cast<std::int32_t>(kNullObject);
  if (!isOk(selected)) return static_cast<std::int32_t>(selected);
  // For type 0 this selects the application again, so the file selection below still starts from
  // the right directory.
  if (!isPinUsable(pinType)) return -2;
  send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x00, 0x16});
  send({0x00, 0xB2, 0x01, 0x04, 0xFF});
  ByteBuffer record;
  takeResponse(record);
  const auto& bytes = record.bytes();
  for (std::size_t i = 0; i + 2 < bytes.size(); ++i)
    if (bytes[i] == 0x90) return bytes[i + 2] ? bytes[i + 2] : -1;
  return -1;
}

// Presents the unblocking PIN, reference 00 in the root directory, and then has the card reset the
// retry counter. The PIN itself keeps its value, as the reset command carries no data.
std::uint32_t MorvaneMicadoProfile::reactivatePin(const char* pin, std::int32_t pinType) {
  if (pinType == 2) return kUnknownPinType;
  std::uint32_t sw = m_card->selectMF();
  if (!isOk(sw)) return sw;
  if (pin) sw = verifyCommand(0x00, pin, false);
  else if (!m_terminal->hasPinPad()) return kNoPinPad;
  else sw = pinPadVerify(0x01, 0x00);
  if (!isOk(sw)) return pinResult(sw);
  // PIN type 1 belongs to the root directory, which is still selected; the other PIN needs the
  // application first.
  if (pinType == 1) return send({0x00, 0x2C, 0x03, 0x01});
  sw = selectApplication();
  if (!isOk(sw)) return sw;
  return send({0x00, 0x2C, 0x03, 0x82});
}

std::uint32_t MorvaneMicadoProfile::internalAuthenticate(const char* pin, ByteBuffer& buffer) {
  // PIN type 1 is used whatever the caller signs with, and verifyPin leaves the application
  // selected for the key reference that follows.
  const std::uint32_t verified = verifyPin(pin, 1);
  if (verified) return verified;
  std::uint32_t sw = send({0x00, 0x22, 0x41, 0xA4, 0x05, 0x83, 0x03, 0x80, 0x51, 0x00});
  if (!isOk(sw)) return sw;
  if (buffer.size() > 255) return kNullArgument;
  ApduCommand authenticate(ApduCommand::kCard, {0x00, 0x88, 0x00, 0x00});
  // The buffer goes in as the challenge and comes back as the card's answer; Le 80 asks for 128
  // bytes.
  authenticate.append(static_cast<std::uint8_t>(buffer.size())).append(buffer.bytes()).append(0x80);
  sw = send(authenticate);
  if (!isOk(sw)) return sw;
  takeResponse(buffer);
  return 0;
}

// ---- Quorel (SECCOS)

QuorelSeccosProfile::QuorelSeccosProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  setInfo(5, "Quorel", {0, 1}, 1, 1, 0, 2);
  // Set after setInfo, which clears the record. The values show up through info() until
  // getCardInfo has read the real counters.
  m_info.words[7] = 3;
  m_info.words[8] = 3;
}

std::uint32_t QuorelSeccosProfile::verifyPin(const char* pin, std::int32_t pinType) {
  if (pinType != 0 && pinType != 1) return kUnknownPinType;
  const std::uint32_t selected = m_card->selectApplication();
  if (!isOk(selected)) return selected;
  const std::uint8_t p2 = pinType == 0 ? 0x81 : 0x03;
  // The PIN pad gets control 02 for PIN type 0, the one that is sent as a format 2 block below,
  // and 01 for the plain PIN of type 1. Both must match what the card expects.
  if (!pin) return pinPadResult(pinPadVerify(pinType == 0 ? 0x02 : 0x01, p2));
  if (pinType == 0) {
    if (!lengthIn(pin, 4, 12)) return kPinLength;
    // The length 08 is fixed because a format 2 block is 8 bytes for any PIN length; the real
    // length is inside the block.
    ApduCommand verify(ApduCommand::kCard, {0x00, 0x20, 0x00, 0x81, 0x08});
    verify.append(format2Block(pin));
    return pinResult(send(verify));
  }
  if (!lengthIn(pin, 6, 8)) return kPinLength;
  return pinResult(verifyCommand(0x03, pin, false));
}

std::uint32_t QuorelSeccosProfile::changePin(const char* oldPin, const char* newPin,
                                             std::int32_t pinType) {
  if (pinType != 0 && pinType != 1) return kUnknownPinType;
  const std::uint32_t selected = m_card->selectApplication();
  if (!isOk(selected)) return selected;
  const std::uint8_t p2 = pinType == 0 ? 0x81 : 0x03;
  if (!oldPin && !newPin) return pinPadResult(pinPadModify(pinType == 0 ? 0x02 : 0x01, p2));
  if (pinType == 0) {
    // If just one of the PINs is null it counts as length 0 and fails here, so the command is not
    // sent with half its data.
    if (!lengthIn(oldPin, 4, 12) || !lengthIn(newPin, 4, 12)) return kPinLength;
    ApduCommand change(ApduCommand::kCard, {0x00, 0x24, 0x00, 0x81, 0x10});
    // Length 10 covers two blocks of 8 bytes, the old PIN first.
    change.append(format2Block(oldPin)).append(format2Block(newPin));
    return pinResult(send(change));
  }
  if (!lengthIn(oldPin, 6, 8) || !lengthIn(newPin, 6, 8)) return kPinLength;
  return pinResult(changeCommand(0x03, oldPin, newPin, false));
}

// The counter is the second byte of a record in file 0016: record 1 in the application for PIN
// type 0, record 3 in the root directory for type 1. A record whose second byte is 03 gives 3.
std::int32_t QuorelSeccosProfile::readFBZ(std::int32_t pinType) {
  std::uint32_t selected;
  if (pinType == 0) selected = m_card->selectApplication();
  else if (pinType == 1) selected = m_card->selectMF();
  else return static_cast<std::int32_t>(kUnknownPinType);
  if (!isOk(selected)) return -3;
  send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x00, 0x16});
  const std::uint32_t sw = send({0x00, 0xB2, static_cast<std::uint8_t>(pinType == 0 ? 0x01 : 0x03),
                                 0x04, 0x02});
  ByteBuffer record;
  takeResponse(record);
  // The response is fetched before the status is tested, so a short or failed answer must be
  // caught here ahead of the access to byte 1.
  if (!isOk(sw) || record.size() < 2) return -3;
  return record.bytes()[1] ? record.bytes()[1] : -1;
}

std::uint32_t QuorelSeccosProfile::signData(const char* pin, std::int32_t pinType,
                                            ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  if (buffer.size() < 20) return kInputTooShort;
  std::uint32_t sw = send({0x00, 0x22, 0x41, 0xB6, 0x03, 0x80, 0x01, 0x12});
  if (!isOk(sw)) return sw;
  // The hash template (AA) is set besides the signature template (B6), because signLastHash first
  // sends the hash and then has it signed.
  sw = send({0x00, 0x22, 0x41, 0xAA, 0x03, 0x80, 0x01, 0x10});
  if (!isOk(sw)) return sw;
  // The hash is wrapped as an element here: 90 14 and 20 bytes make 16 hex, or 22. The final 0
  // leaves a 6700 from the card as it is.
  return signLastHash(buffer, {0x00, 0x2A, 0x90, 0xA0, 0x16, 0x90, 0x14}, 0);
}

std::uint32_t QuorelSeccosProfile::decryptData(const char* pin, std::int32_t pinType,
                                               ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0x41, 0xB8, 0x06, 0x84, 0x01, 0x82, 0x80, 0x01, 0x1A});
  if (!isOk(sw)) return sw;
  // The length is counted from the buffer: with the indicator 81 in front, 128 bytes give Lc 81.
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x86}, false, 0x81);
}

std::uint32_t QuorelSeccosProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type == 0) return readAfter(m_card->selectCertificate1(), buffer);
  if (type == 4) return readAfter(m_card->selectCertificate2(), buffer);
  return kUnknownCertificateType;
}

// ---- Quorel (STARCOS)

QuorelStarcosProfile::QuorelStarcosProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  setInfo(3, "Quorel", {2}, 1, 1, 0, 2);
}

// PIN reference 82 and the status query in readFBZ both count on directory 5015 being current, so
// each starts here.
std::uint32_t QuorelStarcosProfile::selection() {
  return inOrder([&] { return m_card->selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x50, 0x15}); });
}

std::uint32_t QuorelStarcosProfile::verifyPin(const char* pin, std::int32_t pinType) {
  if (pinType != 2) return kUnknownPinType;
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  if (!pin) return pinPadResult(pinPadVerify(0x01, 0x82));
  // The PIN is padded with zeros to 8 bytes; verifyCommand refuses a longer one.
  return pinResult(verifyCommand(0x82, pin, true));
}

std::uint32_t QuorelStarcosProfile::changePin(const char* oldPin, const char* newPin,
                                              std::int32_t pinType) {
  if (pinType != 2) return kUnknownPinType;
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  if (!oldPin && !newPin) return pinPadResult(pinPadModify(0x01, 0x82));
  return pinResult(changeCommand(0x82, oldPin, newPin, true));
}

// Asks the card for the counter of PIN 82 with a status command, so reading it costs no attempt.
// The PIN type is ignored, as this card has one PIN.
std::int32_t QuorelStarcosProfile::readFBZ(std::int32_t) {
  selection();
  const std::uint32_t sw = send({0x80, 0xF2, 0x00, 0x82, 0x01});
  ByteBuffer response;
  takeResponse(response);
  return counterFromFirstByte(sw, response);
}

std::uint32_t QuorelStarcosProfile::signData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  // The caller's PIN type is ignored here and in decryptData; verifyPin would accept no other than
  // 2.
  const std::uint32_t verified = verifyPin(pin, 2);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0x81, 0xB6, 0x06, 0x84, 0x01, 0x84, 0x80, 0x01, 0x12});
  if (!isOk(sw)) return sw;
  // This card takes the bare hash, length 14 for 20 bytes, without an element around it. A 6700 to
  // it is reported as kHashRefused.
  return signLastHash(buffer, {0x00, 0x2A, 0x90, 0x81, 0x14}, kHashRefused);
}

std::uint32_t QuorelStarcosProfile::decryptData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, 2);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0x81, 0xB8, 0x06, 0x84, 0x01, 0x84, 0x80, 0x01, 0x02});
  if (!isOk(sw)) return sw;
  // The length byte is fixed at 81, which stands for the indicator 00 and a 128-byte cryptogram.
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x86}, true, 0x00);
}

std::uint32_t QuorelStarcosProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type != 0 && type != 4) return kUnknownCertificateType;
  // Types 0 and 4 read the same file, 4300, since one certificate serves for signing and
  // decryption.
  return readAfter(send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0x43, 0x00}), buffer);
}

// ---- E4Key and Datev (TCOS, issuer key 0x90)

E4KeyProfile::E4KeyProfile(Terminal* terminal, CardObject* card) : CardProfile(terminal, card) {
  setInfo(0x90, "E4Key", {0, 1}, 1, 1, 1, 0);
  // The engine is what makes the mass signing calls of the base class work; without it they answer
  // kNotSupported. Classes derived from this one inherit it.
  m_massSign = std::make_unique<MassEngine>(MassEngine::Kind::Sign);
}

std::uint32_t E4KeyProfile::verifyPin(const char* pin, std::int32_t pinType) {
  // Only PIN type 0 selects a directory. For the other types the card stays where it is, and
  // DatevProfile::decryptData depends on that.
  if (pinType == 0) {
    const std::uint32_t selected = inOrder([&] { return m_card->selectMF(); },
                                           [&] { return m_card->selectApplication(); });
    if (!isOk(selected)) return selected;
  }
  const std::uint8_t p2 = pinReference(pinType);
  // A VERIFY without data asks for the state of the PIN and uses no attempt. 6985 means not
  // usable; other answers, such as 63C3, are left to the real command.
  if (send({0x00, 0x20, 0x00, p2}) == 0x6985) return kPinNotUsable;
  if (!pin) {
    if (pinType != 0 && pinType != 1) return kUnknownPinType;
    const std::uint32_t sw = pinPadVerify(0x01, p2);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  if (!lengthIn(pin, 6, 8)) return kPinLength;
  return pinResult(verifyCommand(p2, pin, false));
}

std::uint32_t E4KeyProfile::changePin(const char* oldPin, const char* newPin,
                                      std::int32_t pinType) {
  // Unlike verifyPin, this selects the root directory also for PIN types other than 0.
  const std::uint32_t selected =
      pinType == 0 ? inOrder([&] { return m_card->selectMF(); },
                             [&] { return m_card->selectApplication(); })
                   : m_card->selectMF();
  if (!isOk(selected)) return selected;
  const std::uint8_t p2 = pinReference(pinType);
  if (send({0x00, 0x20, 0x00, p2}) == 0x6985) return kPinNotUsable;
  if (!oldPin && !newPin) {
    if (pinType != 0 && pinType != 1) return kUnknownPinType;
    const std::uint32_t sw = pinPadModify(0x01, p2);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  return pinResult(changeCommand(p2, oldPin, newPin, false));
}

// The counter comes from a VERIFY without data: 63C3 gives 3 and 6983 gives -1. The directory must
// be right first, because 81 is a reference within the application.
std::int32_t E4KeyProfile::readFBZ(std::int32_t pinType) {
  m_card->selectMF();
  std::uint32_t sw;
  if (pinType == 0) {
    m_card->selectApplication();
    sw = send({0x00, 0x20, 0x00, 0x81});
  } else {
    sw = send({0x00, 0x20, 0x00, 0x01});
  }
  return retryFromVerify(sw, true);
}

std::uint32_t E4KeyProfile::signData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  // Signing uses PIN type 0 whatever the caller passes. verifyPin leaves the application selected,
  // and the signing key is used there without naming it.
  const std::uint32_t verified = verifyPin(pin, 0);
  if (verified) return verified;
  return signWholeInput(buffer);
}

std::uint32_t E4KeyProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type != 0) return kUnknownCertificateType;
  return readAfter(inOrder([&] { return m_card->selectApplication(); },
                           [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x00}); }),
                   buffer);
}

DatevProfile::DatevProfile(Terminal* terminal, CardObject* card) : E4KeyProfile(terminal, card) {
  // This replaces the record that the E4KeyProfile constructor has just written; the mass signing
  // engine from there stays in place.
  setInfo(2, "Datev", {0, 1}, 1, 1, 1, 2);
}

std::uint32_t DatevProfile::selection() {
  return inOrder([&] { return m_card->selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x01, 0x0C, 0x02, 0xDF, 0x02}); });
}

std::uint32_t DatevProfile::decryptData(const char* pin, std::int32_t pinType,
                                        ByteBuffer& buffer) {
  // The selection must come before verifyPin: with PIN type 1 that call changes no directory, so
  // DF02 is still current when key 81 is named below.
  std::uint32_t sw = selection();
  if (!isOk(sw)) return sw;
  sw = verifyPin(pin, pinType);
  if (sw) return sw;
  sw = send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x81});
  if (!isOk(sw)) return sw;
  // No padding indicator goes along, so the length is that of the cryptogram: 80 for 128 bytes.
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x84}, false, -1);
}

std::uint32_t DatevProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type == 0) return E4KeyProfile::readCertificate(buffer, 0);
  if (type != 4) return kUnknownCertificateType;
  // The decryption certificate, file C200, is in directory DF02 and not in the application where
  // the base class finds type 0.
  return readAfter(inOrder([&] { return selection(); },
                           [&] { return send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC2, 0x00}); }),
                   buffer);
}

// ---- TC TrustCenter

TcTrustCenterProfile::TcTrustCenterProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  setInfo(0xF0, "TCTrustCenter", {2}, 1, 1, 0, 1);
}

std::uint32_t TcTrustCenterProfile::selection() {
  return inOrder([&] { return m_card->selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, 0xDF, 0x01}); });
}

// Needs selection() first, since the file is addressed by a short id in the current directory: P2
// 84 stands for file 16 and a record number in P1. The PIN is usable if the last byte of record 1
// is 0; a failed or empty read counts as not usable.
bool TcTrustCenterProfile::isPinUsable() {
  const std::uint32_t sw = send({0x00, 0xB2, 0x01, 0x84, 0x04});
  ByteBuffer record;
  takeResponse(record);
  return isOk(sw) && !record.empty() && record.bytes().back() == 0;
}

std::uint32_t TcTrustCenterProfile::verifyPin(const char* pin, std::int32_t) {
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  // Skipped while activateCard runs, because the record says not usable until the activation is
  // finished.
  if (!m_activation && !isPinUsable()) return kPinNotUsableByProfile;
  if (!pin) return pinPadResult(pinPadVerify(0x01, 0x99));
  return pinResult(verifyCommand(0x99, pin, true));
}

std::uint32_t TcTrustCenterProfile::changePin(const char* oldPin, const char* newPin,
                                              std::int32_t pinType) {
  if (pinType != 2) return kUnknownPinType;
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  if (!m_activation && !isPinUsable()) return kPinNotUsableByProfile;
  if (!oldPin && !newPin) return pinPadResult(pinPadModify(0x01, 0x99));
  return pinResult(changeCommand(0x99, oldPin, newPin, true));
}

std::int32_t TcTrustCenterProfile::readFBZ(std::int32_t) {
  selection();
  // A card that has not been activated answers -2 here before its counter is looked at.
  if (!isPinUsable()) return -2;
  const std::uint32_t sw = send({0x80, 0xF2, 0x00, 0x99, 0x01});
  ByteBuffer response;
  takeResponse(response);
  return counterFromFirstByte(sw, response);
}

std::uint32_t TcTrustCenterProfile::signData(const char* pin, std::int32_t pinType,
                                             ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0x81, 0xB6, 0x06, 0x84, 0x01, 0x84, 0x80, 0x01, 0x12});
  if (!isOk(sw)) return sw;
  return signLastHash(buffer, {0x00, 0x2A, 0x90, 0x81, 0x14}, kHashRefused);
}

std::uint32_t TcTrustCenterProfile::decryptData(const char* pin, std::int32_t pinType,
                                                ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0x81, 0xB8, 0x06, 0x84, 0x01, 0x85, 0x80, 0x01, 0x02});
  if (!isOk(sw)) return sw;
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x86}, true, 0x00);
}

std::uint32_t TcTrustCenterProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  // Type 0 is file C000 and type 4 file C200.
  std::uint8_t fid;
  if (type == 0) fid = 0xC0;
  else if (type == 4) fid = 0xC2;
  else return kUnknownCertificateType;
  return readAfter(inOrder([&] { return selection(); },
                           [&] { return send({0x00, 0xA4, 0x00, 0x0C, 0x02, fid, 0x00}); }),
                   buffer);
}

std::uint32_t TcTrustCenterProfile::activateCard(const char* transportPin, const char* newPin,
                                                 std::int32_t pinType) {
  if (!transportPin || !newPin) return kPinLength;
  if (pinType != 0) return kUnknownPinType;
  // The transport PIN may be one digit shorter than a real PIN; both are padded to 8 bytes when
  // sent.
  if (!lengthIn(newPin, 6, 8) || !lengthIn(transportPin, 5, 8)) return kPinLength;
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  // A usable PIN means the card is already activated, so it is refused before anything is changed.
  if (isPinUsable()) return kActivationRefused;
  m_activation = true;
  // changePin accepts type 2 alone, so that is passed and not pinType, which is 0 here. The flag
  // is cleared before the result is looked at, so later calls check usability again after a
  // failure too.
  const std::uint32_t changed = changePin(transportPin, newPin, 2);
  m_activation = false;
  if (changed) return changed;
  // Sent only after the PIN change has worked, in the directory changePin has selected. If it
  // fails its status is returned, although the new PIN is already in force.
  const std::uint32_t sw =
      send({0x80, 0x30, 0x80, 0x00, 0x06, 0xC1, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00});
  return isOk(sw) ? 0 : sw;
}

// ---- SignTrust (TCOS, issuer key 0x00)

SignTrustProfile::SignTrustProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  setInfo(0x00, "SignTrust", {0, 1}, 1, 1, 1, 2);
  m_massSign = std::make_unique<MassEngine>(MassEngine::Kind::Sign);
}

// Both PINs of this card have the reference 81, so the directory alone decides which is meant: the
// application for type 0, 8000 and then 8200 below the root for type 1. Any other type ends as an
// error before the card is asked.
std::uint32_t SignTrustProfile::selection(std::int32_t pinType) {
  if (pinType == 0) return m_card->selectApplication();
  if (pinType != 1) return kNullArgument;
  return inOrder([&] { return m_card->selectMF(); },
                 [&] { return send({0x00, 0xA4, 0x01, 0x00, 0x02, 0x80, 0x00, 0x00}); },
                 [&] { return send({0x00, 0xA4, 0x01, 0x00, 0x02, 0x82, 0x00, 0x00}); });
}

std::uint32_t SignTrustProfile::verifyPin(const char* pin, std::int32_t pinType) {
  const std::uint32_t selected = selection(pinType);
  if (!isOk(selected)) return selected;
  if (!pin) {
    const std::uint32_t sw = pinPadVerify(0x01, 0x81);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  // There is no length check here beyond the limit of 255 bytes in verifyCommand; the card decides
  // on the PIN.
  return pinResult(verifyCommand(0x81, pin, false));
}

std::uint32_t SignTrustProfile::changePin(const char* oldPin, const char* newPin,
                                          std::int32_t pinType) {
  const std::uint32_t selected = selection(pinType);
  if (!isOk(selected)) return selected;
  if (!oldPin && !newPin) {
    const std::uint32_t sw = pinPadModify(0x01, 0x81);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  return pinResult(changeCommand(0x81, oldPin, newPin, false));
}

std::int32_t SignTrustProfile::readFBZ(std::int32_t pinType) {
  // Tested ahead of selection(), so a wrong type gives a result code and a card error gives -3.
  if (pinType != 0 && pinType != 1) return static_cast<std::int32_t>(kNullObject);
  const std::uint32_t selected = selection(pinType);
  if (!isOk(selected)) return -3;
  // This card's 6985 is not read as an unusable PIN: with false it ends as -3 and not as -2.
  return retryFromVerify(send({0x00, 0x20, 0x00, 0x81}), false);
}

std::uint32_t SignTrustProfile::signData(const char* pin, std::int32_t pinType,
                                         ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  // The signature is made in the directory of the verified PIN, so pinType also settles which key
  // signs.
  return signWholeInput(buffer);
}

std::uint32_t SignTrustProfile::decryptData(const char* pin, std::int32_t pinType,
                                            ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, pinType);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x80});
  if (!isOk(sw)) return sw;
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x84}, false, -1);
}

std::uint32_t SignTrustProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  if (type == 0) return readAfter(m_card->selectCertificate1(), buffer);
  if (type != 4) return kUnknownCertificateType;
  // The decryption certificate is file 8220 in the directory 8000/8200, the same path selection()
  // takes for PIN type 1.
  return readAfter(
      inOrder([&] { return m_card->selectMF(); },
              [&] { return send({0x00, 0xA4, 0x01, 0x00, 0x02, 0x80, 0x00, 0x00}); },
              [&] { return send({0x00, 0xA4, 0x01, 0x00, 0x02, 0x82, 0x00, 0x00}); },
              [&] { return send({0x00, 0xA4, 0x02, 0x00, 0x02, 0x82, 0x20, 0x00}); }),
      buffer);
}

// ---- Telesec NetKey 2000

NetKey2000Profile::NetKey2000Profile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  setInfo(0x60, "Telesec NetKey 2000", {2}, 3, 3, 0, 0);
  // This kind of engine runs selectApplicationForMass before it starts, which the plain Sign kind
  // does not need.
  m_massSign = std::make_unique<MassEngine>(MassEngine::Kind::SignWithSelect);
}

// Selects the application by its seven-byte name and not by a file id. The certificate files and
// key 81 are found relative to it.
std::uint32_t NetKey2000Profile::selection() {
  return inOrder([&] { return m_card->selectMF(); },
                 [&] {
                   return send({0x00, 0xA4, 0x04, 0x0C, 0x07, 0xD2, 0x76, 0x00, 0x00, 0x03, 0x01,
                                0x02});
                 });
}

std::uint32_t NetKey2000Profile::verifyPin(const char* pin, std::int32_t) {
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  // The state query costs no attempt. 6985 means that the PIN has not been activated, and
  // activateCard tests for the same answer.
  if (send({0x00, 0x20, 0x00, 0x00}) == 0x6985) return kPinNotUsable;
  if (!pin) {
    const std::uint32_t sw = pinPadVerify(0x01, 0x00);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  if (!lengthIn(pin, 6, 8)) return kPinLength;
  return pinResult(verifyCommand(0x00, pin, false));
}

std::uint32_t NetKey2000Profile::changePin(const char* oldPin, const char* newPin, std::int32_t) {
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  if (send({0x00, 0x20, 0x00, 0x00}) == 0x6985) return kPinNotUsable;
  if (!oldPin && !newPin) {
    const std::uint32_t sw = pinPadModify(0x01, 0x00);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  // The old PIN goes first and neither is padded. Their lengths are not checked against 6 to 8 as
  // in verifyPin.
  return pinResult(changeCommand(0x00, oldPin, newPin, false));
}

std::int32_t NetKey2000Profile::readFBZ(std::int32_t) {
  // The application is selected first so that the query runs in the same directory as verifyPin.
  selection();
  return retryFromVerify(send({0x00, 0x20, 0x00, 0x00}), true);
}

std::uint32_t NetKey2000Profile::signData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  const std::uint32_t verified = verifyPin(pin, 2);
  if (verified) return verified;
  return signWholeInput(buffer);
}

std::uint32_t NetKey2000Profile::decryptData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  const std::uint32_t verified = verifyPin(pin, 2);
  if (verified) return verified;
  const std::uint32_t sw =
      send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x81});
  if (!isOk(sw)) return sw;
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x84}, false, -1);
}

std::uint32_t NetKey2000Profile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  // The certificate type is the index: 0 to 2 and 4 to 6 are the three plus three certificates
  // given in the constructor. Index 3 is a gap, which the test below keeps from being used as file
  // 0000.
  static const std::uint16_t kFiles[7] = {0xC000, 0x4331, 0x4332, 0, 0xC200, 0x43B1, 0x43B2};
  // An unknown type gets no code of its own here; the root directory is selected and the outcome
  // of that read is returned.
  if (type < 0 || type > 6 || type == 3) return readAfter(m_card->selectMF(), buffer);
  const std::uint16_t fid = kFiles[type];
  return readAfter(inOrder([&] { return selection(); },
                           [&] {
                             // The high byte goes first: 4331 is sent as 43 31.
                             return send({0x00, 0xA4, 0x02, 0x0C, 0x02,
                                          static_cast<std::uint8_t>(fid >> 8),
                                          static_cast<std::uint8_t>(fid)});
                           }),
                   buffer);
}

// The first argument is ignored, because the old PIN of a new card is taken to be six zero bytes.
std::uint32_t NetKey2000Profile::activateCard(const char*, const char* pin, std::int32_t pinType) {
  if (!pin) return kNullArgument;
  if (pinType != 2) return kUnknownPinType;
  if (!lengthIn(pin, 6, 8)) return kPinLength;
  const std::uint32_t selected = selection();
  if (!isOk(selected)) return selected;
  // Here 6985 is the answer that is wanted: the PIN is not yet in use. With any other answer the
  // card is refused and its PIN left alone.
  if (send({0x00, 0x20, 0x00, 0x00}) != 0x6985) return kPinRefused;
  ApduCommand change(ApduCommand::kCard, {0x00, 0x24, 0x00, 0x00});
  // The length covers the six zero bytes and the new PIN: 6 digits give 0C, 8 digits 0E.
  change.append(static_cast<std::uint8_t>(pinLength(pin) + 6));
  for (int i = 0; i < 6; ++i) change.append(0x00);
  change.append(reinterpret_cast<const std::uint8_t*>(pin), pinLength(pin));
  const std::uint32_t sw = send(change);
  return isOk(sw) ? 0 : sw;
}

// ---- Telesec E4 NetKey

D4UreZedProfile::D4UreZedProfile(Terminal* terminal, CardObject* card)
    : CardProfile(terminal, card) {
  // Must run before setInfo, as the version settles the model name and the certificate counts.
  detectVersion();
  if (m_version == 2) setInfo(0x30, "Telesec E4 NetKey V.2", {0, 1}, 1, 2, 0, 0);
  else setInfo(0x30, "Telesec E4 NetKey V.1", {0, 1}, 3, 3, 0, 0);
  m_massSign = std::make_unique<MassEngine>(MassEngine::Kind::Sign);
}

// Reads the card's directory file 2F00 and looks for the labels of two applications.
void D4UreZedProfile::detectVersion() {
  if (!m_card) return;
  m_card->selectMF();
  m_card->send({0x00, 0xA4, 0x02, 0x0C, 0x02, 0x2F, 0x00});
  ByteBuffer records;
  m_card->readRecords(records, -1);
  bool sigg = false, nks = false;
  const auto& bytes = records.bytes();
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    // 50 is the tag of a label, but also the letter P, so a candidate can start in the middle of
    // other data. That does no harm to the result, because the text must match one of two labels
    // exactly.
    if (bytes[i] != 0x50) continue;
    std::size_t length = bytes[i + 1];
    // A length that runs past the data is cut to what is there, so the label never reads outside
    // the records.
    if (i + 2 + length > bytes.size()) length = bytes.size() - i - 2;
    const std::string label(reinterpret_cast<const char*>(bytes.data() + i + 2),
                            length > 31 ? 31 : length);
    if (label == "SIGG V2.1") sigg = true;
    if (label == "NKS V2.2") nks = true;
  }
  // Both labels are needed for version 2; a card with one of them counts as version 1.
  m_version = sigg && nks ? 2 : 1;
}

std::uint32_t D4UreZedProfile::verifyPin(const char* pin, std::int32_t pinType) {
  // For PIN type 1 nothing is selected, and decryptData relies on it: the directory it chose must
  // stay current during the PIN check.
  if (pinType == 0) {
    const std::uint32_t selected = inOrder([&] { return m_card->selectMF(); },
                                           [&] { return m_card->selectApplication(); });
    if (!isOk(selected)) return selected;
  }
  const std::uint8_t p2 = pinType == 0 ? 0x81 : 0x00;
  // Asks for the PIN's state without using an attempt, before the reader or the card gets a PIN.
  if (send({0x00, 0x20, 0x00, p2}) == 0x6985) return kPinNotUsable;
  if (!pin) {
    if (pinType != 0 && pinType != 1) return kUnknownPinType;
    const std::uint32_t sw = pinPadVerify(0x01, p2);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  if (!lengthIn(pin, 6, 8)) return kPinLength;
  return pinResult(verifyCommand(p2, pin, false));
}

std::uint32_t D4UreZedProfile::changePin(const char* oldPin, const char* newPin,
                                         std::int32_t pinType) {
  // PIN type 1 is changed from the root directory, while type 0, with its reference 81, needs the
  // application.
  const std::uint32_t selected =
      pinType == 0 ? inOrder([&] { return m_card->selectMF(); },
                             [&] { return m_card->selectApplication(); })
                   : m_card->selectMF();
  if (!isOk(selected)) return selected;
  const std::uint8_t p2 = pinType == 0 ? 0x81 : 0x00;
  if (send({0x00, 0x20, 0x00, p2}) == 0x6985) return kPinNotUsable;
  if (!oldPin && !newPin) {
    if (pinType != 0 && pinType != 1) return kUnknownPinType;
    const std::uint32_t sw = pinPadModify(0x01, p2);
    return sw == kNoPinPad ? sw : pinResult(sw);
  }
  return pinResult(changeCommand(p2, oldPin, newPin, false));
}

std::int32_t D4UreZedProfile::readFBZ(std::int32_t pinType) {
  m_card->selectMF();
  std::uint32_t sw;
  if (pinType == 0) {
    m_card->selectApplication();
    sw = send({0x00, 0x20, 0x00, 0x81});
  } else {
    // Reference 00 is asked right after selectMF, whereas 81 above is valid only inside the
    // application. 63C2 to either gives 2.
    sw = send({0x00, 0x20, 0x00, 0x00});
  }
  return retryFromVerify(sw, true);
}

std::uint32_t D4UreZedProfile::signData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  // Whatever type the caller passes, PIN type 0 is verified; this also leaves the signature
  // application selected for the key.
  const std::uint32_t verified = verifyPin(pin, 0);
  if (verified) return verified;
  return signWholeInput(buffer);
}

std::uint32_t D4UreZedProfile::decryptData(const char* pin, std::int32_t, ByteBuffer& buffer) {
  // Three steps depend on each other: the application is selected by name, PIN type 1 is verified
  // without leaving it, and key 81 is then looked up there.
  std::uint32_t sw = inOrder(
      [&] { return m_card->selectMF(); },
      [&] {
        return send({0x00, 0xA4, 0x04, 0x0C, 0x07, 0xD2, 0x76, 0x00, 0x00, 0x03, 0x01, 0x02});
      });
  if (!isOk(sw)) return sw;
  sw = verifyPin(pin, 1);
  if (sw) return sw;
  sw = send({0x00, 0x22, 0xC1, 0xB8, 0x06, 0x80, 0x01, 0x10, 0x84, 0x01, 0x81});
  if (!isOk(sw)) return sw;
  return decipher(buffer, {0x00, 0x2A, 0x80, 0x84}, false, -1);
}

std::uint32_t D4UreZedProfile::readCertificate(ByteBuffer& buffer, std::int32_t type) {
  // Version 2 has one signature and two decryption certificates, types 0, 4 and 5, as set in the
  // constructor; the other three types exist on version 1 alone.
  if (m_version == 2 && (type == 1 || type == 2 || type == 6)) return kUnknownCertificateType;
  const auto netKey = [&] {
    return send({0x00, 0xA4, 0x04, 0x0C, 0x07, 0xD2, 0x76, 0x00, 0x00, 0x03, 0x01, 0x02});
  };
  // The file is looked up in the current directory, so app or netKey has to run first.
  const auto ef = [&](std::uint16_t fid) {
    return send({0x00, 0xA4, 0x02, 0x0C, 0x02, static_cast<std::uint8_t>(fid >> 8),
                 static_cast<std::uint8_t>(fid)});
  };
  const auto mf = [&] { return m_card->selectMF(); };
  const auto app = [&] { return m_card->selectApplication(); };
  std::uint32_t selected;
  // Types 0 to 2 are in the signature application and 4 to 6 in the one selected by name. Each
  // case starts at the root, so the result does not depend on what was selected before.
  switch (type) {
    case 0:
      selected = inOrder(mf, app, [&] { return m_card->selectCertificate1(); });
      break;
    case 1:
      selected = inOrder(mf, app, [&] { return ef(0x4331); });
      break;
    case 2:
      selected = inOrder(mf, app, [&] { return ef(0x4332); });
      break;
    case 4:
      selected = inOrder(mf, netKey, [&] { return m_card->selectCertificate2(); });
      break;
    case 5:
      selected = inOrder(mf, netKey, [&] { return ef(0x43B1); });
      break;
    case 6:
      selected = inOrder(mf, netKey, [&] { return ef(0x43B2); });
      break;
    default:
      selected = inOrder(mf, [&] { return m_card->selectCertificate1(); });
  }
  // The selection has already been sent to the card in the switch; an error from it is returned
  // without a read.
  return readAfter(selected, buffer);
}

std::uint32_t D4UreZedProfile::activateCard(const char*, const char* pin, std::int32_t pinType) {
  if (!pin) return kNullArgument;
  if (pinType == 2) return kUnknownPinType;
  if (!lengthIn(pin, 6, 8)) return kPinLength;
  std::uint8_t p2;
  if (pinType == 1) {
    // Reference 00 needs no application, so nothing is selected for PIN type 1.
    p2 = 0x00;
  } else if (pinType == 0) {
    const std::uint32_t selected = m_card->selectApplication();
    if (!isOk(selected)) return selected;
    p2 = 0x81;
  } else {
    return kUnknownPinType;
  }
  // Only a PIN that answers 6985, not yet in use, may be set this way; otherwise nothing is
  // changed.
  if (send({0x00, 0x20, 0x00, p2}) != 0x6985) return kPinRefused;
  ApduCommand change(ApduCommand::kCard, {0x00, 0x24, 0x00, p2});
  // As the old PIN six zero bytes are sent, not six digits 0, and then the new one: a PIN of 7
  // digits gives length 0D.
  change.append(static_cast<std::uint8_t>(pinLength(pin) + 6));
  for (int i = 0; i < 6; ++i) change.append(0x00);
  change.append(reinterpret_cast<const std::uint8_t*>(pin), pinLength(pin));
  const std::uint32_t sw = send(change);
  return isOk(sw) ? 0 : sw;
}

}  // namespace pelmo::card
