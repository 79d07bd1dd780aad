// CardEngine: an ISO/IEC 7816-4 card made from a CardProfile, with an APDU log.
//
// Commands: SELECT (P1 00 by id, 01 child DF, 02 EF, 03 parent, 04 by name, 08 path from the
// MF; P2 0C no answer, else an FCP), READ/UPDATE BINARY (6282 when the file ends before Le,
// 6B00 for an offset past the end; P1 bit 7 reads the current DF's EF of that short file id,
// 6A86 when it has none),
// READ/UPDATE RECORD (P2 04; a read needs the file's read PIN), GET DATA (any class byte; the
// profile's data objects by P1 P2, 6A88 for another tag, 6D00 on a card without any), VERIFY,
// CHANGE REFERENCE DATA (P1 00), RESET RETRY COUNTER
// (P1 00, 01), MSE SET (tags 80, 84, 83 80 NN 00 and 83 NN of the B6, B8 and A4 templates), MSE
// RESTORE (P1 x3: any number restores the environment the card starts with), PSO COMPUTE DIGITAL
// SIGNATURE (9E9A), PSO DECIPHER (8086 with a padding byte, 8084 without; 8480 the raw RSA
// operation of the deciphering key on a block the caller padded) and INTERNAL
// AUTHENTICATE, all RSA PKCS#1 v1.5 with the profile's keys. A key is usable only while its PIN
// is verified; power-off and reset forget every verification. Thread-safe.
//
// A STARCOS profile (CardProfile::starcos) adds: extended lengths (Lc 00 xx xx, Le xx xx);
// command chaining (CLA bit 10: the parts are joined and the last one runs); PINs given as a
// format-2 block or padded with 00/FF up to a field (CHANGE and RESET RETRY COUNTER split the
// data in halves when the first half is the current PIN); RESET RETRY COUNTER answers 6985
// for a PIN that is not blocked; PIN status by 80 F2 (one byte: tries << 4 | left); unblock by
// 80 F4 after the PUK's VERIFY; the serial by 80 F6; MSE SET with algorithm references (89:
// 13 23 PKCS#1 v1.5, 13 33 PSS, 14 a hash of PSO HASH, each optionally followed by the hash
// 10 SHA-1, 20 RIPEMD-160, 30 SHA-256, 40 SHA-384, 50 SHA-512, 60 SHA-224; 80 xy: hash x 1 to 6
// in the order SHA-1, RIPEMD-160, SHA-224, SHA-256, SHA-384, SHA-512, scheme y 2 PKCS#1 v1.5,
// 5 PSS) and key references 84 xx, 84 80 xx 00 or 83 xx; MSE RESTORE as above; PSO HASH (90 A0 with tag 90, 90 81 with the
// bare hash); PSO COMPUTE DIGITAL SIGNATURE over its data or, without data, over the hash of
// PSO HASH (PSS with a salt as long as the hash); PSO DECIPHER with padding indicator 81
// (PKCS#1 v1.5) or 00 (a PKCS#1 type-1 block is signed raw, anything else is deciphered and
// its type-2 padding removed). Without an MSE SET the default key serves.
//
// A profile with fileAdministration adds CardOS's file commands: the life-cycle phase of the
// card application (10 operational, 20 administration; GET DATA 01 83 answers it, PHASE
// CONTROL 80 10 00 00 toggles it), CREATE FILE 00 E0 00 00 with an FCP 62 (80 size, 82 01 01,
// 83 id, 86 security attributes; a transparent file of zeros in the current DF, which becomes
// the current file) and DELETE FILE 00 E4 00 00 02 id, both only in administration (6985
// otherwise); PUT DATA 00 DA 01 6F with 86 09 sets the current file's security attributes.
// Their first byte is the read condition, the second the update condition: 00 always, FF never,
// another value the profile's privateFilePin (69 82 until it is verified).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "testing/cardsim/card_profile.h"

namespace qem::cardsim {

// One line of the log: a command (with the command and response bytes) or a power event.
struct ApduRecord {
  std::string command;   // "Select", "ReadBinary", ..., "PowerOn", "PowerOff", "Reset", "Unknown"
  std::string apdu;      // empty for power events
  std::string response;  // data and SW1 SW2
  unsigned offset = 0;   // READ/UPDATE BINARY: P1P2; READ/UPDATE RECORD: the record number
  unsigned length = 0;   // READ BINARY: bytes answered; UPDATE BINARY: bytes written
  unsigned sw = 0;       // SW1 * 256 + SW2
};

class CardEngine {
 public:
  explicit CardEngine(CardProfile profile);

  std::string Atr() const;
  void PowerOn();
  void PowerOff();
  void Reset();
  // One command APDU; the answer always ends with SW1 SW2.
  std::string Transmit(const std::string& apdu);

  std::vector<ApduRecord> Log() const;
  void ClearLog();
  // Called (outside the engine's lock) after every logged record, e.g. to write a log file.
  void SetListener(std::function<void(const ApduRecord&)> listener);

  // A hook that answers commands the engine does not know (other card operating systems'
  // forms); it runs first, inside the engine's lock, and answers by returning true with the
  // answer (data and SW1 SW2). The record names such a command "Hooked".
  using CommandHook = std::function<bool(CardEngine& engine, const std::string& apdu,
                                         std::string& answer)>;
  void SetCommandHook(CommandHook hook);
  // For hooks only (the lock is held): the profile key's RSA operation without padding on a
  // block of the key's size, with the key's PIN checked as for the engine's own commands;
  // result and SW1 SW2.
  std::string RawKeyOperation(std::uint8_t reference, const std::string& block);
  // For hooks only (the lock is held): the key the last MSE SET B6 named, or the profile's
  // implicit signature key; 0 for none.
  std::uint8_t CurrentSignatureKey() const noexcept { return m_signatureKey; }

  // The file's current contents (tests compare what UPDATE BINARY wrote); empty when absent.
  std::string FileData(const std::vector<std::uint16_t>& pathFromMf) const;
  // The life-cycle phase of the file administration (0x10 operational, 0x20 administration).
  std::uint8_t Phase() const;
  // Retries left of a PIN, -1 when the profile has none with that reference.
  int Retries(std::uint8_t reference) const;

 private:
  struct Apdu;
  std::string Dispatch(const Apdu& apdu, ApduRecord& record);
  std::string Select(const Apdu& apdu);
  std::string ReadBinary(const Apdu& apdu, ApduRecord& record);
  std::string UpdateBinary(const Apdu& apdu, ApduRecord& record);
  std::string ReadRecord(const Apdu& apdu, ApduRecord& record);
  std::string UpdateRecord(const Apdu& apdu, ApduRecord& record);
  std::string Verify(const Apdu& apdu);
  std::string ChangeReferenceData(const Apdu& apdu);
  std::string ResetRetryCounter(const Apdu& apdu);
  std::string ManageSecurityEnvironment(const Apdu& apdu);
  std::string RestoreSecurityEnvironment();
  std::string SecurityOperation(const Apdu& apdu);
  std::string InternalAuthenticate(const Apdu& apdu);
  std::string CreateFile(const Apdu& apdu);
  std::string DeleteFile(const Apdu& apdu);
  std::string PutSecurityAttributes(const Apdu& apdu);
  // The file PIN an access condition of the security attributes gives: 0 always, FF never,
  // else kPrivateFilePinMark, which stands for the profile's privateFilePin (any reference, 00
  // included).
  static constexpr std::uint8_t kPrivateFilePinMark = 0xFE;
  std::uint8_t AccessPin(std::uint8_t condition) const;
  // Whether a file PIN (CardFile::readPin, updatePin or the mark) is satisfied now.
  bool Granted(std::uint8_t filePin) const;
  std::string UseKey(std::uint8_t reference, const std::string& input, bool decipher);
  void ForgetSecurity();
  std::string Starcos(const Apdu& apdu, ApduRecord& record, bool& handled);
  std::string StarcosSign(const std::string& data);
  std::string StarcosDecipher(const std::string& data, bool pkcs1);
  std::string StarcosPinStatus(const Apdu& apdu);
  std::string StarcosUnblock(const Apdu& apdu);
  std::string PinValue(const std::string& data) const;
  std::string KeyOperation(std::uint8_t reference, const std::string& input, int operation,
                           const char* digest);
  void Record(ApduRecord record);

  CardPin* FindPin(std::uint8_t reference);
  // The key of the reference in the current DF, else the one that lives anywhere; null for none.
  const CardKey* FindKey(std::uint8_t reference) const;
  // Checks a PIN value against the counter: "" on success, else the status bytes.
  std::string CheckPin(CardPin& pin, const std::string& value);

  mutable std::mutex m_lock;
  CardProfile m_profile;
  std::vector<CardFile*> m_dfPath;  // MF first
  CardFile* m_currentEf = nullptr;
  std::vector<std::uint8_t> m_verified;
  std::uint8_t m_signatureKey = 0, m_decipherKey = 0, m_authenticationKey = 0;
  std::string m_signatureAlgorithm, m_hashAlgorithm, m_hash;  // STARCOS MSE SET and PSO HASH
  std::string m_chain;                                         // data of chained commands
  unsigned m_chainIns = 0;  // INS, P1, P2 of the chain
  bool m_chaining = false;
  std::uint8_t m_phase = 0x10;  // life-cycle phase of the file administration
  std::vector<ApduRecord> m_log;
  std::function<void(const ApduRecord&)> m_listener;
  CommandHook m_hook;
};

// "Select 00A4040C06D27600006601 -> 9000" (bytes in upper-case hex), as the program logs it.
std::string DescribeRecord(const ApduRecord& record);
std::string ToHex(const std::string& bytes);
// Bytes from hex text; anything but hex digits is skipped ("00 A4 04 0C"). For users that
// cannot include testing/bytes.h (its platform types clash with pcsc-lite's).
std::string FromHex(std::string_view hex);

}  // namespace qem::cardsim
