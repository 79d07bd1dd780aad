// qem2spk3: registers a PKCS#15 card on STARCOS 3 from the structures the kernel read at
// identification (the query job): the token label as the card's name, one PIN per
// authentication object, one token per certificate with the data of its private key, and the
// trusted and useful certificates as certificate-only tokens. No command goes to the card.
#include <cstdlib>
#include <string>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "modules/cardapp/common/card_registrar.h"
#include "modules/cardapp/common/cardapp_frame.h"
#include "modules/cardapp/common/pin_registration.h"
#include "modules/cardapp/qem2spk3/select_lists.h"
#include "platform/contract/cardapp_ids.h"

namespace {

constexpr LONG kListLimit = 16;  // objects read of each list
constexpr WORD kSigning = 0x80, kNonRepudiation = 0x40, kEncipherment = 0x20;
constexpr const char* kDecipherMode = "1";

// A certificate value of the query: Base64 text whose bytes parse as a certificate.
bool ParsesAsCertificate(const std::string& base64, CqemCertificate& certificate) {
  CqemString text;
  text.SetText(base64.c_str());
  if (certificate.m_der.Base64Decode(text) != 1 || certificate.m_der.IsEmpty()) return false;
  return certificate.Decode() == 1;
}

// Any of the mask's first-byte KeyUsage bits; a version 1 or 2 certificate without the
// extension has them all.
bool Uses(const CqemCertificate& certificate, WORD mask) {
  return certificate.HasKeyUsage(mask, 1) == QEM_S_OK;
}

std::string SignMode(const std::string& keyInfo) {
  if (keyInfo == "00") return "88";
  if (keyInfo == "12" || keyInfo == "02") return "PSO_CDS";
  return "PSO_CDS;DSI_SHA1";
}

void RegisterPins(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query) {
  // Set once: an object that does not answer a number keeps the one before it.
  LONG minLength = -1, pinType = -1, storedLength = -1, maxLength = -1, padChar = -1;
  for (LONG n = 0; n < kListLimit; ++n) {
    if (!query.Select(QEMJOB_NP_QUERY_AUTHOBJECT, n)) break;
    std::string label, unblock, id, reference, path;
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_LABEL, label));
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_UNBLOCKID, unblock));
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_ID, id));
    static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_MINLENGTH, minLength));
    static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_TYPE, pinType));
    static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_STOREDLENGTH, storedLength));
    static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_MAXLENGTH, maxLength));
    static_cast<void>(query.GetNumber(QEMJOB_NP_QUERY_PIN_PADCHAR, padChar));
    if (!query.GetText(QEMJOB_NP_QUERY_PIN_REFERENCE, reference)) continue;
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_PATH, path));
    const std::string key = id + ";", puk = unblock + ";";
    const std::string preparation = qem::spk3::PinSelectList(path);
    CqemPinRegistration pin;
    if (pinType != -1) pin.format = pinType;
    pin.key = key;
    pin.functions = unblock.empty() ? 7 : 15;
    if (!unblock.empty()) pin.puk = puk.c_str();
    pin.preparation = preparation.c_str();
    pin.reference = reference.c_str();
    pin.displayName = label;
    pin.minLength = minLength;
    pin.length = storedLength;
    pin.maxLength = maxLength;
    pin.padding = padChar;
    static_cast<void>(CqemRegisterPin(registrar, pin));
  }
}

// The key data of one certificate's token, by the first matching row of its key usage.
void SetKeyData(const CqemCardEntryJob& job, const CqemCertificate& certificate,
                const std::string& list, const std::string& keyInfo,
                const std::string& keyReference, LONG digest) {
  const bool signs = Uses(certificate, kSigning), binds = Uses(certificate, kNonRepudiation),
             enciphers = Uses(certificate, kEncipherment);
  const bool infoZero = keyInfo == "00";
  const std::string signatureMse = "002241B605840380" + keyReference + "00";
  const std::string decipherMse =
      infoZero ? "002241B80784018289021130" : "002241B8078401" + keyReference + "89021130";
  const auto sign = [&](const char* authenticateMse) {
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_MODE, SignMode(keyInfo)));
    static_cast<void>(job.Set(QEMJOB_NP_SIGN_PRECOMMANDS, infoZero ? authenticateMse : signatureMse));
    static_cast<void>(job.Set(kQemKeyDigestItem, digest));
  };
  static_cast<void>(job.Set(kQemKeyCertFileItem, list));
  if ((signs || binds) && enciphers) {
    static_cast<void>(job.Set(kQemKeyKindItem, 3));
    sign("002241A40784018189022313");
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, kDecipherMode));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, decipherMse));
  } else if (binds) {
    static_cast<void>(job.Set(kQemKeyKindItem, 2));
    sign("002241A40784018189022313");
  } else if (signs) {
    static_cast<void>(job.Set(kQemKeyKindItem, 2));
    sign("002241A40784018389022313");
  } else {
    static_cast<void>(job.Set(kQemKeyKindItem, 1));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_MODE, kDecipherMode));
    static_cast<void>(job.Set(QEMJOB_NP_DECIPHER_PRECOMMANDS, decipherMse));
  }
}

void RegisterKeyCertificates(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query,
                             const std::string& atr, const std::string& cardId, LONG digest) {
  for (LONG n = 0; n < kListLimit; ++n) {
    if (!query.Select(QEMJOB_NP_QUERY_CERTIFICATE, n)) break;
    std::string value;
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, value));
    CqemCertificate certificate;
    if (!ParsesAsCertificate(value, certificate)) continue;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) continue;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, value));

    std::string id, path, list, container, keyInfo, keyAuthId, keyReference, pinReference;
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_CERT_ID, id));
    if (query.Select(QEMJOB_NP_QUERY_PRIVATEKEY, id)) {
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_CERT_PATH, path));
      if (!path.empty()) {
        list = qem::spk3::CertificateSelectList(path);
        container = atr + ";" + cardId + ";" + list;
      }
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_KEY_INFO, keyInfo));
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_KEY_AUTHID, keyAuthId));
      static_cast<void>(query.GetText(QEMJOB_NP_QUERY_KEY_REFERENCE, keyReference));
      if (query.Select(QEMJOB_NP_QUERY_AUTHID, keyAuthId))
        static_cast<void>(query.GetText(QEMJOB_NP_QUERY_PIN_REFERENCE, pinReference));
    }
    if (!container.empty()) {
      static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CONTAINER, container));
      if (Uses(certificate, kSigning | kNonRepudiation | kEncipherment)) {
        static_cast<void>(job.Set(kQemKeyPinsItem, keyAuthId + ";"));
        static_cast<void>(job.Set(kQemKeyDefaultPinItem, keyAuthId + ";"));
        // A global PIN (reference below 0x80) is verified after selecting the key's files.
        if (std::strtoul(pinReference.c_str(), nullptr, 16) < 0x80)
          static_cast<void>(job.Set(QEMJOB_NP_PRECOMMANDS, list));
        SetKeyData(job, certificate, list, keyInfo, keyReference, digest);
      }
    }
    static_cast<void>(job.Commit());
  }
}

void RegisterCertificateList(const CqemCardRegistrar& registrar, const CqemCardEntryJob& query,
                             DWORD selector) {
  for (LONG n = 0; n < kListLimit; ++n) {
    if (!query.Select(selector, n)) break;
    std::string value;
    static_cast<void>(query.GetText(QEMJOB_NP_QUERY_CERT_VALUE, value));
    CqemCertificate certificate;
    if (!ParsesAsCertificate(value, certificate)) continue;
    CqemCardEntryJob job(registrar, kQemCardJobRegisterKey);
    if (!job.IsOpen()) continue;
    static_cast<void>(job.Set(QEMJOB_NP_TOKEN_CERTIFICATE, value));
    static_cast<void>(job.Commit());
  }
}

DWORD RegisterPkcs15Card(const CqemCardAppContext& context, const VARIANT& vValue, LONG* plResult) {
  const CqemCardRegistrar registrar(context.cardInterface, static_cast<DWORD>(vValue.lVal));
  std::string atr, cardId, label;
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_ATR, atr));
  static_cast<void>(registrar.GetText(QEMJOB_NP_SC_NAME, cardId));
  if (registrar.CardOsModuleName() != context.row->cardOsModule) return 0;
  const LONG digest = qem::cardapp::DigestIdSecondOrder(context.settings[0]);
  if (!registrar.GetText(kQemCardP15Label, label)) {
    if (plResult) *plResult = 0;
    return 0;
  }
  static_cast<void>(registrar.SetText(kQemCardApplicationText, label));
  {
    const CqemCardEntryJob query(registrar, kQemCardJobCardData);
    if (query.IsOpen()) {
      RegisterPins(registrar, query);
      RegisterKeyCertificates(registrar, query, atr, cardId, digest);
      RegisterCertificateList(registrar, query, QEMJOB_NP_QUERY_TRUSTEDCERTIFICATE);
      RegisterCertificateList(registrar, query, QEMJOB_NP_QUERY_USEFULCERTIFICATE);
    }
  }
  if (plResult) *plResult = static_cast<LONG>(QEM_S_OK);
  return QEM_S_OK;
}

}  // namespace

QEM_CARDAPP_EXPORTS("qem2spk3.dll", RegisterPkcs15Card)
