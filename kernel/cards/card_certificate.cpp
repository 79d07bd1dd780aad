// Card certificates: the key entry of a select path, read from its file or the card, and the
// certificate files below the data folder's "SmartCards".
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/reader_mutex.h"
#include "platform/os/file.h"

namespace {

// Ends inside the second SELECT command, so what follows the prefix in a select path is the file
// id alone. The path 00A4040C06D27600006601;00A4020C02C000 leaves C000 and gives SIGG_C000.cer.
constexpr char kSigGPrefix[] = "00A4040C06D27600006601;00A4020C02";
constexpr char kNksPrefix[] = "00A4040C07D2760000030102;00A4020C02";

// "SIGG_<file>.cer", "NKS_<file>.cer" or the whole path with ".cer", made safe: a select path
// comes from a module and must not name a file outside the card's folder.
CqemString CertificateFileName(const CqemString& selectPath) {
  CqemString name;
  // The terminating null is taken off, so the comparison covers just the visible characters.
  const DWORD sigg = sizeof kSigGPrefix - 1, nks = sizeof kNksPrefix - 1;
  if (selectPath.StartsWithBytes(kSigGPrefix, sigg) > 0) {
    static_cast<void>(selectPath.MidFrom(name, sigg));
    name = CqemStringConcat(CqemString("SIGG_"), name);
  } else if (selectPath.StartsWithBytes(kNksPrefix, nks) > 0) {
    static_cast<void>(selectPath.MidFrom(name, nks));
    name = CqemStringConcat(CqemString("NKS_"), name);
  } else {
    name = selectPath;
  }
  name.Append(".cer");
  // Runs last, so the unshortened path of the third case goes through it too, with its separators.
  static_cast<void>(name.MakeFileNameSafe());
  return name;
}

// A folder or card name safe as one path component ("." and ".." included).
CqemString SafeComponent(const CqemString& text) {
  CqemString safe(text);
  static_cast<void>(safe.MakeFileNameSafe());
  if (safe.IsEqualText(".") > 0 || safe.IsEqualText("..") > 0) safe.ReplaceChar('.', '_');
  return safe;
}

// Writes "ATR text;card name;select path". CqemCardLayer::FindCard splits this text at its first
// two semicolons, so the order and the separator must stay the same in both places.
void SetContainerName(CqemCardEntry& card, CqemCardKeyEntry& key) {
  key.m_strContainerName = card.m_strAtrText;
  key.m_strContainerName.Append(";")
      .AppendString(card.m_strCardName)
      .Append(";")
      .AppendString(key.m_strSelectPath);
}

// Cuts the path at each comma or semicolon and turns each piece from hex into bytes. In
// "00A4;00B0" the pieces run from 0 to 4 and from 5 to 9. A separator at the very end adds no
// empty piece, because start then equals total.
std::vector<CqemString> SplitApdus(const CqemString& path) {
  std::vector<CqemString> apdus;
  const char* text = path.GetText();
  const DWORD total = path.GetLength();
  for (DWORD start = 0; start < total;) {
    DWORD end = start;
    while (end < total && text[end] != ',' && text[end] != ';') ++end;
    CqemString item, bytes;
    if (item.SetBytes(text + start, end - start) != 1) throw std::bad_alloc();
    static_cast<void>(bytes.FromHex(2, item.GetText()));
    apdus.push_back(bytes);
    start = end + 1;
  }
  return apdus;
}

}  // namespace

CqemString CqemCardEntry::CardFolder(bool moveCardNameFolder) {
  CqemString attributes(m_strDataFolder), base(m_strDataFolder);
  attributes.Append("AttributeCertificates");
  // CreateDirectoryA also fails when the folder is already there, which is the usual case, so its
  // result is dropped. It makes one level at a time, hence each parent is created before its
  // child.
  static_cast<void>(CreateDirectoryA(attributes.GetText(), nullptr));
  base.Append("SmartCards");
  static_cast<void>(CreateDirectoryA(base.GetText(), nullptr));
  base.Append("/");
  CqemString byCard = CqemStringConcat(base, SafeComponent(m_strCardName));
  // Without a folder name of its own the card uses its card name, and there is nothing to move.
  if (m_strFolderName.IsEmpty()) {
    static_cast<void>(CreateDirectoryA(byCard.GetText(), nullptr));
    return byCard.Append("/");
  }
  CqemString byFolder = CqemStringConcat(base, SafeComponent(m_strFolderName));
  // A folder still carrying the card name is renamed, which keeps the certificates stored in it.
  // When the move fails, for instance because no such folder exists or the new one already does,
  // the folder is created instead.
  if (!moveCardNameFolder || !MoveFileA(byCard.GetText(), byFolder.GetText()))
    static_cast<void>(CreateDirectoryA(byFolder.GetText(), nullptr));
  return byFolder.Append("/");
}

namespace {

// The file name of a certificate the card holds without a select path (a soft token's chain):
// named by its issuer and serial (or its bytes), so it is neither the bare ".cer" nor the name of
// another such certificate.
CqemString UnselectedCertificateFileName(const CqemCertificate& certificate) {
  CqemString identity;
  // Without an issuer and serial the whole DER encoding is hashed, so the name still depends on
  // the certificate.
  if (certificate.GetIssuerAndSerial(identity) != 1) identity = certificate.m_der;
  std::uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a, 64 bits
  for (DWORD i = 0; i < identity.GetLength(); ++i) {
    hash ^= identity.GetData()[i];
    hash *= 0x100000001B3ull;
  }
  char name[32];
  // The name is always 5 + 16 + 4 = 25 characters, which fits the buffer with its terminator.
  std::snprintf(name, sizeof name, "CERT_%016llX.cer", static_cast<unsigned long long>(hash));
  return CqemString(name);
}

}  // namespace

DWORD CqemCardEntry::RegisterKey(std::unique_ptr<CqemCardKeyEntry> key) {
  if (!key) return QEM_E_INVALID_PARAMETER;
  // For a key with a select path this is the same name ReadCardCertificate builds, so a later read
  // can find the file. The name must be made before the key is moved into the list.
  const CqemString file = CqemStringConcat(CardFolder(false), key->m_strSelectPath.IsEmpty()
                                                                  ? UnselectedCertificateFileName(key->m_certificate)
                                                                  : CertificateFileName(key->m_strSelectPath));
  static_cast<void>(key->m_certificate.m_der.SaveFile(file.GetText(),
                                                      CREATE_ALWAYS));  // a failure is not reported
  m_keys.Add(std::move(key));
  return QEM_S_OK;
}

DWORD CqemCardEntry::ReadCardCertificate(const char* selectPath, CqemCardKeyEntry** out) {
  *out = nullptr;
  try {
    // An entry already in the list is returned at once, even when the card has no token entry any
    // more.
    if (m_keys.FindByPath(selectPath, out) == QEM_S_OK) return QEM_S_OK;
    const CqemString path(selectPath);
    const CqemString file = CqemStringConcat(CardFolder(true), CertificateFileName(path));
    if (!m_pTokenEntry) return QEM_E_NULL_POINTER;
    // The stored file is tried before the reader lock is taken, so a hit needs no card traffic.
    if (m_dwCacheWord & 1) {
      CqemString stored;
      if (stored.LoadFile(file.GetText()) == 1 && !stored.IsEmpty()) {
        // The list owns the entry and the caller gets a plain pointer, which holds until the key
        // is removed or the list emptied.
        CqemCardKeyEntry* key = m_keys.AddNew();
        key->m_strSelectPath = path;
        key->m_certificate.m_der = stored;
        static_cast<void>(key->m_certificate.Decode());
        SetContainerName(*this, *key);
        *out = key;
        return QEM_S_OK;
      }
    }
    CqemTokenEntry& token = *m_pTokenEntry;
    // The SELECT commands and the read that follows belong together: another user of the card in
    // between could select a different file.
    const DWORD acquired = CqemReaderMutex::Acquire(token, 2);
    if (!CqemSucceeded(acquired)) return acquired;
    DWORD result = 0;
    bool selected = true;
    // Sent in path order, since each command selects relative to the one before: first the
    // application, then the file. The first failure ends the sequence and nothing is read.
    for (const CqemString& apdu : SplitApdus(path)) {
      BYTE response[258];
      // Set again for each command, because Transmit takes the buffer size in and hands the
      // response length back through it.
      DWORD length = sizeof response;
      BYTE sw1 = 0, sw2 = 0;
      if (!CqemSucceeded(
              token.Transmit(apdu.GetData(), apdu.GetLength(), response, &length, &sw1, &sw2)) ||
          length < 2 || sw1 != 0x90) {
        selected = false;
        break;
      }
    }
    CqemString image;
    if (selected && CqemSucceeded(token.ReadDerObject(image, 0)) && !image.IsEmpty()) {
      CqemCardKeyEntry* key = m_keys.AddNew();
      key->m_strSelectPath = path;
      key->m_certificate.m_der = image;
      // The file is written only for an image that decodes, so an unreadable one is not served
      // from the folder later. The entry stays in the list either way.
      if (CqemSucceeded(key->m_certificate.Decode()))
        static_cast<void>(key->m_certificate.m_der.SaveFile(file.GetText(), CREATE_ALWAYS));
      SetContainerName(*this, *key);
      *out = key;
      result = QEM_S_OK;
    }
    static_cast<void>(CqemReaderMutex::Release(token, 0));
    return result;
  } catch (const std::bad_alloc&) {
    // Must stand before the catch-all, which would otherwise answer the general exception code for
    // lack of memory as well.
    return QEM_E_MEMORY;
  } catch (...) {
    qem::NoteCaught(__func__);
    return QEM_E_EXCEPTION;
  }
}
