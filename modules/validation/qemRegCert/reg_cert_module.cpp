// qemRegCert's module state and passes.
#include "modules/validation/qemRegCert/reg_cert_module.h"

#include <algorithm>
#include <ctime>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/config/module_job_ids.h"
#include "core/config/module_token.h"
#include "modules/validation/qemRegCert/card_preparation.h"
#include "modules/validation/qemRegCert/card_record.h"
#include "modules/validation/qemRegCert/card_repairs.h"
#include "modules/validation/qemRegCert/netkey_road.h"
#include "modules/validation/qemRegCert/signature_policy.h"
#include "modules/validation/qemRegCert/store_registration.h"
#include "modules/validation/qemRegCert/suite_options.h"
#include "platform/automation/variant.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/contract/card_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/job_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/profile.h"

namespace {

constexpr DWORD kRegisterInStores = 0x1;  // bit 0 of the registration flags word
constexpr char kProviderName[] = "Quillbox CSP";
// Options of the pass: the usage mask for secondary signature certificates, the signature
// policy, the digest for signatures and its default.
constexpr DWORD kOptionSecondaryMask = 0x08;
constexpr DWORD kOptionSignaturePolicy = 0x09;
constexpr DWORD kOptionSignatureDigest = 0x50;
constexpr DWORD kOptionDigestDefault = 0x56;
constexpr DWORD kOptionAttributeFolder = 0x33;
constexpr char kMedicalServiceDomain[] = "MDK";

struct ModuleState {
  std::string soIni;
  DWORD registrationFlags = 0;
  DWORD hostInterface = 0;
};
ModuleState g_state;

std::string FolderOfModule() {
  HMODULE self = nullptr;
  CqemString folder;
  static_cast<void>(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&FolderOfModule), &self));
  if (!self || folder.SetModuleDirectory(self) != 1) return {};
  std::string text(folder.GetText(), folder.GetLength());
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

DWORD ValueOf(const VARIANT& v) {
  return v.vt == VT_I4 || v.vt == VT_UI4 || v.vt == VT_INT || v.vt == VT_UINT
             ? static_cast<DWORD>(v.lVal)
             : 0;
}

// One interface behind the host job interface the kernel handed over.
CqemModule* HostInterface(DWORD which) {
  CqemModule* host = CqemFindModule(g_state.hostInterface);
  if (!host || !host->m_bLoaded || !host->GetData) return nullptr;
  VARIANT id;
  VariantInit(&id);
  id.vt = VT_I4;
  id.lVal = static_cast<LONG>(which);
  VARIANT value;
  VariantInit(&value);
  LONG result = 0;
  const DWORD rc = host->GetData(static_cast<LONG>(which), id,
                                 kQemHostCallFlag, &value, &result);
  const DWORD token = CqemHostAnswered(rc, result) ? ValueOf(value) : 0;
  VariantClear(&value);
  return CqemFindModule(token);
}

CqemModule* CardInterface() { return HostInterface(QEMJOB_NP_HOST_CARDINTERFACE); }

// Card-OS modules of NetKey cards.
bool IsNetKeyCard(const std::string& cardOsModule) {
  return cardOsModule == "qem1tcos3x.dll" || cardOsModule == "qem1tcos3x1.dll";
}

bool ProviderInstalled() {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, kProviderName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
    return false;
  static_cast<void>(CryptReleaseContext(provider, 0));
  return true;
}

// The card's name for its settings file: serial, else card name, else the first container's.
std::string SettingsName(const CqemCardRecord& record) {
  if (!record.serialHex.empty()) return record.serialHex;
  if (!record.name.empty()) return record.name;
  for (const auto& entry : record.entries) {
    const size_t first = entry.container.find(';');
    const size_t second = first == std::string::npos ? first : entry.container.find(';', first + 1);
    if (second != std::string::npos) return entry.container.substr(first + 1, second - first - 1);
  }
  return {};
}

// The text a medical-service card's subject unit begins with: qemSO.ini's [MedicalService]
// Domain, "MDK" when it names none.
std::string MedicalServiceDomain(const std::string& soIni) {
  char value[256] = {};
  static_cast<void>(GetPrivateProfileStringA("MedicalService", "Domain", kMedicalServiceDomain, value,
                                             sizeof value, soIni.c_str()));
  return value;
}

// Health-professional cards (by their card-OS module): name by serial, PIN names and limits.
void RepairHealthCard(CqemCardRecord& record) {
  if (record.cardOsModule != "qem1dhba.dll" && record.cardOsModule != "qem1dhba2.dll" &&
      record.cardOsModule != "qem1spk32.dll")
    return;
  const auto card = CqemTokenEntryCard(HostInterface(QEMJOB_NP_HOST_TOKENINTERFACE), record.tokenEntry);
  CqemNoCard none;
  static_cast<void>(CqemRepairHealthCard(card ? *card : static_cast<CqemRegCertCard&>(none),
                                         record.serialHex, record.name, record.pins));
}

// The postal-service card's attribute and CA certificates join the card's record (the
// attribute folder: option 0x33, else the user's documents); those the security-object list
// ignores stay out, as the card's own do.
void AddPostalExtras(CqemRegCertCard& card, CqemModule* cards, DWORD cardToken,
                     CqemCardRecord& record, CqemSuiteOptions& options, const std::string& soIni) {
  std::vector<std::string> known;
  for (const auto& entry : record.entries) known.push_back(entry.der);
  const std::string folder = CqemAttributeFolder(options.GetText(kOptionAttributeFolder));
  const auto extras = CqemReadPostalExtras(card, record.identifier, folder, known);
  std::vector<CqemRegCertEntry> listed(extras.size());
  for (size_t i = 0; i < extras.size(); ++i) listed[i].der = extras[i].der;
  CqemDropIgnoredCertificates(listed, soIni);
  for (const auto& extra : extras) {
    const auto kept = [&extra](const CqemRegCertEntry& entry) { return entry.der == extra.der; };
    if (std::any_of(listed.begin(), listed.end(), kept))
      static_cast<void>(record.AddCertificate(cards, cardToken, extra));
  }
}

// Card applications whose cards the tray offers for the certificates' export.
bool ExportsCertificates(const std::string& cardAppModule) {
  return cardAppModule == "qem2dp2.dll" || cardAppModule == "qem2cm43.dll" ||
         cardAppModule == "qem2dgn2.dll";
}

// The repairs that run once per card (bit 31 of its flags marks them): the postal-service
// card's signature entries and extra certificates, the tax advisers' card names (their commands
// through the card's token entry).
void RepairOnce(CqemModule* cards, DWORD cardToken, CqemCardRecord& record,
                CqemSuiteOptions& options, const std::string& soIni) {
  if (record.flags & kQemCardRepairedFlag) return;
  if (record.cardAppModule == "qem2dp2.dll") {
    record.markRepaired = true;
    static_cast<void>(CqemRepairPostalCard(record.entries));
    if (const auto card = CqemTokenEntryCard(HostInterface(QEMJOB_NP_HOST_TOKENINTERFACE),
                                             record.tokenEntry))
      AddPostalExtras(*card, cards, cardToken, record, options, soIni);
  } else if (record.cardAppModule == "qem2dp3.dll" || record.cardAppModule == "qem2dp4.dll") {
    record.markRepaired = true;
    if (const auto card = CqemTokenEntryCard(HostInterface(QEMJOB_NP_HOST_TOKENINTERFACE),
                                             record.tokenEntry))
      CqemRepairTaxAdvisersCard(*card, record.name);
  }
}

}  // namespace

namespace qem::regcert {

DWORD Initialize(tagSqemModuleInfo* pInfo) {
  if (!pInfo || pInfo->cbSize != sizeof(tagSqemModuleInfo)) return QEM_E_INVALID_PARAMETER;
  g_state = ModuleState();
  g_state.soIni = FolderOfModule() + "Data/qemSO.ini";
  return QEM_S_OK;
}

void RegistrationPass(CqemModule* cards, DWORD card, DWORD registrationFlags,
                      const std::string& soIni) {
  CqemCardRecord record;
  // A card no card application took is left as it is.
  if (!CqemCardRecord::Read(cards, card, record) || !record.cardAppBinder) return;
  CqemDropIgnoredCertificates(record.entries, soIni);
  static_cast<void>(record.RemoveDropped(cards, card));
  CqemSuiteOptions options(FolderOfModule());
  const DWORD mask = options.GetNumber(kOptionSecondaryMask, 0);
  const std::string policy = options.GetText(kOptionSignaturePolicy);
  RepairHealthCard(record);
  if (record.cardAppModule == "qem2nks4.dll" || record.cardAppModule == "qem2nks43.dll")
    CqemNameMedicalServiceCard(record.entries, MedicalServiceDomain(soIni), record.name);
  if (IsNetKeyCard(record.cardOsModule) &&
      CqemRunNetKeyPreparation(HostInterface(QEMJOB_NP_HOST_TOKENINTERFACE), record.tokenEntry,
                               FolderOfModule()) == CqemNetKeyOutcome::BadKey)
    return;  // the built-in key is unusable: the pass ends
  RepairOnce(cards, card, record, options, soIni);
  DWORD digestDefault = 0;
  if (options.ReadNumber(kOptionDigestDefault, digestDefault))
    if (const auto digest = CqemSignatureDigest(record.entries, digestDefault))
      options.SetNumber(kOptionSignatureDigest, *digest);
  if (ExportsCertificates(record.cardAppModule)) record.markExport = true;
  if (record.cardOsModule == "qem1cm43.dll")
    static_cast<void>(CqemRepairCardOsCard(record.name, record.entries, record.pins));
  static_cast<void>(CqemNarrowSignatureUsages(record.entries, mask, policy));
  if (!record.dataFolder.empty()) {
    const auto findings = CqemFindExpiry(record.entries, std::time(nullptr));
    CqemExpiryWarning(findings, CqemCardSettingsFile(record.dataFolder, SettingsName(record)));
  }
  if ((registrationFlags & kRegisterInStores) && ProviderInstalled())
    CqemRegisterCardCertificates(record.entries, record.name);
  static_cast<void>(record.WriteBack(cards, card));
}

DWORD RemovalPass(CqemModule* cards, DWORD card) {
  CqemCardRecord record;
  if (!CqemCardRecord::Read(cards, card, record)) return QEM_S_OK;
  const DWORD status = CqemRemoveCardCertificates(record.entries);
  return status;
}

DWORD SetData(LONG hJob, const VARIANT& vDataId, const VARIANT& vValue) {
  const DWORD key = static_cast<DWORD>(hJob);
  const DWORD value = ValueOf(vDataId);
  if (key == 0) {
    // The kernel's hand-over of its host job interface: SetData(0, 0xF0010001, token).
    if (value == QEMJOB_NP_HOST_INTERFACE) g_state.hostInterface = ValueOf(vValue);
    return QEM_S_OK;
  }
  if (key == QEMJOB_NP_INPUTDATA) {
    g_state.registrationFlags = value;
    return QEM_S_OK;
  }
  if (key == QEMJOB_NP_CARD_REGISTERCERTS) {
    RegistrationPass(CardInterface(), value, g_state.registrationFlags, g_state.soIni);
    return QEM_S_OK;
  }
  if (key == QEMJOB_NP_CARD_ADDRESSBOOK) return RemovalPass(CardInterface(), value);
  return QEM_S_OK;
}

}  // namespace qem::regcert
