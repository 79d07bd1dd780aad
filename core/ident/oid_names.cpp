// CqemIdentifierText and CqemOidName: language texts of the identifiers and the OID name file.
#include "core/ident/oid_names.h"

#include "core/ident/data_files.h"
#include "core/base/language_texts.h"
#include "core/ident/oid_text.h"
#include "core/ident/oid_to_id.h"
#include "core/base/ini_read.h"
#include "core/base/byte_string.h"

#include <algorithm>
#include <iterator>

namespace {

enum class Numbering : BYTE {
  kThree,         // kinds 0-5: short n, normal n + 1, long n + 2
  kOne,           // kinds 0-5: n
  kOneAnyKind,    // every kind value: n
  kArchiveCutoff  // kinds 0-5: 4917, 4918, 4920
};

struct IdentifierText {
  LONG id;
  Numbering numbering;
  DWORD number;
};

constexpr IdentifierText kIdentifierTexts[] = {
    {1001, Numbering::kThree, 4597}, {1002, Numbering::kThree, 4600},
    {1003, Numbering::kThree, 4603}, {1004, Numbering::kThree, 4606},
    {1005, Numbering::kThree, 4609}, {1006, Numbering::kThree, 4612},
    {1007, Numbering::kThree, 4615}, {1009, Numbering::kThree, 4621},
    {1010, Numbering::kThree, 4624}, {1011, Numbering::kThree, 4627},
    {1012, Numbering::kThree, 4630}, {1013, Numbering::kThree, 4633},
    {1014, Numbering::kThree, 4636}, {1015, Numbering::kThree, 4639},
    {1017, Numbering::kThree, 4645}, {1018, Numbering::kOne, 4648},
    {1019, Numbering::kThree, 4651}, {1020, Numbering::kThree, 4654},
    {1021, Numbering::kThree, 4657}, {1022, Numbering::kThree, 4660},
    {1023, Numbering::kThree, 4663}, {1024, Numbering::kThree, 4666},
    {1025, Numbering::kThree, 4669}, {1026, Numbering::kThree, 4735},
    {1027, Numbering::kThree, 4738}, {1028, Numbering::kThree, 4741},
    {1029, Numbering::kThree, 4744}, {1030, Numbering::kThree, 4747},
    {1031, Numbering::kThree, 4750}, {1032, Numbering::kThree, 4753},
    {1033, Numbering::kThree, 4756}, {1034, Numbering::kThree, 4759},
    {1035, Numbering::kThree, 4762}, {1036, Numbering::kThree, 4765},
    {1037, Numbering::kThree, 4768}, {1038, Numbering::kThree, 4771},
    {1039, Numbering::kThree, 4774}, {1040, Numbering::kThree, 4777},
    {1041, Numbering::kOne, 5165},   {1042, Numbering::kThree, 5173},
    {1201, Numbering::kOneAnyKind, 4681}, {1202, Numbering::kOneAnyKind, 4684},
    {1211, Numbering::kOneAnyKind, 4990}, {1212, Numbering::kOneAnyKind, 4993},
    {1213, Numbering::kOneAnyKind, 4996}, {1214, Numbering::kOneAnyKind, 4999},
    {1215, Numbering::kOneAnyKind, 5002}, {1216, Numbering::kOneAnyKind, 5207},
    {1217, Numbering::kOneAnyKind, 5208}, {1218, Numbering::kOneAnyKind, 5209},
    {1246, Numbering::kOneAnyKind, 5497}, {1247, Numbering::kOneAnyKind, 5485},
    {2009, Numbering::kThree, 4687}, {2014, Numbering::kThree, 4690},
    {2015, Numbering::kThree, 4693}, {2016, Numbering::kThree, 4696},
    {2017, Numbering::kThree, 4699}, {2018, Numbering::kThree, 4702},
    {2019, Numbering::kThree, 4705}, {2030, Numbering::kThree, 4708},
    {2031, Numbering::kThree, 4711}, {2032, Numbering::kThree, 4714},
    {2033, Numbering::kThree, 4717}, {2035, Numbering::kThree, 4720},
    {2036, Numbering::kThree, 4723}, {2037, Numbering::kThree, 4726},
    {3006, Numbering::kOneAnyKind, 5180}, {3902, Numbering::kThree, 4943},
    {3903, Numbering::kThree, 4946}, {4010, Numbering::kThree, 4729},
    {4011, Numbering::kThree, 4732}, {4017, Numbering::kArchiveCutoff, 4917},
    {4019, Numbering::kOne, 5152},   {4020, Numbering::kOne, 5153},
    {5001, Numbering::kThree, 4672}, {5002, Numbering::kThree, 4675},
    {5003, Numbering::kThree, 4678}, {6001, Numbering::kThree, 4952},
    {6002, Numbering::kThree, 4747},  // the texts of the monetary limit (1030)
    {7001, Numbering::kOne, 5157},   {7002, Numbering::kOne, 5158},
    {7003, Numbering::kOne, 5159},   {7004, Numbering::kOne, 5160},
    {7005, Numbering::kOne, 5161},   {7100, Numbering::kOne, 5162},
    {7101, Numbering::kOne, 5163},   {7102, Numbering::kOne, 5172},
};

constexpr bool IsSorted() {
  for (std::size_t i = 1; i < std::size(kIdentifierTexts); ++i)
    if (kIdentifierTexts[i - 1].id >= kIdentifierTexts[i].id) return false;
  return true;
}
static_assert(IsSorted());

// The text number for a kind; 0 when the kind is not one the identifier has.
DWORD TextNumber(const IdentifierText& entry, int kind) {
  if (entry.numbering == Numbering::kOneAnyKind) return entry.number;
  if (kind < 0 || kind > 5) return 0;
  const int form = kind % 3;
  switch (entry.numbering) {
    case Numbering::kThree: return entry.number + static_cast<DWORD>(form);
    case Numbering::kOne: return entry.number;
    case Numbering::kArchiveCutoff: return form == 2 ? 4920 : 4917 + static_cast<DWORD>(form);
    case Numbering::kOneAnyKind: break;
  }
  return 0;
}

bool IsFailure(DWORD status) { return static_cast<LONG>(status) < 0; }

// The configured language code in lower case; "deu" when it cannot be read.
void LanguageCode(CqemString& code) {
  if (CqemGetLanguageTexts().GetLanguageCode(code) != QEM_S_OK || code.GetLength() == 0)
    code.SetText("deu");
  code.MakeLower();
}

// The name from the OID name file, or 0 when there is none or it may not be read.
DWORD NameFromFile(const CqemString& dottedText, int kind, CqemString& out) {
  CqemDataFiles& files = CqemGetDataFiles();
  CqemString path;
  if (files.GetLibraryFolder(path) != QEM_S_OK) return 0;
  const BYTE last = path.GetLength() ? path.GetData()[path.GetLength() - 1] : 0;
  if (last != '/' && last != '\\') path.AppendChar('/');
  path.Append("Data/qemOID.ini");
  // The module signature checker vouches for the file before anything of it is read.
  if (!files.MayRead(path)) return 0;

  CqemString language;
  LanguageCode(language);
  const char* suffix = kind == 0 || kind == 3 ? "SN" : kind == 1 || kind == 4 ? "NN" : "LN";
  const CqemString keys[] = {
      CqemStringConcat(language, suffix), CqemStringConcat("eng", suffix),
      CqemStringConcat("deu", suffix),    CqemStringConcat(language, "NN"),
      CqemStringConcat(language, "SN"),   CqemStringConcat(language, "LN"),
      "engNN", "deuNN", "engSN", "deuSN", "engLN", "deuLN"};
  for (const CqemString& key : keys) {
    CqemString value;
    if (CqemReadIniString(path.GetText(), dottedText.GetText(), key.GetText(), value, nullptr) ==
        QEM_S_OK) {
      out.MoveFrom(value);
      return QEM_S_OK;
    }
  }
  return 0;
}

DWORD OidName(const CqemString& oid, int kind, CqemString& out) {
  // An AlgorithmIdentifier names its algorithm: the lookup starts at its OID element.
  const BYTE* p = oid.GetData();
  CqemString element;
  if (oid.GetLength() >= 8 && p[0] == 0x30 && p[1] < 0x80 && p[2] == 0x06)
    element.SetViewAt(oid, 2, oid.GetLength() - 2);
  else
    element.SetView(p, oid.GetLength());

  DWORD status = 0;
  const LONG id = CqemOidToId(element);
  if (id != -1) {
    status = CqemIdentifierText(id, kind, out);
    if (static_cast<LONG>(status) > 0) return status;
  }
  const DWORD failed = IsFailure(status) ? status : 0;

  if (CqemOidToText(oid, out) != QEM_S_OK) return failed;
  CqemString name;
  if (NameFromFile(out, kind, name) != QEM_S_OK) return failed;
  out.MoveFrom(name);
  return QEM_S_OK;
}

}  // namespace

DWORD CqemIdentifierText(LONG id, int kind, CqemString& out) noexcept {
  const auto* it = std::lower_bound(std::begin(kIdentifierTexts), std::end(kIdentifierTexts), id,
                                    [](const IdentifierText& t, LONG v) { return t.id < v; });
  if (it == std::end(kIdentifierTexts) || it->id != id) {
    out.SetText(kQemUnknownIdentifierText);
    return 0;
  }
  const DWORD number = TextNumber(*it, kind);
  if (number == 0) return 0;
  return CqemGetLanguageTexts().FindText(number, out);
}

DWORD CqemOidName(const CqemString& oid, int kind, CqemString& out) noexcept {
  try {
    if (&oid == &out) {  // the name replaces the OID it is read from
      const CqemString copy(oid);
      return OidName(copy, kind, out);
    }
    return OidName(oid, kind, out);
  } catch (...) {
    // Only memory exhaustion throws here; the dotted text (or nothing) stands.
    return 0;
  }
}
