// SigG directory and PKCS#15 objects: selects, file and record reads, the directory walks.
#include "kernel/cards/card_applications.h"

#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "kernel/base/internal/tlv.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/p15_objects.h"
#include "kernel/cards/token_entry.h"

namespace {

using qem::kernel::IntegerOf;
using qem::kernel::Tlv;
using qem::kernel::TlvReader;
using qem::kernel::ValueOf;
using qem::kernel::WholeOf;

constexpr DWORD kReadChunk = 125;
constexpr DWORD kLastAddressableOffset = 0x7FFF;
const std::vector<BYTE> kSelectSigG = {0x00, 0xA4, 0x04, 0x0C, 0x06, 0xD2,
                                       0x76, 0x00, 0x00, 0x66, 0x01};
const std::vector<BYTE> kSelectSigGDirectory = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0x1F, 0x00};
const std::vector<BYTE> kSelectSigGCertificate = {0x00, 0xA4, 0x02, 0x0C, 0x02, 0xC0, 0x00};
const std::vector<BYTE> kSelectP15 = {0x00, 0xA4, 0x04, 0x0C, 0x0C, 0xA0, 0x00, 0x00, 0x00,
                                      0x63, 0x50, 0x4B, 0x43, 0x53, 0x2D, 0x31, 0x35};
const std::vector<BYTE> kSelectTokenInfo = {0x00, 0xA4, 0x02, 0x00, 0x02, 0x50, 0x32, 0x00};
const std::vector<BYTE> kSelectOdf = {0x00, 0xA4, 0x02, 0x00, 0x02, 0x50, 0x31, 0x00};

struct Answer {
  DWORD status = 0;
  BYTE sw1 = 0, sw2 = 0;
  CqemString data;
  bool Ok() const { return CqemSucceeded(status) && sw1 == 0x90; }
};

Answer Send(CqemTokenEntry& token, const std::vector<BYTE>& apdu) {
  Answer answer;
  BYTE response[258];
  DWORD length = sizeof response;
  answer.status = token.Transmit(apdu.data(), static_cast<DWORD>(apdu.size()), response, &length,
                                 &answer.sw1, &answer.sw2);
  if (length >= 2 && answer.data.SetBytes(response, length - 2) != 1) throw std::bad_alloc();
  if (length < 2) answer.sw1 = answer.sw2 = 0;
  return answer;
}

std::vector<BYTE> SelectComponent(BYTE p1, const BYTE* id) {
  return {0x00, 0xA4, p1, 0x00, 0x02, id[0], id[1], 0x00};
}

// Selects every component of the path; false when the last select did not answer 90 xx.
bool SelectPath(CqemTokenEntry& token, const CqemP15Path& path) {
  const CqemString& bytes = path.m_path;
  const BYTE* p = bytes.GetData();
  const DWORD n = bytes.GetLength() / 2;
  const bool fromMf = n && p[0] == 0x3F && p[1] == 0x00;
  if (!fromMf && !path.m_aid.IsEmpty()) {
    std::vector<BYTE> apdu = {0x00, 0xA4, 0x04, 0x0C, static_cast<BYTE>(path.m_aid.GetLength())};
    apdu.insert(apdu.end(), path.m_aid.GetData(), path.m_aid.GetData() + path.m_aid.GetLength());
    static_cast<void>(Send(token, apdu));
  }
  Answer last;
  for (DWORD i = 0; i < n; ++i) {
    const BYTE p1 = (i == 0 && fromMf) ? 0 : (i + 1 == n ? 2 : 1);
    last = Send(token, SelectComponent(p1, p + 2 * i));
  }
  return last.Ok();
}

DWORD ReadCurrent(CqemTokenEntry& token, DWORD offset, DWORD length, CqemString& out) {
  for (DWORD read = 0; (length == 0 || read < length) && offset <= kLastAddressableOffset;) {
    const DWORD want =
        length == 0 ? kReadChunk : (length - read < kReadChunk ? length - read : kReadChunk);
    const Answer answer = Send(token, {0x00, 0xB0, static_cast<BYTE>(offset >> 8),
                                       static_cast<BYTE>(offset & 0xFF), static_cast<BYTE>(want)});
    if (!CqemSucceeded(answer.status)) return answer.status;
    const bool endReached = answer.sw1 == 0x62 && answer.sw2 == 0x82;
    if (answer.sw1 != 0x90 && !endReached) break;
    if (out.AppendBytes(answer.data.GetData(), answer.data.GetLength()) != 1 &&
        !answer.data.IsEmpty())
      return QEM_E_MEMORY;
    if (endReached || answer.data.IsEmpty()) break;
    offset += answer.data.GetLength();
    read += answer.data.GetLength();
  }
  return out.IsEmpty() ? 0 : QEM_S_OK;
}

// The first element of data when it is a SEQUENCE.
bool FirstSequence(const CqemString& data, CqemString& out) {
  TlvReader reader(data);
  Tlv first;
  if (!reader.Next(first) || first.tag != 0x30) return false;
  out = WholeOf(first);
  return true;
}

void ReadCertificates(CqemTokenEntry& token, CqemP15ObjectList<CqemP15Certificate>& list,
                      DWORD& decoded) {
  for (DWORD i = list.GetCount(); i-- > 0;) {
    CqemP15Certificate& record = *list.GetAt(i);
    CqemString data, image;
    if (!CqemSucceeded(CqemReadCardFile(token, &record.m_valuePath, data)) ||
        !FirstSequence(data, image))
      continue;
    record.m_certificate.m_der = image;
    if (CqemSucceeded(record.m_certificate.Decode())) ++decoded;
  }
}

CqemP15AuthObject* SigGPin(CqemSigGData& sigg, BYTE keyByte) {
  for (DWORD i = 0; i < sigg.m_pins.GetCount(); ++i) {
    CqemP15AuthObject* pin = sigg.m_pins.GetAt(i);
    if (pin->m_authId.GetLength() == 1 && pin->m_authId.GetData()[0] == keyByte) return pin;
  }
  return nullptr;
}

bool WalkPins(CqemSigGData& sigg, const Tlv& a0) {
  CqemP15AuthObject* current = nullptr;
  TlvReader reader(a0);
  for (Tlv item; reader.Next(item);) {
    const bool command = item.length == 4 && (item.value[1] == 0x20 || item.value[1] == 0x24);
    if (item.tag == 0x80 && command) {
      const BYTE keyByte = item.value[3];
      current = SigGPin(sigg, keyByte);
      if (!current) {
        auto pin = std::make_unique<CqemP15AuthObject>();
        static_cast<void>(pin->m_authId.SetBytes(&keyByte, 1));
        pin->m_authObjectId = pin->m_authId;
        pin->m_label.SetText(keyByte & 0x80 ? "SigG-PIN " : "globale PIN ");
        if (item.value[1] == 0x20) {
          static_cast<void>(pin->m_pinReference.SetBytes(&keyByte, 1));
          pin->m_lPinType = 1;
        }
        current = pin.get();
        sigg.m_pins.Add(std::move(pin));
      }
    } else if (item.tag == 0x52 && command) {
      if (current) static_cast<void>(current->m_pinReference.SetBytes(&item.value[3], 1));
    } else if (item.tag == 0x8A && item.length == 1) {
      if (current) static_cast<void>(current->m_pinReference.SetBytes(item.value, 1));
    } else if (item.tag == 0x5F2F && item.length == 2 && item.value[0] == 0x80) {
      if (current) current->m_lPinType = 5;
    } else {
      return false;
    }
  }
  return true;
}

void AddSigGCertificate(CqemSigGData& sigg, const BYTE* id, DWORD length) {
  for (DWORD i = 0; i < sigg.m_certificates.GetCount(); ++i) {
    const CqemString& path = sigg.m_certificates.GetAt(i)->m_valuePath.m_path;
    if (path.IsEqualBytes(id, length) > 0) return;
  }
  auto record = std::make_unique<CqemP15Certificate>();
  static_cast<void>(record->m_valuePath.m_path.SetBytes(id, length));
  sigg.m_certificates.Add(std::move(record));
}

bool WalkCertificates(CqemSigGData& sigg, const Tlv& element, bool a4) {
  TlvReader reader(element);
  bool afterVerifyText = false;
  for (Tlv item; reader.Next(item);) {
    const DWORD t = item.tag;
    const bool wasVerify = afterVerifyText;
    afterVerifyText = false;
    if (t == 0x85 || t == 0x86) {
      AddSigGCertificate(sigg, item.value, item.length);
    } else if (a4 && t == 0x80 && item.length == 4 && item.value[0] == 0x00 &&
               item.value[1] == 0x20 && item.value[2] == 0x00 && item.value[3] == 0x81) {
      sigg.m_strVerifyText = ValueOf(item);
      afterVerifyText = true;
    } else if (a4 && t == 0x52) {
      if (wasVerify) sigg.m_strVerifyText = ValueOf(item);
    } else if (t == 0x06 || t == 0x42 || t == 0x4F || t == 0x53 || (t >= 0x81 && t <= 0x84) ||
               (t >= 0x87 && t <= 0x8E) || (!a4 && (t == 0x52 || t == 0x80))) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

DWORD CqemReadCardFile(CqemTokenEntry& token, const CqemP15Path* path, CqemString& out) {
  out.Free();
  if (!path || path->m_path.IsEmpty()) return ReadCurrent(token, 0, 0, out);
  if (!SelectPath(token, *path)) return QEM_E_INVALID_PARAMETER;
  return ReadCurrent(token, static_cast<DWORD>(path->m_lIndex), static_cast<DWORD>(path->m_lLength),
                     out);
}

DWORD CqemReadCardRecords(CqemTokenEntry& token, const CqemP15Path* path, CqemString& out) {
  out.Free();
  if (path && path->m_path.GetLength() == 2) {
    if (!Send(token, SelectComponent(2, path->m_path.GetData())).Ok())
      return QEM_E_INVALID_PARAMETER;
  } else if (path && !path->m_path.IsEmpty() && !SelectPath(token, *path)) {
    return QEM_E_INVALID_PARAMETER;
  }
  for (DWORD n = 1; n <= 255; ++n) {
    const Answer answer = Send(token, {0x00, 0xB2, static_cast<BYTE>(n), 0x04, 0xF4});
    if (!answer.Ok()) break;
    if (answer.data.GetLength() > 2 &&
        out.AppendBytes(answer.data.GetData() + 2, answer.data.GetLength() - 2) != 1)
      return QEM_E_MEMORY;
  }
  return out.IsEmpty() ? 0 : QEM_S_OK;
}

DWORD CqemSigGApplication::Read(CqemCardEntry& card, CqemTokenEntry& token) {
  try {
    if (!Send(token, kSelectSigG).Ok()) return 0;
    CqemSigGData& sigg = card.m_sigg;
    bool foundCertificateFile = false;
    if (Send(token, kSelectSigGDirectory).Ok()) {
      CqemString directory;
      static_cast<void>(CqemReadCardFile(token, nullptr, directory));
      TlvReader reader(directory);
      for (Tlv element; reader.Next(element) && element.tag != 0;) {
        bool handled = true;
        if (element.tag == 0xA0)
          handled = WalkPins(sigg, element);
        else if (element.tag == 0xA4)
          handled = WalkCertificates(sigg, element, true);
        else if (element.tag == 0xAA)
          handled = WalkCertificates(sigg, element, false);
        if (!handled) break;
      }
    } else if (Send(token, kSelectSigGCertificate).Ok()) {
      const BYTE c000[] = {0xC0, 0x00};
      AddSigGCertificate(sigg, c000, 2);
      foundCertificateFile = true;
    }
    DWORD decoded = 0;
    static_cast<void>(Send(token, kSelectSigG));
    ReadCertificates(token, sigg.m_certificates, decoded);
    return decoded || foundCertificateFile ? QEM_S_OK : 0;
  } catch (const std::bad_alloc&) {
    return QEM_E_MEMORY;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}

DWORD CqemP15Application::Read(CqemCardEntry& card, CqemTokenEntry& token) {
  try {
    if (!Send(token, kSelectP15).Ok()) return 0;
    CqemP15Data& p15 = card.m_p15;
    if (Send(token, kSelectTokenInfo).Ok()) {
      static_cast<void>(CqemReadCardFile(token, nullptr, p15.m_strTokenInfo));
      TlvReader outer(p15.m_strTokenInfo);
      Tlv info;
      if (outer.Next(info) && info.tag == 0x30) {
        TlvReader reader(info);
        for (Tlv item; reader.Next(item);) {
          if (item.tag == 0x02 && !p15.m_lVersion)
            p15.m_lVersion = IntegerOf(item) + 1;
          else if (item.tag == 0x04)
            p15.m_strSerialNumber = ValueOf(item);
          else if (item.tag == 0x0C)
            p15.m_strManufacturerId = ValueOf(item);
          else if (item.tag == 0x80 || item.tag == 0xA0)
            p15.m_strLabel = ValueOf(item);
          else if (item.tag == 0x03)
            p15.m_strTokenFlags = ValueOf(item);
        }
      }
    }
    if (!Send(token, kSelectOdf).Ok()) return QEM_S_OK;
    static_cast<void>(CqemReadCardFile(token, nullptr, p15.m_strOdf));
    if (p15.m_strOdf.IsEmpty())
      static_cast<void>(CqemReadCardRecords(token, nullptr, p15.m_strOdf));
    TlvReader odf(p15.m_strOdf);
    for (Tlv item; odf.Next(item);) {
      if (item.tag < 0xA0 || item.tag > 0xA8) continue;
      DWORD slot = item.tag - 0xA0;
      slot = slot <= 4 ? slot : slot + 1;  // A4 CDF, then the second CDF slot, then A5 ...
      if (item.tag == 0xA4 && p15.m_bDirectory[4]) slot = 5;
      TlvReader inner(item);
      Tlv path;
      if (inner.Next(path) && p15.m_directories[slot].Parse(WholeOf(path)) == QEM_S_OK)
        p15.m_bDirectory[slot] = true;
    }
    const struct {
      DWORD slot;
      int kind;
    } kRead[] = {{0, 0}, {4, 1}, {5, 1}, {6, 2}, {7, 3}, {9, 4}};
    for (const auto& read : kRead) {
      if (!p15.m_bDirectory[read.slot]) continue;
      const CqemP15Path& path = p15.m_directories[read.slot];
      if (path.m_path.GetLength() == 2) static_cast<void>(Send(token, kSelectP15));
      CqemString contents;
      if (!CqemSucceeded(CqemReadCardFile(token, &path, contents)))
        static_cast<void>(CqemReadCardRecords(token, &path, contents));
      switch (read.kind) {
        case 0:
          static_cast<void>(p15.m_privateKeys.SetAndParse(contents));
          break;
        case 1:
          if (read.slot == 4)
            static_cast<void>(p15.m_certificates.SetAndParse(contents));
          else
            static_cast<void>(p15.m_certificates.AppendAndParse(contents));
          break;
        case 2:
          static_cast<void>(p15.m_trustedCertificates.SetAndParse(contents));
          break;
        case 3:
          static_cast<void>(p15.m_usefulCertificates.SetAndParse(contents));
          break;
        default:
          static_cast<void>(p15.m_authObjects.SetAndParse(contents));
          break;
      }
    }
    DWORD decoded = 0;
    for (auto* list : {&p15.m_certificates, &p15.m_trustedCertificates, &p15.m_usefulCertificates})
      if (list->GetCount()) ReadCertificates(token, *list, decoded);
    return QEM_S_OK;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}
