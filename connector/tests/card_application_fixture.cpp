// A card-application module for the local card job's road, copied by the test into its private
// installation as qem2rub.so: it claims the cards of qem1cm43 under the name the kernel then
// reports for them ("Studierendenausweis RUB"), with the signature PIN 81 and one key whose
// certificate it reads from the SigG application's EF C000.
#include <string>

#include "core/base/result_codes.h"
#include "core/config/module_entry_points.h"
#include "modules/cardapp/common/card_commands.h"
#include "modules/cardapp/common/card_file_reader.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardos/card_channel.h"
#include "platform/contract/cardapp_ids.h"

namespace {

// The PIN entry is registered under this text and the key entry names it twice, as its PINs and as
// its default PIN, so the key finds its PIN only while all three uses share the one constant.
constexpr const char* kSignaturePin = "PIN.SIG;";
// The same two SELECT commands that RegisterStudentCard sends, application first and then the
// file, joined by ";". Whoever changes the path must change it in both places.
constexpr const char* kCertificateFile = "00A4040C06D27600006601;00A4020C02C000";

const CqemCardAppRow kRow = {"qem2rub.dll", "Studierendenausweis RUB", 0x0, 0x40000, "qem1cm43.dll",
                             CqemCardAppBuild::Second, CqemCardAppGate::None,
                             CqemCardAppSettings::None, nullptr, 0};

// Writes the status through the optional pointer and returns it too, so the two answers cannot
// differ.
DWORD Answer(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

// Runs from the frame's SetData. It claims a card only once a certificate has been read and
// decoded, then registers the PIN and after it the key that refers to it.
DWORD RegisterStudentCard(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  // A card of another card OS module is left alone: the function returns 0 without touching
  // plResult, while the later refusals write a 0 there.
  if (registrar.CardOsModuleName() != context.row->cardOsModule) return 0;
  LONG token = 0;
  if (!registrar.GetNumber(QEMJOB_NP_TOKEN_HANDLE, token)) return Answer(plResult, QEM_E_MODULE_INCOMPLETE);
  CqemCardChannel channel(context.tokenInterface, static_cast<DWORD>(token));
  std::string bytes;
  CqemCertificate certificate;
  // The order counts: the file is selected inside the application chosen just before it, and the
  // read follows both. The first step that fails ends the chain, and the card is then not claimed.
  if (!qem::cardapp::SendHexApdu(channel, "00A4040C06D27600006601").Ok() ||
      !qem::cardapp::SendHexApdu(channel, "00A4020C02C000").Ok() ||
      CqemCardFileReader::Read(channel, {}, 0, 0, bytes) != QEM_S_OK ||
      !qem::cardapp::DecodesAsCertificate(qem::cardapp::FirstDerElement(bytes), certificate))
    return Answer(plResult, 0);
  // Both texts only feed the container name below, so a failed read of either does not stop the
  // registration.
  std::string atr, cardId;
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, atr));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, cardId));
  {
    // The enclosing block destroys the PIN's entry job before the key's is created.
    CqemCardEntryJob pin(registrar, kQemCardJobRegisterPin);
    if (!pin.IsOpen()) return Answer(plResult, 0);
    static_cast<void>(pin.Set(QEMJOB_NP_PIN_FORMAT, 1));
    static_cast<void>(pin.Set(QEMJOB_NP_PIN_LIST, kSignaturePin));
    static_cast<void>(pin.Set(kQemPinFunctionsItem, 5));
    static_cast<void>(pin.Set(QEMJOB_NP_PIN_REFERENCE, "81"));
    static_cast<void>(pin.Set(QEMJOB_NP_PIN_DISPLAYNAME, "Signatur-PIN"));
    static_cast<void>(pin.Set(kQemPinMinLengthItem, 6));
    static_cast<void>(pin.Set(kQemPinMaxLengthItem, 8));
    static_cast<void>(pin.Commit());
  }
  CqemCardEntryJob key(registrar, kQemCardJobRegisterKey);
  if (!key.IsOpen()) return Answer(plResult, 0);
  // Built with an explicit length because DER may contain zero bytes.
  const std::string der(reinterpret_cast<const char*>(certificate.m_der.GetData()), certificate.m_der.GetLength());
  static_cast<void>(key.Set(QEMJOB_NP_TOKEN_CERTIFICATE, qem::cardapp::Base64Text(der)));
  static_cast<void>(key.Set(kQemKeyPinsItem, kSignaturePin));
  static_cast<void>(key.Set(kQemKeyDefaultPinItem, kSignaturePin));
  static_cast<void>(key.Set(kQemKeyCertFileItem, kCertificateFile));
  static_cast<void>(key.Set(kQemKeyKindItem, 2));
  static_cast<void>(key.Set(QEMJOB_NP_TOKEN_CONTAINER, atr + ";" + cardId + ";" + kCertificateFile));
  static_cast<void>(key.Commit());
  return Answer(plResult, QEM_S_OK);
}

}  // namespace

extern "C" {
// Each job entry point passes kRow to the shared frame. Only SetData also hands over
// RegisterStudentCard.
DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::cardapp::Initialize(kRow, pInfo); }
DWORD finalize() { return QEM_S_OK; }
DWORD SetJob(VARIANT vJobType, LONG, LONG* phJob, LONG* plResult) {
  return qem::cardapp::SetJob(kRow, vJobType, phJob, plResult);
}
DWORD DoJob(LONG hJob, VARIANT, LONG, LONG* plResult) { return qem::cardapp::DoJob(kRow, hJob, plResult); }
DWORD CloseJob(LONG hJob, LONG, LONG* plResult) { return qem::cardapp::CloseJob(kRow, hJob, plResult); }
DWORD SetData(LONG hJob, VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return qem::cardapp::SetData(kRow, RegisterStudentCard, hJob, vDataId, vValue, lFlags, plResult);
}
DWORD GetData(LONG hJob, VARIANT vDataId, LONG, VARIANT* pvValue, LONG* plResult) {
  return qem::cardapp::GetData(kRow, hJob, vDataId, pvValue, plResult);
}
}
