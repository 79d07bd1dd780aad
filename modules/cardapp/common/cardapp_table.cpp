// The module table: every card-application module's names, order, flags, demanded card-OS
// module, frame build, card-state gate and settings, in the order the kernel offers a card.
#include <iterator>

#include "modules/cardapp/common/cardapp_frame.h"

namespace {

using B = CqemCardAppBuild;
using G = CqemCardAppGate;
using S = CqemCardAppSettings;

constexpr CqemCardAppSetting kDbnk[] = {
    {"PSO_CDS", "TOKEN_DEFAULTALGDIGEST3", "SHA256", "SHA256"},
    {"PSO_CDS", "TOKEN_DEFAULTALGSIGNATURE3", "PKCS#1-PSS", "PKCS#1v1.5"},
};
constexpr CqemCardAppSetting kCdsDecSha256[] = {
    {"PSO_CDS", "TOKEN_DEFAULTALGDIGEST", "SHA256", nullptr},
    {"PSO_DEC", "TOKEN_DEFAULTALGDIGEST", "SHA256", nullptr},
};
constexpr CqemCardAppSetting kNks432[] = {
    {"PSO_QES", "TOKEN_DEFAULTALGDIGEST", "SHA256", nullptr},
    {"PSO_ADS", "TOKEN_DEFAULTALGDIGEST", "SHA256", nullptr},
    {"PSO_AUT", "TOKEN_DEFAULTALGDIGEST", "SHA256", nullptr},
};
constexpr CqemCardAppSetting kSpk3[] = {
    {"PSO_CDS", "TOKEN_DEFAULTALGDIGEST", "SHA1", nullptr},
    {"PSO_DEC", "TOKEN_DEFAULTALGDIGEST", "SHA1", nullptr},
};
constexpr CqemCardAppSetting kSeccos[] = {
    {"PSO_CDS", "TOKEN_DEFAULTALGDIGEST1", "RIPEMD160", nullptr},
    {"PSO_CDS", "TOKEN_DEFAULTALGDIGEST2", "SHA256", nullptr},
    {"PSO_CDS", "TOKEN_DEFAULTALGDIGEST3", "SHA256", nullptr},
    {"PSO_CDS", "TOKEN_DEFAULTALGSIGNATURE3", "PKCS#1v1.5", nullptr},
};

constexpr const char* kSeccosName =
    "SparkassenCard / Geldkarte mit elektronischer Signaturfunktion (SECCOS)";

#define QEM_SETTINGS(kind, list) kind, list, std::size(list)
#define QEM_NO_SETTINGS S::None, nullptr, 0

constexpr CqemCardAppRow kTable[] = {
    {"qem2dnpa.dll", "Personalausweis", 0x1, 0x40000, "qem1dnpa.dll", B::Second, G::None, QEM_NO_SETTINGS},
    {"qem2pfx.dll", "Soft-Token", 0x101, 0x150000, nullptr, B::First, G::None, QEM_NO_SETTINGS},
    {"qem2dbnk.dll", "Signaturkarte (Deutsche Post Com GmbH)", 0x2000, 0x100000, "qem1spk35.dll",
     B::First, G::None, QEM_SETTINGS(S::WhenPresent, kDbnk)},
    {"qem2dp2.dll", "Signaturkarte (Deutsche Post Com GmbH)", 0x4000, 0x100000, "qem1spk3.dll",
     B::First, G::None, QEM_SETTINGS(S::Plain, kCdsDecSha256)},
    {"qem2vt.dll", "Varentek-Karte", 0x8000, 0x150000, nullptr, B::First, G::None, QEM_NO_SETTINGS},
    {"qem2dhba.dll", "Heilberufsausweis", 0xEFFF, 0x140000, "qem1dhba.dll", B::Second, G::None, QEM_NO_SETTINGS},
    {"qem2degk.dll", "Gesundheitskarte", 0xF000, 0x140000, "qem1degk.dll", B::Second, G::None, QEM_NO_SETTINGS},
    {"qem2dd3.dll", "Morvane Card V3.0", 0xF000, 0x140000, "qem1spk34.dll", B::Second, G::None, QEM_NO_SETTINGS},
    {"qem2nks432.dll", "TCOS 3.0 Signature Card 2.0", 0x10000, 0x140000, "qem1tcos3x2.dll", B::First,
     G::None, QEM_SETTINGS(S::Plain, kNks432)},
    {"qem2dgn1.dll", "D4UreZed-Karte", 0x10000, 0x150000, "qem1tcos2x.dll", B::First, G::None, QEM_NO_SETTINGS},
    {"qem2dgn2.dll", "medisign-Karte", 0x10000, 0x100000, "qem1spk3.dll", B::First, G::None,
     QEM_SETTINGS(S::Plain, kCdsDecSha256)},
    {"qem2dp1.dll", "Signtrust-Karte", 0x10000, 0x140000, "qem1tcos2x.dll", B::First, G::None, QEM_NO_SETTINGS},
    {"qem2spk3.dll", "PKCS#15-Card", 0x20000, 0x140000, "qem1spk3.dll", B::Second, G::Pkcs15,
     QEM_SETTINGS(S::Plain, kSpk3)},
    {"qem2dd1.dll", "Quorel Signature Card", 0x20000, 0x140000, nullptr, B::Second, G::Pkcs15, QEM_NO_SETTINGS},
    {"qem2pks.dll", "PKS-Karte", 0x30000, 0xD0000, nullptr, B::First, G::None, QEM_NO_SETTINGS},
    {"qem2ds1.dll", "Quorel Signature Card", 0x40000, 0x140000, "qem1spk23.dll", B::Second, G::Pkcs15,
     QEM_NO_SETTINGS},
    {"qem2ds2.dll", kSeccosName, 0x100000, 0x140000, "qem1seccos.dll", B::Second, G::None,
     QEM_SETTINGS(S::Plain, kSeccos)},
    {"qem2ds3.dll", kSeccosName, 0x150000, 0x140000, "qem1seccos.dll", B::Second, G::None,
     QEM_SETTINGS(S::Plain, kSeccos)},
    {"qem2dv.dll", "DATEV-SmartCard", 0x200000, 0x140000, "qem1tcos2x.dll", B::First, G::None, QEM_NO_SETTINGS},
    {"qem2aa1.dll", "A-TRUST SignatureCard", 0x200000, 0x140000, "qem1acos.dll", B::First, G::None,
     QEM_NO_SETTINGS},
    {"qem2spk23.dll", "Signaturkarte (SPK2.3)", 0x80000001u, 0x140000, "qem1spk23.dll", B::Second, G::SigG,
     QEM_NO_SETTINGS},
};

}  // namespace

const CqemCardAppRow* CqemCardAppTable(std::size_t* count) noexcept {
  if (count) *count = std::size(kTable);
  return kTable;
}

const CqemCardAppRow* CqemFindCardAppRow(std::string_view fileName) noexcept {
  for (const CqemCardAppRow& row : kTable)
    if (fileName == row.fileName) return &row;
  return nullptr;
}
