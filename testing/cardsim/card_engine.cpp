// The card engine: APDU parsing, the file tree walk, PIN counters and RSA keys (OpenSSL).
#include "testing/cardsim/card_engine.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace qem::cardsim {
namespace {

std::string Sw(unsigned sw) { return {static_cast<char>(sw >> 8), static_cast<char>(sw & 0xFF)}; }

const std::string kOk = Sw(0x9000);

unsigned Byte(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::uint16_t Fid(const std::string& data, std::size_t at) {
  return static_cast<std::uint16_t>(Byte(data, at) << 8 | Byte(data, at + 1));
}

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// A file control parameter template: size, descriptor byte and file id.
std::string Fcp(const CardFile& file) {
  std::string body;
  if (file.kind == CardFile::Kind::Transparent) {
    const std::size_t n = file.data.size();
    body += std::string("\x80\x02", 2) + static_cast<char>(n >> 8) + static_cast<char>(n & 0xFF);
  }
  const char descriptor = file.kind == CardFile::Kind::Dedicated ? '\x38'
                          : file.kind == CardFile::Kind::Records ? '\x02'
                                                                 : '\x01';
  body += std::string("\x82\x01", 2) + descriptor;
  body += std::string("\x83\x02", 2) + static_cast<char>(file.fid >> 8) +
          static_cast<char>(file.fid & 0xFF);
  if (!file.aid.empty())
    body += std::string("\x84", 1) + static_cast<char>(file.aid.size()) + file.aid;
  return std::string("\x62", 1) + static_cast<char>(body.size()) + body;
}

CardFile* Child(CardFile& df, std::uint16_t fid, bool wantDf) {
  for (CardFile& child : df.children)
    if (child.fid == fid && (child.kind == CardFile::Kind::Dedicated) == wantDf) return &child;
  return nullptr;
}

CardFile* AnyChild(CardFile& df, std::uint16_t fid) {
  for (CardFile& child : df.children)
    if (child.fid == fid) return &child;
  return nullptr;
}

bool FindByName(CardFile& df, const std::string& aid, std::vector<CardFile*>& path) {
  path.push_back(&df);
  if (!df.aid.empty() && df.aid == aid) return true;
  for (CardFile& child : df.children)
    if (child.kind == CardFile::Kind::Dedicated && FindByName(child, aid, path)) return true;
  path.pop_back();
  return false;
}

ApduRecord Event(const char* command) {
  ApduRecord record;
  record.command = command;
  return record;
}

}  // namespace

struct CardEngine::Apdu {
  unsigned cla = 0, ins = 0, p1 = 0, p2 = 0;
  std::string data;
  bool hasLe = false;
  unsigned le = 0;  // 0 stands for 256
  unsigned Ne() const { return hasLe ? (le ? le : 256) : 0; }
};

CardEngine::CardEngine(CardProfile profile) : m_profile(std::move(profile)) {
  m_dfPath = {&m_profile.masterFile};
  m_signatureKey = m_profile.implicitSignatureKey;
}

std::string CardEngine::Atr() const {
  std::lock_guard lock(m_lock);
  return m_profile.atr;
}

void CardEngine::PowerOn() { Record(Event("PowerOn")); }

void CardEngine::PowerOff() {
  {
    std::lock_guard lock(m_lock);
    ForgetSecurity();
  }
  Record(Event("PowerOff"));
}

void CardEngine::Reset() {
  {
    std::lock_guard lock(m_lock);
    ForgetSecurity();
  }
  Record(Event("Reset"));
}

void CardEngine::ForgetSecurity() {
  m_verified.clear();
  m_dfPath = {&m_profile.masterFile};
  m_currentEf = nullptr;
  m_signatureKey = m_profile.implicitSignatureKey;
  m_decipherKey = m_authenticationKey = 0;
  m_signatureAlgorithm.clear(), m_hashAlgorithm.clear(), m_hash.clear(), m_chain.clear();
  m_chaining = false;
}

void CardEngine::Record(ApduRecord record) {
  std::function<void(const ApduRecord&)> listener;
  {
    std::lock_guard lock(m_lock);
    m_log.push_back(record);
    listener = m_listener;
  }
  if (listener) listener(record);
}

std::vector<ApduRecord> CardEngine::Log() const {
  std::lock_guard lock(m_lock);
  return m_log;
}

void CardEngine::ClearLog() {
  std::lock_guard lock(m_lock);
  m_log.clear();
}

void CardEngine::SetListener(std::function<void(const ApduRecord&)> listener) {
  std::lock_guard lock(m_lock);
  m_listener = std::move(listener);
}

std::string CardEngine::FileData(const std::vector<std::uint16_t>& pathFromMf) const {
  std::lock_guard lock(m_lock);
  const CardFile* file = &m_profile.masterFile;
  for (std::uint16_t fid : pathFromMf) {
    const CardFile* next = nullptr;
    for (const CardFile& child : file->children)
      if (child.fid == fid) next = &child;
    if (!next) return {};
    file = next;
  }
  return file->data;
}

int CardEngine::Retries(std::uint8_t reference) const {
  std::lock_guard lock(m_lock);
  for (const CardPin& pin : m_profile.pins)
    if (pin.reference == reference) return pin.retries;
  return -1;
}

std::string CardEngine::Transmit(const std::string& bytes) {
  ApduRecord record = Event("Unknown");
  record.apdu = bytes;
  std::string answer;
  {
    std::lock_guard lock(m_lock);
    Apdu apdu;
    bool wellFormed = bytes.size() >= 4;
    if (wellFormed) {
      apdu.cla = Byte(bytes, 0), apdu.ins = Byte(bytes, 1), apdu.p1 = Byte(bytes, 2),
      apdu.p2 = Byte(bytes, 3);
      if (m_profile.starcos && bytes.size() >= 7 && Byte(bytes, 4) == 0) {
        // Extended length: Le 00 xx xx, or Lc 00 xx xx, data and an optional Le xx xx.
        if (bytes.size() == 7) {
          apdu.hasLe = true, apdu.le = Fid(bytes, 5) ? Fid(bytes, 5) : 65536u;
        } else {
          const std::size_t lc = Fid(bytes, 5);
          if (lc == 0 || (bytes.size() != 7 + lc && bytes.size() != 9 + lc)) {
            wellFormed = false;
          } else {
            apdu.data = bytes.substr(7, lc);
            if (bytes.size() == 9 + lc)
              apdu.hasLe = true, apdu.le = Fid(bytes, 7 + lc) ? Fid(bytes, 7 + lc) : 65536u;
          }
        }
      } else if (bytes.size() == 5) {
        apdu.hasLe = true, apdu.le = Byte(bytes, 4);
      } else if (bytes.size() > 5) {
        const std::size_t lc = Byte(bytes, 4);
        if (lc == 0 || bytes.size() < 5 + lc || bytes.size() > 6 + lc) {
          wellFormed = false;
        } else {
          apdu.data = bytes.substr(5, lc);
          if (bytes.size() == 6 + lc) apdu.hasLe = true, apdu.le = Byte(bytes, 5 + lc);
        }
      }
    }
    if (m_hook && m_hook(*this, bytes, answer)) {
      record.command = "Hooked";
    } else {
      answer = wellFormed ? Dispatch(apdu, record) : Sw(0x6700);
    }
  }
  record.response = answer;
  record.sw = Byte(answer, answer.size() - 2) << 8 | Byte(answer, answer.size() - 1);
  Record(record);
  return answer;
}

std::string CardEngine::Dispatch(const Apdu& apdu, ApduRecord& record) {
  if (apdu.cla == 0xFF) return Sw(0x6E00);
  if (m_profile.starcos) {
    bool handled = false;
    std::string answer = Starcos(apdu, record, handled);
    if (handled) return answer;
  }
  switch (apdu.ins) {
    case 0xA4:
      record.command = "Select";
      return Select(apdu);
    case 0xB0:
      record.command = "ReadBinary";
      return ReadBinary(apdu, record);
    case 0xD6:
      record.command = "UpdateBinary";
      return UpdateBinary(apdu, record);
    case 0xB2:
      record.command = "ReadRecord";
      return ReadRecord(apdu, record);
    case 0xDC:
      record.command = "UpdateRecord";
      return UpdateRecord(apdu, record);
    case 0x20:
      record.command = "Verify";
      return Verify(apdu);
    case 0x24:
      record.command = "ChangeReferenceData";
      return ChangeReferenceData(apdu);
    case 0x2C:
      record.command = "ResetRetryCounter";
      return ResetRetryCounter(apdu);
    case 0x22:
      record.command = "ManageSecurityEnvironment";
      return ManageSecurityEnvironment(apdu);
    case 0x2A:
      record.command = "PerformSecurityOperation";
      return SecurityOperation(apdu);
    case 0x88:
      record.command = "InternalAuthenticate";
      return InternalAuthenticate(apdu);
    case 0xE0:
      if (!m_profile.fileAdministration) return Sw(0x6D00);
      record.command = "CreateFile";
      return CreateFile(apdu);
    case 0xE4:
      if (!m_profile.fileAdministration) return Sw(0x6D00);
      record.command = "DeleteFile";
      return DeleteFile(apdu);
    case 0xDA:
      if (!m_profile.fileAdministration) return Sw(0x6D00);
      record.command = "PutData";
      return PutSecurityAttributes(apdu);
    case 0x10:
      if (!m_profile.fileAdministration || apdu.cla != 0x80) return Sw(0x6D00);
      record.command = "PhaseControl";
      m_phase = m_phase == 0x20 ? 0x10 : 0x20;
      return kOk;
    case 0xCA:
      if (m_profile.fileAdministration && apdu.p1 == 0x01 && apdu.p2 == 0x83) {
        record.command = "GetData";
        return std::string(1, static_cast<char>(m_phase)) + kOk;
      }
      // Only a card with data objects knows the command.
      if (m_profile.dataObjects.empty()) return Sw(0x6D00);
      record.command = "GetData";
      for (const CardDataObject& object : m_profile.dataObjects)
        if (object.tag == (apdu.p1 << 8 | apdu.p2)) return object.value + kOk;
      return Sw(0x6A88);
    default:
      return Sw(0x6D00);
  }
}

std::string CardEngine::Select(const Apdu& apdu) {
  CardFile& currentDf = *m_dfPath.back();
  std::vector<CardFile*> newPath = m_dfPath;
  CardFile* target = nullptr;
  switch (apdu.p1) {
    case 0x00: {
      if (apdu.data.empty() || (apdu.data.size() == 2 && Fid(apdu.data, 0) == 0x3F00)) {
        newPath = {&m_profile.masterFile};
        target = &m_profile.masterFile;
        break;
      }
      if (apdu.data.size() != 2) return Sw(0x6700);
      const std::uint16_t fid = Fid(apdu.data, 0);
      target = AnyChild(currentDf, fid);
      if (!target && m_dfPath.size() > 1) {
        target = AnyChild(*m_dfPath[m_dfPath.size() - 2], fid);  // a sibling of the current DF
        if (target) newPath.pop_back();
      }
      if (target && target->kind == CardFile::Kind::Dedicated) newPath.push_back(target);
      break;
    }
    case 0x01:
      if (apdu.data.size() != 2) return Sw(0x6700);
      target = Child(currentDf, Fid(apdu.data, 0), true);
      if (target) newPath.push_back(target);
      break;
    case 0x02:
      if (apdu.data.size() != 2) return Sw(0x6700);
      target = Child(currentDf, Fid(apdu.data, 0), false);
      break;
    case 0x03:
      if (m_dfPath.size() < 2) return Sw(0x6A82);
      newPath.pop_back();
      target = newPath.back();
      break;
    case 0x04:
      newPath.clear();
      if (FindByName(m_profile.masterFile, apdu.data, newPath)) target = newPath.back();
      break;
    case 0x08: {
      if (apdu.data.empty() || apdu.data.size() % 2) return Sw(0x6700);
      newPath = {&m_profile.masterFile};
      target = &m_profile.masterFile;
      for (std::size_t at = 0; at < apdu.data.size() && target; at += 2) {
        if (target->kind != CardFile::Kind::Dedicated) {
          target = nullptr;
          break;
        }
        target = AnyChild(*target, Fid(apdu.data, at));
        if (target && target->kind == CardFile::Kind::Dedicated) newPath.push_back(target);
      }
      break;
    }
    default:
      return Sw(0x6A86);
  }
  if (!target) return Sw(0x6A82);
  // An application's own security environment: the keys an MSE SET named do not carry over.
  if (m_profile.applicationEnvironments && apdu.p1 == 0x04) {
    m_signatureKey = m_profile.implicitSignatureKey;
    m_decipherKey = m_authenticationKey = 0;
  }
  m_dfPath = newPath;
  m_currentEf = target->kind == CardFile::Kind::Dedicated ? nullptr : target;
  if ((apdu.p2 & 0x0C) == 0x0C) return kOk;
  return Fcp(*target) + kOk;
}

std::string CardEngine::ReadBinary(const Apdu& apdu, ApduRecord& record) {
  unsigned offset = apdu.p1 << 8 | apdu.p2;
  if (apdu.p1 & 0x80) {
    // A short file id of the current DF: that EF becomes the current one, P2 is the offset.
    CardFile* shortFile = nullptr;
    for (CardFile& child : m_dfPath.back()->children)
      if (child.shortId && child.shortId == (apdu.p1 & 0x1F)) shortFile = &child;
    if (!shortFile) return Sw(0x6A86);
    m_currentEf = shortFile;
    offset = apdu.p2;
  }
  record.offset = offset;
  if (!m_currentEf || m_currentEf->kind != CardFile::Kind::Transparent) return Sw(0x6986);
  if (!Granted(m_currentEf->readPin)) return Sw(0x6982);
  const std::string& data = m_currentEf->data;
  if (offset > data.size() || (offset == data.size() && !data.empty())) return Sw(0x6B00);
  const std::size_t wanted = apdu.hasLe ? apdu.Ne() : 256;
  const std::string chunk = data.substr(offset, wanted);
  record.length = static_cast<unsigned>(chunk.size());
  return chunk + (chunk.size() < wanted && !m_profile.endOfFileAnswers9000 ? Sw(0x6282) : kOk);
}

std::string CardEngine::UpdateBinary(const Apdu& apdu, ApduRecord& record) {
  if (apdu.p1 & 0x80) return Sw(0x6A86);
  const unsigned offset = apdu.p1 << 8 | apdu.p2;
  record.offset = offset;
  record.length = static_cast<unsigned>(apdu.data.size());
  if (!m_currentEf || m_currentEf->kind != CardFile::Kind::Transparent) return Sw(0x6986);
  if (!Granted(m_currentEf->updatePin)) return Sw(0x6982);
  if (offset + apdu.data.size() > m_currentEf->data.size()) return Sw(0x6A84);
  m_currentEf->data.replace(offset, apdu.data.size(), apdu.data);
  return kOk;
}

std::uint8_t CardEngine::Phase() const {
  std::lock_guard lock(m_lock);
  return m_phase;
}

std::uint8_t CardEngine::AccessPin(std::uint8_t condition) const {
  if (condition == 0x00) return 0;
  if (condition == 0xFF) return 0xFF;  // no PIN has this reference: never
  return kPrivateFilePinMark;
}

bool CardEngine::Granted(std::uint8_t filePin) const {
  if (filePin == 0) return true;
  const std::uint8_t reference = filePin == kPrivateFilePinMark ? m_profile.privateFilePin : filePin;
  return std::count(m_verified.begin(), m_verified.end(), reference) != 0;
}

std::string CardEngine::CreateFile(const Apdu& apdu) {
  if (m_phase != 0x20) return Sw(0x6985);
  const std::string& fcp = apdu.data;
  if (fcp.size() < 2 || Byte(fcp, 0) != 0x62 || Byte(fcp, 1) + 2u != fcp.size())
    return Sw(0x6A80);
  std::size_t size = 0;
  bool transparent = false, haveId = false;
  std::uint16_t fid = 0;
  std::string security;
  for (std::size_t at = 2; at + 2 <= fcp.size();) {
    const unsigned tag = Byte(fcp, at), length = Byte(fcp, at + 1);
    if (at + 2 + length > fcp.size()) return Sw(0x6A80);
    const std::string value = fcp.substr(at + 2, length);
    if (tag == 0x80 && length == 2) size = Fid(value, 0);
    if (tag == 0x82) transparent = length >= 1 && Byte(value, 0) == 0x01;
    if (tag == 0x83 && length == 2) fid = Fid(value, 0), haveId = true;
    if (tag == 0x86) security = value;
    at += 2 + length;
  }
  if (!transparent || !haveId) return Sw(0x6A80);
  CardFile& df = *m_dfPath.back();
  if (AnyChild(df, fid)) return Sw(0x6A89);
  if (size > m_profile.fileSpace) return Sw(0x6A84);
  m_profile.fileSpace -= size;
  CardFile file = CardFile::Transparent(fid, std::string(size, '\0'));
  if (security.size() >= 2)
    file.readPin = AccessPin(Byte(security, 0)), file.updatePin = AccessPin(Byte(security, 1));
  df.children.push_back(std::move(file));
  m_currentEf = &df.children.back();  // the new file is selected
  return kOk;
}

std::string CardEngine::DeleteFile(const Apdu& apdu) {
  if (m_phase != 0x20) return Sw(0x6985);
  if (apdu.p1 != 0 || apdu.p2 != 0 || apdu.data.size() != 2) return Sw(0x6A86);
  std::vector<CardFile>& children = m_dfPath.back()->children;
  const std::uint16_t fid = Fid(apdu.data, 0);
  const auto file = std::find_if(children.begin(), children.end(), [&](const CardFile& child) {
    return child.fid == fid && child.kind != CardFile::Kind::Dedicated;
  });
  if (file == children.end()) return Sw(0x6A82);
  m_profile.fileSpace += file->data.size();
  children.erase(file);
  m_currentEf = nullptr;  // pointers into the DF's children moved
  return kOk;
}

std::string CardEngine::PutSecurityAttributes(const Apdu& apdu) {
  if (apdu.p1 != 0x01 || apdu.p2 != 0x6F) return Sw(0x6A88);
  if (apdu.data.size() < 4 || Byte(apdu.data, 0) != 0x86 ||
      Byte(apdu.data, 1) + 2u != apdu.data.size())
    return Sw(0x6A80);
  if (!m_currentEf) return Sw(0x6986);
  m_currentEf->readPin = AccessPin(Byte(apdu.data, 2));
  m_currentEf->updatePin = AccessPin(Byte(apdu.data, 3));
  return kOk;
}

std::string CardEngine::ReadRecord(const Apdu& apdu, ApduRecord& record) {
  record.offset = apdu.p1;
  if ((apdu.p2 & 0x07) != 0x04 || (apdu.p2 >> 3)) return Sw(0x6A86);
  if (!m_currentEf || m_currentEf->kind != CardFile::Kind::Records) return Sw(0x6981);
  if (!Granted(m_currentEf->readPin)) return Sw(0x6982);
  if (apdu.p1 == 0 || apdu.p1 > m_currentEf->records.size()) return Sw(0x6A83);
  const std::string& data = m_currentEf->records[apdu.p1 - 1];
  const std::size_t wanted = apdu.hasLe ? apdu.Ne() : 256;
  record.length = static_cast<unsigned>(std::min(wanted, data.size()));
  return data.substr(0, wanted) + kOk;
}

std::string CardEngine::UpdateRecord(const Apdu& apdu, ApduRecord& record) {
  record.offset = apdu.p1;
  record.length = static_cast<unsigned>(apdu.data.size());
  if ((apdu.p2 & 0x07) != 0x04 || (apdu.p2 >> 3)) return Sw(0x6A86);
  if (!m_currentEf || m_currentEf->kind != CardFile::Kind::Records) return Sw(0x6981);
  if (apdu.p1 == 0 || apdu.p1 > m_currentEf->records.size()) return Sw(0x6A83);
  m_currentEf->records[apdu.p1 - 1] = apdu.data;
  return kOk;
}

CardPin* CardEngine::FindPin(std::uint8_t reference) {
  // Two applications may each have a PIN of one reference: the current DF's comes first.
  const std::uint16_t df = m_dfPath.back()->fid;
  CardPin* anywhere = nullptr;
  for (CardPin& pin : m_profile.pins) {
    if (pin.reference != reference) continue;
    if (pin.df && pin.df == df) return &pin;
    if (!pin.df && !anywhere) anywhere = &pin;
  }
  return anywhere;
}

std::string CardEngine::CheckPin(CardPin& pin, const std::string& value) {
  if (pin.retries <= 0) return Sw(0x6983);
  if (value == pin.value) {
    pin.retries = pin.maxRetries;
    return {};
  }
  --pin.retries;
  std::erase(m_verified, pin.reference);
  return pin.retries ? Sw(0x63C0 | static_cast<unsigned>(pin.retries)) : Sw(0x6983);
}

std::string CardEngine::Verify(const Apdu& apdu) {
  if (apdu.p1 != 0x00) return Sw(0x6A86);
  CardPin* pin = FindPin(static_cast<std::uint8_t>(apdu.p2));
  if (!pin) return Sw(0x6A88);
  if (apdu.data.empty()) {
    if (pin->retries <= 0) return Sw(0x6983);
    if (std::count(m_verified.begin(), m_verified.end(), pin->reference)) return kOk;
    return Sw(0x63C0 | static_cast<unsigned>(pin->retries));
  }
  const std::string failed = CheckPin(*pin, apdu.data);
  if (!failed.empty()) return failed;
  if (!std::count(m_verified.begin(), m_verified.end(), pin->reference))
    m_verified.push_back(pin->reference);
  return kOk;
}

std::string CardEngine::ChangeReferenceData(const Apdu& apdu) {
  if (apdu.p1 != 0x00) return Sw(0x6A86);
  CardPin* pin = FindPin(static_cast<std::uint8_t>(apdu.p2));
  if (!pin) return Sw(0x6A88);
  if (apdu.data.size() <= pin->value.size()) return Sw(0x6700);
  const std::string failed = CheckPin(*pin, apdu.data.substr(0, pin->value.size()));
  if (!failed.empty()) return failed;
  pin->value = apdu.data.substr(pin->value.size());
  return kOk;
}

std::string CardEngine::ResetRetryCounter(const Apdu& apdu) {
  CardPin* pin = FindPin(static_cast<std::uint8_t>(apdu.p2));
  if (!pin) return Sw(0x6A88);
  CardPin* puk = pin->unblockReference ? FindPin(pin->unblockReference) : nullptr;
  if (!puk) return Sw(0x6985);
  if (apdu.p1 != 0x00 && apdu.p1 != 0x01) return Sw(0x6A86);
  if (apdu.data.size() < puk->value.size() ||
      (apdu.p1 == 0x01 && apdu.data.size() != puk->value.size()))
    return Sw(0x6700);
  const std::string failed = CheckPin(*puk, apdu.data.substr(0, puk->value.size()));
  if (!failed.empty()) return failed;
  if (apdu.p1 == 0x00) {
    if (apdu.data.size() == puk->value.size()) return Sw(0x6700);
    pin->value = apdu.data.substr(puk->value.size());
  }
  pin->retries = pin->maxRetries;
  return kOk;
}

std::string CardEngine::ManageSecurityEnvironment(const Apdu& apdu) {
  if ((apdu.p1 & 0x0F) == 0x03) return RestoreSecurityEnvironment();
  if ((apdu.p1 & 0x0F) != 0x01) return Sw(0x6A86);
  std::uint8_t key = 0;
  for (std::size_t at = 0; at + 2 <= apdu.data.size();) {
    const unsigned tag = Byte(apdu.data, at), length = Byte(apdu.data, at + 1);
    if (at + 2 + length > apdu.data.size()) return Sw(0x6A80);
    if (tag == 0x84 && length == 1) key = static_cast<std::uint8_t>(Byte(apdu.data, at + 2));
    // The key named as 83 03 80 NN 00, or as 83 01 NN (CardOS).
    if (tag == 0x83 && length == 3 && Byte(apdu.data, at + 2) == 0x80)
      key = static_cast<std::uint8_t>(Byte(apdu.data, at + 3));
    if (tag == 0x83 && length == 1) key = static_cast<std::uint8_t>(Byte(apdu.data, at + 2));
    at += 2 + length;
  }
  if (key && std::none_of(m_profile.keys.begin(), m_profile.keys.end(),
                          [&](const CardKey& k) { return k.reference == key; }))
    return Sw(0x6A88);
  switch (apdu.p2) {
    case 0xB6:
      m_signatureKey = key;
      break;
    case 0xB8:
      m_decipherKey = key;
      break;
    case 0xA4:
      m_authenticationKey = key;
      break;
    default:
      return Sw(0x6A86);
  }
  return kOk;
}

std::string CardEngine::RestoreSecurityEnvironment() {
  // The simulator stores no environments: every number restores the one the card starts with.
  m_signatureKey = m_profile.implicitSignatureKey;
  m_decipherKey = m_authenticationKey = 0;
  m_signatureAlgorithm.clear();
  m_hashAlgorithm.clear();
  return kOk;
}

std::string CardEngine::SecurityOperation(const Apdu& apdu) {
  if (apdu.p1 == 0x9E && apdu.p2 == 0x9A) return UseKey(m_signatureKey, apdu.data, false);
  if (apdu.p1 == 0x80 && apdu.p2 == 0x86) {
    if (apdu.data.empty() || apdu.data[0] != '\0') return Sw(0x6A80);
    return UseKey(m_decipherKey, apdu.data.substr(1), true);
  }
  if (apdu.p1 == 0x80 && apdu.p2 == 0x84) return UseKey(m_decipherKey, apdu.data, true);
  // TCOS: the RSA operation of the deciphering key on a block padded by the caller.
  if (apdu.p1 == 0x84 && apdu.p2 == 0x80) return RawKeyOperation(m_decipherKey, apdu.data);
  return Sw(0x6A86);
}

std::string CardEngine::InternalAuthenticate(const Apdu& apdu) {
  const std::uint8_t key =
      m_authenticationKey ? m_authenticationKey : static_cast<std::uint8_t>(apdu.p2);
  return UseKey(key, apdu.data, false);
}

const CardKey* CardEngine::FindKey(std::uint8_t reference) const {
  // A key of the current DF first: two DFs may hold keys of one reference.
  const std::uint16_t df = m_dfPath.back()->fid;
  const CardKey* anywhere = nullptr;
  for (const CardKey& key : m_profile.keys) {
    if (key.reference != reference) continue;
    if (key.df && key.df == df) return &key;
    if (key.df == 0 && !anywhere) anywhere = &key;
  }
  return anywhere;
}

std::string CardEngine::UseKey(std::uint8_t reference, const std::string& input, bool decipher) {
  const CardKey* key = FindKey(reference);
  if (!reference || !key) return Sw(0x6985);
  if (key->pin && !std::count(m_verified.begin(), m_verified.end(), key->pin)) return Sw(0x6982);
  if (input.empty()) return Sw(0x6700);

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(key->privateKeyFile.c_str(), "rb"),
                                             std::fclose);
  if (!file) return Sw(0x6F00);
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!pkey) return Sw(0x6F00);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  const bool ready =
      ctx && (decipher ? EVP_PKEY_decrypt_init(ctx.get()) : EVP_PKEY_sign_init(ctx.get())) > 0 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0;
  if (!ready) return Sw(0x6F00);
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t outLength = 0;
  auto run = [&](unsigned char* out) {
    return decipher ? EVP_PKEY_decrypt(ctx.get(), out, &outLength, in, input.size())
                    : EVP_PKEY_sign(ctx.get(), out, &outLength, in, input.size());
  };
  if (run(nullptr) <= 0) return Sw(0x6A80);
  std::string out(outLength, '\0');
  if (run(reinterpret_cast<unsigned char*>(out.data())) <= 0) return Sw(0x6A80);
  out.resize(outLength);
  return out + kOk;
}

// ---- STARCOS behaviour

namespace {

enum KeyUse { kPadded, kDigestSigned, kPss, kRaw, kDecrypt };

// The digest of a STARCOS hash code (89 ... hh) or of the 80 xy form's x.
const char* DigestOfCode(unsigned code) {
  switch (code) {
    case 0x10: return "SHA1";
    case 0x20: return "RIPEMD160";
    case 0x30: return "SHA256";
    case 0x40: return "SHA384";
    case 0x50: return "SHA512";
    case 0x60: return "SHA224";
    default: return nullptr;
  }
}

const char* DigestOfLength(std::size_t n) {
  switch (n) {
    case 20: return "SHA1";
    case 28: return "SHA224";
    case 32: return "SHA256";
    case 48: return "SHA384";
    case 64: return "SHA512";
    default: return nullptr;
  }
}

// A signature algorithm reference: the scheme (kPadded for PKCS#1 v1.5, kPss, -1 for ISO 9796-2,
// which the simulator does not compute) and the digest when the reference names one.
struct Scheme {
  int use = kPadded;
  const char* digest = nullptr;
};

Scheme SchemeOf(const std::string& reference) {
  Scheme scheme;
  if (reference.size() >= 2 && Byte(reference, 0) == 0x80) {
    static const unsigned kCodes[] = {0, 0x10, 0x20, 0x60, 0x30, 0x40, 0x50};
    const unsigned x = Byte(reference, 1) >> 4, y = Byte(reference, 1) & 15;
    scheme.digest = x < std::size(kCodes) ? DigestOfCode(kCodes[x]) : nullptr;
    // y 2 PKCS#1 v1.5 (ACOS writes its SHA-1 form as 14), 5 PSS.
    scheme.use = y == 5 ? kPss : y == 2 || y == 4 ? kPadded : -1;
  } else if (reference.size() >= 3 && Byte(reference, 0) == 0x89 && Byte(reference, 1) == 0x13) {
    const unsigned kind = Byte(reference, 2);
    scheme.use = kind == 0x33 ? kPss : kind == 0x23 ? kPadded : -1;
    if (reference.size() >= 4) scheme.digest = DigestOfCode(Byte(reference, 3));
  }
  return scheme;
}

// 00 01 FF ... FF 00 and data: what a raw-RSA signature by PSO DECIPHER carries.
bool IsType1Block(const std::string& block) {
  if (block.size() < 11 || Byte(block, 0) != 0 || Byte(block, 1) != 1) return false;
  std::size_t at = 2;
  while (at < block.size() && Byte(block, at) == 0xFF) ++at;
  return at >= 10 && at < block.size() && Byte(block, at) == 0;
}

}  // namespace

std::string CardEngine::PinValue(const std::string& data) const {
  // A format-2 block: 2L, L digits as nibbles, the rest F.
  if (data.size() == 8 && Byte(data, 0) >> 4 == 2) {
    const unsigned length = Byte(data, 0) & 15;
    std::string digits;
    bool block = length >= 4 && length <= 12;
    for (unsigned i = 0; block && i < 14; ++i) {
      const unsigned nibble = (Byte(data, 1 + i / 2) >> (i % 2 ? 0 : 4)) & 15;
      if (i < length ? nibble > 9 : nibble != 15) block = false;
      if (i < length) digits.push_back(static_cast<char>('0' + nibble));
    }
    if (block) return digits;
  }
  // A PIN field: the characters, then 00 or FF bytes up to its length.
  std::string value = data;
  while (!value.empty() && (value.back() == '\0' || Byte(value, value.size() - 1) == 0xFF))
    value.pop_back();
  return value.empty() ? data : value;  // a field of pad bytes alone is no empty PIN
}

std::string CardEngine::Starcos(const Apdu& apdu, ApduRecord& record, bool& handled) {
  handled = true;
  if (apdu.cla & 0x10) {
    // A chained part: kept until the last part of the same instruction comes.
    const unsigned command = apdu.ins << 16 | apdu.p1 << 8 | apdu.p2;
    if (!m_chaining || m_chainIns != command) m_chain.clear();
    m_chaining = true, m_chainIns = command;
    m_chain += apdu.data;
    record.command = "Chained";
    return kOk;
  }
  if (m_chaining) {
    Apdu joined = apdu;
    const bool same = m_chainIns == (apdu.ins << 16 | apdu.p1 << 8 | apdu.p2);
    joined.data = same ? m_chain + apdu.data : apdu.data;
    m_chain.clear(), m_chaining = false;
    if (!same) return Sw(0x6883);  // the last command of the chain is missing
    return Dispatch(joined, record);
  }
  // Two PIN values (old and new, PUK and new): halves when the first half is the current PIN.
  auto pair = [&](const CardPin& first) {
    Apdu split = apdu;
    const std::size_t half = apdu.data.size() / 2;
    if (apdu.data.size() % 2 == 0 && PinValue(apdu.data.substr(0, half)) == first.value)
      split.data = first.value + PinValue(apdu.data.substr(half));
    return split;
  };
  if (apdu.cla == 0x80 && (apdu.ins == 0xF2 || apdu.ins == 0xF4 || apdu.ins == 0xF6)) {
    record.command = apdu.ins == 0xF2 ? "PinStatus" : apdu.ins == 0xF4 ? "Unblock" : "SerialNumber";
    if (apdu.ins == 0xF2) return StarcosPinStatus(apdu);
    if (apdu.ins == 0xF4) return StarcosUnblock(apdu);
    const CardFile* serial = Child(m_profile.masterFile, kSerialFile, false);
    if (!serial || serial->data.size() < 2) return Sw(0x6A82);
    return serial->data.substr(2) + kOk;  // the number without its 5A tag
  }
  switch (apdu.ins) {
    case 0x20: {
      record.command = "Verify";
      Apdu plain = apdu;
      if (!apdu.data.empty()) plain.data = PinValue(apdu.data);
      return Verify(plain);
    }
    case 0x24: {
      record.command = "ChangeReferenceData";
      const CardPin* pin = FindPin(static_cast<std::uint8_t>(apdu.p2));
      return ChangeReferenceData(pin ? pair(*pin) : apdu);
    }
    case 0x2C: {
      record.command = "ResetRetryCounter";
      CardPin* pin = FindPin(static_cast<std::uint8_t>(apdu.p2));
      if (!pin) return Sw(0x6A88);
      if (pin->retries > 0) return Sw(0x6985);  // not blocked
      const CardPin* puk = pin->unblockReference ? FindPin(pin->unblockReference) : nullptr;
      return ResetRetryCounter(puk ? pair(*puk) : apdu);
    }
    case 0x22: {
      record.command = "ManageSecurityEnvironment";
      if ((apdu.p1 & 0x0F) == 0x03) return RestoreSecurityEnvironment();
      if ((apdu.p1 & 0x0F) != 0x01) return Sw(0x6A86);
      std::uint8_t key = 0;
      std::string algorithm;
      for (std::size_t at = 0; at < apdu.data.size();) {
        if (at + 2 > apdu.data.size()) return Sw(0x6A80);
        const unsigned tag = Byte(apdu.data, at), length = Byte(apdu.data, at + 1);
        if (at + 2 + length > apdu.data.size()) return Sw(0x6A80);
        const std::string value = apdu.data.substr(at + 2, length);
        if (tag == 0x84 && length == 1) key = static_cast<std::uint8_t>(Byte(value, 0));
        if (tag == 0x84 && length == 3 && Byte(value, 0) == 0x80)
          key = static_cast<std::uint8_t>(Byte(value, 1));
        if (tag == 0x83 && length == 3 && Byte(value, 0) == 0x80)
          key = static_cast<std::uint8_t>(Byte(value, 1));
        if (tag == 0x83 && length == 1) key = static_cast<std::uint8_t>(Byte(value, 0));
        if (tag == 0x89 || tag == 0x80) algorithm = static_cast<char>(tag) + value;
        at += 2 + length;
      }
      if (key && std::none_of(m_profile.keys.begin(), m_profile.keys.end(),
                              [&](const CardKey& k) { return k.reference == key; }))
        return Sw(0x6A88);
      switch (apdu.p2) {
        case 0xB6:
          if (key) m_signatureKey = key;
          if (!algorithm.empty()) m_signatureAlgorithm = algorithm;
          return kOk;
        case 0xAA:
          m_hashAlgorithm = algorithm;
          return kOk;
        case 0xB8:
          if (key) m_decipherKey = key;
          return kOk;
        case 0xA4:
          if (key) m_authenticationKey = key;
          return kOk;
        default:
          return Sw(0x6A86);
      }
    }
    case 0x2A: {
      record.command = "PerformSecurityOperation";
      const unsigned p1p2 = apdu.p1 << 8 | apdu.p2;
      if (p1p2 == 0x9E9A) return StarcosSign(apdu.data);
      if (p1p2 == 0x90A0 || p1p2 == 0x9081) {
        std::string hash = apdu.data;
        if (p1p2 == 0x90A0) {
          if (hash.size() < 2 || Byte(hash, 0) != 0x90 || Byte(hash, 1) + 2u != hash.size())
            return Sw(0x6A80);
          hash = hash.substr(2);
        }
        const char* named = m_hashAlgorithm.size() >= 3 && Byte(m_hashAlgorithm, 1) == 0x14
                                ? DigestOfCode(Byte(m_hashAlgorithm, 2))
                                : nullptr;
        const char* byLength = DigestOfLength(hash.size());
        if (!byLength || (named && std::string_view(named) != std::string_view(byLength)))
          return Sw(0x6A80);
        m_hash = hash;
        return kOk;
      }
      if (p1p2 == 0x8086) {
        if (apdu.data.empty()) return Sw(0x6A80);
        const unsigned indicator = Byte(apdu.data, 0);
        if (indicator != 0x00 && indicator != 0x81) return Sw(0x6A80);
        return StarcosDecipher(apdu.data.substr(1), indicator == 0x81);
      }
      handled = false;
      return {};
    }
    case 0x88: {
      record.command = "InternalAuthenticate";
      return KeyOperation(m_authenticationKey ? m_authenticationKey : m_profile.defaultKey,
                          apdu.data, kPadded, nullptr);
    }
    default:
      handled = false;
      return {};
  }
}

std::string CardEngine::StarcosPinStatus(const Apdu& apdu) {
  const CardPin* pin = FindPin(static_cast<std::uint8_t>(apdu.p2));
  if (!pin) return Sw(0x6A88);
  if (pin->retries <= 0) return Sw(0x6983);
  return std::string(1, static_cast<char>(pin->maxRetries << 4 | pin->retries)) + kOk;
}

std::string CardEngine::StarcosUnblock(const Apdu& apdu) {
  // C2 0B, the PIN reference, 00 00 and the new PIN's 8-byte field, after the PUK's VERIFY.
  if (apdu.p1 != 0x01 || apdu.data.size() != 13 || Byte(apdu.data, 0) != 0xC2) return Sw(0x6A80);
  CardPin* pin = FindPin(static_cast<std::uint8_t>(Byte(apdu.data, 2)));
  if (!pin) return Sw(0x6A88);
  if (!pin->unblockReference ||
      !std::count(m_verified.begin(), m_verified.end(), pin->unblockReference))
    return Sw(0x6982);
  pin->value = PinValue(apdu.data.substr(5));
  pin->retries = pin->maxRetries;
  return kOk;
}

std::string CardEngine::StarcosSign(const std::string& data) {
  const std::uint8_t key = m_signatureKey ? m_signatureKey : m_profile.defaultKey;
  const bool overHash = data.empty();
  if (overHash && m_hash.empty()) return Sw(0x6985);
  const std::string input = overHash ? m_hash : data;
  m_hash.clear();  // a hash serves one signature
  const Scheme scheme = SchemeOf(m_signatureAlgorithm);
  if (scheme.use < 0) return Sw(0x6A81);
  const char* digest = scheme.digest;
  if (!digest && (overHash || scheme.use == kPss)) digest = DigestOfLength(input.size());
  if (scheme.use == kPss) {
    if (!digest) return Sw(0x6A80);
    return KeyOperation(key, input, kPss, digest);
  }
  // PKCS#1 v1.5: a bare hash is put into its DigestInfo, anything else is signed as given.
  const char* bare = DigestOfLength(input.size());
  if (digest && bare && std::string_view(bare) == digest)
    return KeyOperation(key, input, kDigestSigned, digest);
  return KeyOperation(key, input, kPadded, nullptr);
}

std::string CardEngine::StarcosDecipher(const std::string& data, bool pkcs1) {
  const std::uint8_t key = m_decipherKey ? m_decipherKey : m_profile.defaultKey;
  if (pkcs1) return KeyOperation(key, data, kDecrypt, nullptr);
  if (IsType1Block(data)) return KeyOperation(key, data, kRaw, nullptr);
  const std::string raw = KeyOperation(key, data, kRaw, nullptr);
  if (raw.size() < 2 || Byte(raw, raw.size() - 2) != 0x90) return raw;
  const std::string block = raw.substr(0, raw.size() - 2);
  // Type 2: 00 02, at least eight nonzero bytes, 00, the message.
  if (block.size() < 11 || Byte(block, 0) != 0 || Byte(block, 1) != 2) return Sw(0x6A80);
  const std::size_t end = block.find('\0', 2);
  if (end == std::string::npos || end < 10) return Sw(0x6A80);
  return block.substr(end + 1) + kOk;
}

std::string CardEngine::KeyOperation(std::uint8_t reference, const std::string& input,
                                     int operation, const char* digest) {
  const CardKey* key = FindKey(reference);
  if (!reference || !key) return Sw(0x6985);
  if (key->pin && !std::count(m_verified.begin(), m_verified.end(), key->pin)) return Sw(0x6982);
  if (input.empty()) return Sw(0x6700);

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(key->privateKeyFile.c_str(), "rb"),
                                             std::fclose);
  if (!file) return Sw(0x6F00);
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!pkey) return Sw(0x6F00);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  const bool decipher = operation == kRaw || operation == kDecrypt;
  const int padding = operation == kPss                          ? RSA_PKCS1_PSS_PADDING
                      : operation == kRaw                        ? RSA_NO_PADDING
                                                                 : RSA_PKCS1_PADDING;
  bool ready = ctx &&
               (decipher ? EVP_PKEY_decrypt_init(ctx.get()) : EVP_PKEY_sign_init(ctx.get())) > 0 &&
               EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) > 0;
  if (ready && digest) {
    const EVP_MD* md = EVP_get_digestbyname(digest);
    ready = md && EVP_PKEY_CTX_set_signature_md(ctx.get(), md) > 0;
    if (ready && operation == kPss)
      ready = EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx.get(), RSA_PSS_SALTLEN_DIGEST) > 0;
  }
  if (!ready) return Sw(0x6F00);
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t outLength = 0;
  auto run = [&](unsigned char* out) {
    return decipher ? EVP_PKEY_decrypt(ctx.get(), out, &outLength, in, input.size())
                    : EVP_PKEY_sign(ctx.get(), out, &outLength, in, input.size());
  };
  if (run(nullptr) <= 0) return Sw(0x6A80);
  std::string out(outLength, '\0');
  if (run(reinterpret_cast<unsigned char*>(out.data())) <= 0) return Sw(0x6A80);
  out.resize(outLength);
  return out + kOk;
}

void CardEngine::SetCommandHook(CommandHook hook) {
  std::lock_guard lock(m_lock);
  m_hook = std::move(hook);
}

std::string CardEngine::RawKeyOperation(std::uint8_t reference, const std::string& block) {
  const CardKey* key = FindKey(reference);
  if (!reference || !key) return Sw(0x6985);
  if (key->pin && !std::count(m_verified.begin(), m_verified.end(), key->pin)) return Sw(0x6982);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(key->privateKeyFile.c_str(), "rb"),
                                             std::fclose);
  if (!file) return Sw(0x6F00);
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  if (!pkey || static_cast<std::size_t>(EVP_PKEY_get_size(pkey.get())) != block.size())
    return Sw(0x6A80);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(pkey.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) <= 0)
    return Sw(0x6F00);
  std::string out(block.size(), '\0');
  std::size_t outLength = out.size();
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLength,
                       reinterpret_cast<const unsigned char*>(block.data()), block.size()) <= 0)
    return Sw(0x6A80);
  out.resize(outLength);
  return out + kOk;
}

std::string FromHex(std::string_view hex) {
  std::string out;
  int high = -1;
  for (char ch : hex) {
    const int v = ch >= '0' && ch <= '9'   ? ch - '0'
                  : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                  : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                           : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

std::string ToHex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) text += {kDigits[b >> 4], kDigits[b & 15]};
  return text;
}

std::string DescribeRecord(const ApduRecord& record) {
  if (record.apdu.empty()) return record.command;
  return record.command + " " + ToHex(record.apdu) + " -> " + ToHex(record.response);
}

}  // namespace qem::cardsim
