// File and settings-section names made from certificate texts: cleaned and bounded.
#include "modules/crl_module/safe_names.h"

#include <cstring>

#include "core/hash/sha1.h"

namespace {

// Bounded leaves a text of up to 161 bytes as it is, because 120 bytes, "-" and 40 hex digits also
// make 161. A text of 162 bytes is cut, and the digest of the whole text keeps two long names with
// the same start apart.
constexpr DWORD kMaxNameBytes = 120;

CqemString Bounded(const CqemString& text) {
  if (text.GetLength() <= kMaxNameBytes + 41) return text;
  CqemSha1 sha;
  sha.Init();
  sha.Update(text.GetData(), static_cast<LONG>(text.GetLength()));
  sha.Final();
  BYTE digest[CqemSha1::kDigestSize];
  CqemString raw, hex, out;
  if (CqemSucceeded(sha.GetDigest(digest)) && raw.SetBytes(digest, sizeof(digest)) == 1)
    raw.ToHex(2, hex);
  // Cut on a character boundary of the UTF-8 text.
  DWORD cut = kMaxNameBytes;
  while (cut > 0 && (text.GetData()[cut] & 0xC0) == 0x80) --cut;
  text.Left(out, cut);
  out.Append("-");
  out.AppendString(hex);
  return out;
}

}  // namespace

CqemString CqemSafeFileName(const CqemString& text, const char* extension) {
  CqemString name = Bounded(text);
  name.MakeFileNameSafe();
  // The length test keeps an empty text from being indexed; such a text gives a name made of the
  // extension alone.
  if (name.GetLength() > 0 && name.GetData()[0] == '.') name.GetData()[0] = '_';
  name.Append(extension);
  return name;
}

CqemString CqemSafeSectionName(const CqemString& text) {
  CqemString name = Bounded(text);
  for (DWORD i = 0; i < name.GetLength(); ++i) {
    BYTE& ch = name.GetData()[i];
    if (ch < 0x20 || ch == 0x7F || std::strchr("[];=", ch)) ch = '_';
  }
  name.TrimRight();
  name.TrimLeft();
  return name;
}
