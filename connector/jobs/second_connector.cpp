// The second connector's binding, its forwards, its mode and the SignedData built around its
// signature of the signed attributes.
#include "connector/jobs/second_connector.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "connector/jobs/card_jobs.h"
#include "connector/connection/connector_ids.h"
#include "connector/jobs/connector_state.h"
#include "connector/jobs/local_jobs.h"
#include "connector/connection/variant_text.h"
#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signed_data.h"
#include "core/cms/signer_info.h"
#include "core/crypto/digest.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_commands.h"
#include "platform/os/file.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/win_errors.h"

using namespace qem::cnn;

namespace {

// What a call to the second connector finds in its result before the call.
constexpr LONG kUnanswered = E_FAIL;
// Used when no hash was set (m_lHashId is 0). kFallbackHash takes the place of a number the
// signing code does not handle, and it also makes the certificate hash among the signed
// attributes, whichever hash was chosen.
constexpr LONG kDefaultHash = 1216;
constexpr LONG kFallbackHash = 1212;
constexpr DWORD kFormatMask = 0x7FFF;
constexpr DWORD kFormatDetached = 1;
constexpr DWORD kFormatPdf = 16;
constexpr char kEditionDefault[] = "Quillbox";
constexpr char kVersionText[] = "2.1.8.2";

// The loaded module and its entry points, kept together because the pointers are valid only as
// long as the module stays loaded. Copying adds no reference to the module: after an assignment
// both copies mean the same load, and just one of them may free it.
struct SecondBinding {
  HMODULE module = nullptr;
  LONG (*initialize)(const char*) = nullptr;
  LONG (*setJob)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*setData)(VARIANT, VARIANT, LONG, LONG*) = nullptr;
  LONG (*doJob)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*getData)(VARIANT, LONG, VARIANT*, LONG*) = nullptr;
  LONG (*closeJob)(LONG, LONG*) = nullptr;
  LONG (*clearData)(VARIANT, LONG, LONG*) = nullptr;
  LONG (*release)() = nullptr;

  bool IsBound() const noexcept { return module != nullptr; }
  // Clears the pointers together with the handle, so IsBound() turns false and no call can reach
  // code that has been unloaded. Harmless without a module.
  void Unbind() noexcept {
    if (module) FreeLibrary(module);
    *this = SecondBinding{};
  }
};

SecondBinding& Second() {
  // One binding shared by all functions here. A rebind changes the object in place, so references
  // to it stay valid but may find it unbound.
  static SecondBinding binding;
  return binding;
}

template <class F>
bool Resolve(HMODULE module, const char* name, F& into) {
  // The cast takes the type from the field and nothing compares it with the export, so a signature
  // in SecondBinding must be kept equal to the module's by hand.
  into = reinterpret_cast<F>(GetProcAddress(module, name));
  return into != nullptr;
}

std::string OwnFolder(const CqemConnectorState& state) {
  const std::string path = platform::ModulePath(state.m_ownModule);
  const std::size_t cut = path.find_last_of("/\\");
  // Keeps the separator, so the module's file name can follow directly; a path without one gives
  // an empty folder.
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// DER: one element of tag and content, and a SEQUENCE of elements.
CqemString Element(BYTE tag, const CqemString& content) {
  CqemString out;
  // Failures leave as std::bad_alloc, which lets the builders below nest their calls without
  // checking each step.
  if (content.WrapTlv(tag, out) != 1) throw std::bad_alloc();
  return out;
}

// Takes pointers to avoid copying the parts; they must not be null. An empty part is left out, not
// treated as an error.
CqemString Joined(std::initializer_list<const CqemString*> parts) {
  CqemString out;
  for (const CqemString* part : parts)
    if (!part->IsEmpty() && out.AppendBytes(part->GetData(), part->GetLength()) != 1)
      throw std::bad_alloc();
  return out;
}

CqemString Bytes(const void* data, DWORD length) {
  CqemString out;
  if (out.SetBytes(data, length) != 1) throw std::bad_alloc();
  return out;
}

// An Attribute: SEQUENCE { type OID (its DER), SET { value } }.
CqemString Attribute(const CqemString& typeDer, const CqemString& value) {
  // The value has to be a complete DER element already, since it becomes the content of the SET as
  // it is.
  const CqemString values = Element(0x31, value);
  return Element(0x30, Joined({&typeDer, &values}));
}

// X.690 11.6: SET OF components in ascending order of their encodings.
bool DerLess(const CqemString& a, const CqemString& b) {
  const DWORD n = std::min(a.GetLength(), b.GetLength());
  // memcmp compares bytes as unsigned, as DER demands: 0x7F sorts before 0x81. It is not called
  // for a length of 0, where the data pointers may be null.
  const int c = n ? std::memcmp(a.GetData(), b.GetData(), n) : 0;
  if (c != 0) return c < 0;
  // Reached when one encoding is the beginning of the other; the shorter one then goes first.
  return a.GetLength() < b.GetLength();
}

CqemString UtcTimeNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  // Splits the clock into whole days, which give the calendar date, and the rest, which gives the
  // time of day. system_clock counts in UTC, so no zone is applied.
  const auto days = floor<std::chrono::days>(now);
  const year_month_day date(days);
  const hh_mm_ss time(floor<seconds>(now - days));
  char text[40];
  // Each field is padded to two digits, so the text has 13 characters whatever the time: 7:08:09
  // ends in "070809Z". The fixed length passed to Bytes below depends on this.
  std::snprintf(text, sizeof text, "%02d%02u%02u%02d%02d%02dZ", static_cast<int>(date.year()) % 100,
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return Bytes(text, 13);
}

// The header length of a DigestInfo of the hash: what is left is the digest.
DWORD DigestInfoHeader(LONG hash) {
  // The lengths belong to the hash numbers CqemSignThroughSecond lets through, with 1216 to 1218
  // sharing the default. A further hash needs its own length here, or the digest would be cut at
  // the wrong byte.
  switch (hash) {
    case 1211:
    case 1212:
      return 15;
    case 1215:
      return 18;
    default:
      return 19;
  }
}

// The signed attributes, each a whole Attribute, in the order the signature lists them.
std::vector<CqemString> SignedAttributes(const CqemCertificate& certificate, const CqemString& digest) {
  // The tables hold complete DER elements, tag and length included, so they are joined to other
  // elements without being wrapped again.
  static const BYTE kOwnArc[] = {0x06, 0x09, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01};
  static const BYTE kEdition[] = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x01};
  static const BYTE kVersion[] = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02};
  static const BYTE kContentType[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03};
  static const BYTE kData[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
  static const BYTE kMessageDigest[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04};
  static const BYTE kSigningCertificate[] = {0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D,
                                             0x01, 0x09, 0x10, 0x02, 0x0C};
  static const BYTE kSigningTime[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05};

  // Read anew for every signature and placed among the signed bytes, so it cannot be altered in a
  // finished signature without breaking it.
  const CqemString editionName = CqemEditionName();
  const CqemString editionOid = Bytes(kEdition, sizeof kEdition), versionOid = Bytes(kVersion, sizeof kVersion);
  const CqemString editionText = Element(0x0C, editionName);
  // One is taken off the size to keep the terminating zero out of the signed text.
  const CqemString versionText = Element(0x0C, Bytes(kVersionText, sizeof kVersionText - 1));
  const CqemString edition = Element(0x30, Joined({&editionOid, &editionText}));
  const CqemString version = Element(0x30, Joined({&versionOid, &versionText}));
  const CqemString product = Element(0x30, Joined({&edition, &version}));

  CqemString certificateHash;
  // With false as the last argument the bare digest is made, as the OCTET STRING below needs it;
  // the calls with true make a whole DigestInfo.
  if (CqemDigest(kFallbackHash, certificate.m_der, certificateHash, false) != 1) throw std::bad_alloc();
  const CqemString hashElement = Element(0x04, certificateHash);
  // 0xA4 is the explicit tag [4], directoryName in a GeneralName. It goes around the issuer's
  // Name, which must be a whole element.
  const CqemString directoryName = Element(0xA4, certificate.m_issuerName);
  const CqemString generalNames = Element(0x30, directoryName);
  const CqemString issuerSerial = Element(0x30, Joined({&generalNames, &certificate.m_serialNumber}));
  const CqemString certId = Element(0x30, Joined({&hashElement, &issuerSerial}));
  // The inner SEQUENCE is the list of certificate identifiers, here with a single entry, and the
  // outer one is the attribute's value.
  const CqemString signingCertificate = Element(0x30, Element(0x30, certId));

  return {Attribute(Bytes(kOwnArc, sizeof kOwnArc), product),
          Attribute(Bytes(kContentType, sizeof kContentType), Bytes(kData, sizeof kData)),
          Attribute(Bytes(kMessageDigest, sizeof kMessageDigest), Element(0x04, digest)),
          Attribute(Bytes(kSigningCertificate, sizeof kSigningCertificate), signingCertificate),
          Attribute(Bytes(kSigningTime, sizeof kSigningTime), Element(0x17, UtcTimeNow()))};
}

// The second connector's signature of the DigestInfo with the selected token (job 0x2001 there).
bool SecondSign(CqemConnectorState& state, const CqemString& digestInfo, CqemString& signature) {
  SecondBinding& second = Second();
  if (!second.IsBound()) return false;
  LONG result = kUnanswered;
  (void)second.setJob(platform::NumberVariant(kJobSignDigest), 0, &result);
  // Returns without closeJob, because no job was set that would have to be closed.
  if (!CqemSucceeded(static_cast<DWORD>(result))) return false;
  platform::OwnedVariant reader, data;
  CqemSetVariantText(reader.Ptr(), state.m_token.reader);
  // If the digest cannot be put into a variant, the steps up to closeJob are skipped, but the job
  // set above is still closed.
  bool ok = CqemSucceeded(CqemSetVariantBase64(data.Ptr(), digestInfo));
  // The command prepared for the other formats is dropped here, so it cannot be sent by a later
  // run.
  VariantClear(&state.m_secondCommand);
  if (ok) {
    // The result is put back to kUnanswered before each call; otherwise a call that stores nothing
    // would seem to succeed with the answer of the one before.
    result = kUnanswered;
    (void)second.setData(platform::NumberVariant(QEMJOB_NP_SCT_NAME), reader.Get(), 0, &result);
    result = kUnanswered;
    (void)second.setData(platform::NumberVariant(QEMJOB_NP_INPUTDATA), data.Get(), 0, &result);
    result = kUnanswered;
    (void)second.setData(platform::NumberVariant(QEMJOB_NP_JOB_SESSION), state.m_jobSession, 0, &result);
    VARIANT none;
    VariantInit(&none);
    result = kUnanswered;
    (void)second.doJob(none, 0, &result);
    ok = CqemSucceeded(static_cast<DWORD>(result));
  }
  if (ok) {
    platform::OwnedVariant value;
    result = kUnanswered;
    (void)second.getData(platform::NumberVariant(QEMJOB_NP_OUTPUTDATA), 0, value.Ptr(), &result);
    CqemString text = CqemVariantText(value.Get());
    // Success needs an answer that decodes to at least one byte, not just a good result.
    ok = CqemSucceeded(static_cast<DWORD>(result)) && !text.IsEmpty() &&
         signature.Base64Decode(text) == 1 && !signature.IsEmpty();
  }
  // Runs after a failure too, so the second connector is free for its next job. The answer does
  // not change ok, as the signature has been fetched by now.
  result = kUnanswered;
  (void)second.closeJob(0, &result);
  return ok;
}

// The SignedData over a DigestInfo of the content: DER into out.
bool BuildSignedData(CqemConnectorState& state, LONG hash, const CqemString& digestInfo, CqemString& out) {
  // The certificate comes from CqemSecondOpen, which leaves none when the token's could not be
  // decoded; without it there is neither a signer identifier nor a certificate hash.
  if (!state.m_selectedCertificate) return false;
  LONG signatureId = 0;
  CqemString digestAlgorithm, signatureAlgorithm;
  if (!CqemAlgorithmIdentifiers(hash, signatureId, digestAlgorithm, signatureAlgorithm)) return false;
  const DWORD header = DigestInfoHeader(hash);
  // Also keeps the unsigned subtraction below from wrapping. A DigestInfo of 35 bytes with a
  // header of 15 leaves a digest of 20; one of 15 bytes or fewer is refused.
  if (digestInfo.GetLength() <= header) return false;
  const CqemString digest = Bytes(digestInfo.GetData() + header, digestInfo.GetLength() - header);

  // Sorted as a DER SET OF wants them (the kernel's signer does the same).
  std::vector<CqemString> attributes = SignedAttributes(*state.m_selectedCertificate, digest);
  std::sort(attributes.begin(), attributes.end(), DerLess);
  CqemString content;
  for (const CqemString& attribute : attributes)
    if (content.AppendBytes(attribute.GetData(), attribute.GetLength()) != 1) return false;
  CqemString attributesDigestInfo;
  // CMS has the signature made over the attributes under the SET tag 0x31, not under the tag they
  // carry inside the SignerInfo. So the wrapped form is hashed here, while the bare content goes
  // into the signer below. Both have to come from the same sorted bytes, or the signature will not
  // verify.
  if (CqemDigest(static_cast<DWORD>(hash), Element(0x31, content), attributesDigestInfo, true) != 1) return false;
  CqemString signature;
  // The token is asked last among the steps that are likely to fail, after certificate, hash and
  // digest have been checked.
  if (!SecondSign(state, attributesDigestInfo, signature)) return false;

  const CqemCertificate& certificate = *state.m_selectedCertificate;
  auto signer = std::make_unique<CqemSignerInfo>();
  // CMS prescribes version 1 for a signer identified by issuer and serial number, which is the
  // identifier built next.
  signer->m_version.m_dwValue = 1;
  if (Joined({&certificate.m_issuerName, &certificate.m_serialNumber}).WrapTlv(0x30, signer->m_sidDer) != 1)
    return false;
  signer->m_digestAlgorithmDer.Assign(digestAlgorithm);
  signer->m_signatureAlgorithmDer.Assign(signatureAlgorithm);
  signer->m_signedAttributes.Assign(content);
  signer->m_signature.Assign(signature);
  // The signed content itself is not put in, so a verifier needs the document beside this
  // SignedData.
  CqemSignedData signedData;
  signedData.m_version.m_dwValue = 1;
  signedData.m_digestAlgorithms.Assign(digestAlgorithm);
  // The list takes ownership of what it is given, so it gets a copy; the state keeps its own
  // certificate for further signatures.
  if (!CqemSucceeded(signedData.m_certificates.Add(std::make_unique<CqemCertificate>(certificate))))
    return false;
  if (!CqemSucceeded(signedData.m_signerInfos.Add(std::move(signer)))) return false;
  return signedData.EncodeDer(out, TRUE) == 1;
}

}  // namespace

CqemString CqemEditionName() {
  CqemString name(kEditionDefault);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillbox\\Connector", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return name;
  char buffer[256] = {};
  // One byte of the buffer is held back for a terminating zero. A value that does not fit makes
  // the query fail, and the default name stays.
  DWORD size = sizeof buffer - 1;
  if (RegQueryValueExA(key, "EditionName", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    // A registry text may be stored without its terminating zero, so one is written behind the
    // bytes received: a size of 8 puts it at index 8.
    buffer[std::min<DWORD>(size, sizeof buffer - 1)] = 0;
    if (buffer[0]) name.SetText(buffer);
  }
  RegCloseKey(key);
  return name;
}

LONG CqemBindSecondConnector(CqemConnectorState& state, const char* text) {
  SecondBinding& second = Second();
  // The old binding goes first, so when any later step fails no second connector is bound, not the
  // previous one.
  second.Unbind();
  const std::string path = OwnFolder(state) + platform::ModuleFile("qemCnnMSign.dll");
  const HMODULE module = LoadLibraryA(path.c_str());
  if (!module) return static_cast<LONG>(QEM_E_INVALID_PARAMETER);
  SecondBinding bound;
  bound.module = module;
  // The chain stops at the first missing name. A module lacking even one entry point is refused as
  // a whole, which is why the other functions check IsBound() and not the single pointers.
  if (!Resolve(module, "KAVR_InitializeAPI", bound.initialize) || !Resolve(module, "KAVR_SetJob", bound.setJob) ||
      !Resolve(module, "KAVR_SetData", bound.setData) || !Resolve(module, "KAVR_DoJob", bound.doJob) ||
      !Resolve(module, "KAVR_GetData", bound.getData) || !Resolve(module, "KAVR_CloseJob", bound.closeJob) ||
      !Resolve(module, "KAVR_ClearData", bound.clearData) || !Resolve(module, "KAVR_ReleaseAPI", bound.release)) {
    FreeLibrary(module);
    return static_cast<LONG>(QEM_E_MODULE_INCOMPLETE);
  }
  const LONG initialised = bound.initialize(text);
  // A negative answer is a failure and is returned unchanged, after the module has been freed.
  if (initialised < 0) {
    FreeLibrary(module);
    return initialised;
  }
  // Published only after loading, resolving and initialising have all succeeded, so the binding is
  // never half filled. From here the module belongs to it, and Unbind frees it.
  second = bound;
  return initialised;
}

DWORD CqemSecondSetJob(const VARIANT& jobId, LONG flags) {
  SecondBinding& second = Second();
  // The three forwards answer QEM_E_EXCEPTION themselves when nothing is bound; otherwise the
  // second connector's own result is passed on.
  if (!second.IsBound()) return QEM_E_EXCEPTION;
  LONG result = kUnanswered;
  (void)second.setJob(jobId, flags, &result);
  return static_cast<DWORD>(result);
}

DWORD CqemSecondSetData(const VARIANT& dataId, const VARIANT& value, LONG flags) {
  SecondBinding& second = Second();
  if (!second.IsBound()) return QEM_E_EXCEPTION;
  LONG result = kUnanswered;
  (void)second.setData(dataId, value, flags, &result);
  return static_cast<DWORD>(result);
}

DWORD CqemSecondGetData(const VARIANT& dataId, LONG flags, VARIANT* value) {
  SecondBinding& second = Second();
  // A null target is refused here, before the module could be asked to write to it.
  if (!second.IsBound() || !value) return QEM_E_EXCEPTION;
  LONG result = kUnanswered;
  (void)second.getData(dataId, flags, value, &result);
  return static_cast<DWORD>(result);
}

// Runs the job that was set through CqemSecondSetJob before, so that call has to come first. On
// success the connector goes into second mode and takes over reader, certificate and container of
// the token.
DWORD CqemSecondOpen(CqemConnectorState& state, LONG flags) {
  SecondBinding& second = Second();
  if (!second.IsBound()) return QEM_E_EXCEPTION;
  VARIANT none;
  VariantInit(&none);
  LONG result = kUnanswered;
  (void)second.doJob(none, flags, &result);
  // A failed run leaves the mode, the token data and the selected certificate as they were.
  if (!CqemSucceeded(static_cast<DWORD>(result))) return static_cast<DWORD>(result);
  state.m_bSecondMode = true;
  const auto read = [&](DWORD id) {
    platform::OwnedVariant value;
    LONG got = kUnanswered;
    (void)second.getData(platform::NumberVariant(id), 0, value.Ptr(), &got);
    return CqemVariantText(value.Get());
  };
  state.m_token.reader = read(QEMJOB_NP_SCT_NAME);
  state.m_token.certificate = read(QEMJOB_NP_TOKEN_CERTIFICATE);
  state.m_token.container = read(QEMJOB_NP_TOKEN_CONTAINER);
  auto certificate = std::make_unique<CqemCertificate>();
  CqemString text = state.m_token.certificate;
  // The reset matters when an earlier token was open: its certificate must not end up in a
  // signature made with the new one. The open still succeeds without a certificate, but
  // BuildSignedData then refuses.
  if (certificate->m_der.Base64Decode(text) == 1 && certificate->Decode() == 1)
    state.m_selectedCertificate = std::move(certificate);
  else
    state.m_selectedCertificate.reset();
  return static_cast<DWORD>(result);
}

void CqemSecondClose(CqemConnectorState& state) {
  SecondBinding& second = Second();
  // Done before the binding is checked, so the mode ends even when no second connector is bound
  // any more.
  state.m_bSecondMode = false;
  if (!second.IsBound()) return;
  VARIANT none;
  VariantInit(&none);
  LONG result = kUnanswered;
  (void)second.doJob(none, 0, &result);
}

// Takes the items for the jobs handled in second mode and keeps them in the state until
// CqemSignThroughSecond runs. Other jobs, unknown items and wrong types are answered with
// QEM_E_INVALID_PARAMETER.
DWORD CqemSecondModeSetData(CqemConnectorState& state, DWORD jobId, DWORD dataId, const VARIANT& value) {
  if (jobId == kJobSecondClose) {
    if (dataId == QEMJOB_NP_JOB_SESSION && value.vt == VT_BSTR) {
      VariantClear(&state.m_jobSession);
      // A flat copy, made because VariantCopy wants a source that is not const. It shares its text
      // with value and so must not be cleared.
      VARIANT copy = value;
      return SUCCEEDED(VariantCopy(&state.m_jobSession, &copy)) ? QEM_S_OK : QEM_E_MEMORY;
    }
    return dataId == QEMJOB_NP_TOKEN_CONTAINER ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
  }
  if (jobId != kJobSignFile && jobId != kJobSignDigest) return QEM_E_INVALID_PARAMETER;
  // File names belong to kJobSignFile alone. For kJobSignDigest they fall through to the switch
  // and are refused there.
  if (jobId == kJobSignFile && value.vt == VT_BSTR &&
      (dataId == QEMJOB_NP_INPUTFILENAME || dataId == QEMJOB_NP_SIGNATUREFILENAME)) {
    (dataId == QEMJOB_NP_INPUTFILENAME ? state.m_secondInput : state.m_secondOutput) = CqemVariantText(value);
    return QEM_S_OK;
  }
  switch (dataId) {
    case QEMJOB_NP_ALGDIGEST:
      // 0 stands for no hash. A refused item leaves 0 behind too, and signing then takes
      // kDefaultHash.
      state.m_lHashId = value.vt == VT_BSTR ? CqemHashIdOfName(CqemVariantText(value)) : 0;
      return state.m_lHashId != 0 ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
    case QEMJOB_NP_SIGNATUREFORMAT:
      state.m_dwSecondFormat = static_cast<DWORD>(value.vt == VT_I2 ? value.iVal : value.lVal);
      return QEM_S_OK;
    case QEMJOB_NP_INPUTDATA: {
      if (value.vt != VT_BSTR) return QEM_E_INVALID_PARAMETER;
      CqemString text = CqemVariantText(value);
      CqemString decoded, hex;
      // Decoded into locals first, so a text that is not valid base64 leaves the earlier digest
      // and command in place.
      if (decoded.Base64Decode(text) != 1 || decoded.ToHex(2, hex) != 1) return QEM_E_INVALID_PARAMETER;
      state.m_secondDigestInfo = decoded;
      // Frees the old command before the variant is filled again. The digest is kept in two forms:
      // decoded for the SignedData, and as the hexadecimal text of a card command for the
      // remaining formats.
      VariantClear(&state.m_secondCommand);
      CqemSetVariantText(&state.m_secondCommand,
                         CqemString((std::string(kQemPsoSignHeaderText) + "23" + hex.GetText() + "00").c_str()));
      return QEM_S_OK;
    }
    case QEMJOB_NP_TOKEN_CONTAINER:
      return QEM_S_OK;
    // Checked for its type but not kept; the session used for signing is the one stored under
    // kJobSecondClose.
    case QEMJOB_NP_JOB_SESSION:
      return value.vt == VT_BSTR ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
    default:
      return QEM_E_INVALID_PARAMETER;
  }
}

// Two ways to sign: formats 1 and 16 get a SignedData built here, and other formats get the card's
// raw answer. The result goes into stored, so a returned 0 alone does not mean that there is a
// signature.
DWORD CqemSignThroughSecond(CqemConnectorState& state, DWORD jobId, DWORD& stored) {
  const DWORD format = state.m_dwSecondFormat & kFormatMask;
  if (jobId == kJobSignFile && format == kFormatPdf) {
    // The connector's own PDF signing driver is not part of this build.
    stored = QEM_E_NOT_SUPPORTED;
    return QEM_E_NOT_SUPPORTED;
  }
  const LONG chosen = state.m_lHashId != 0 ? state.m_lHashId : kDefaultHash;
  // The content's digest is made with the hash the SignerInfo names.
  const LONG hash = chosen == 1211 || chosen == 1212 || (chosen >= 1215 && chosen <= 1218) ? chosen : kFallbackHash;
  CqemString digestInfo;
  if (jobId == kJobSignFile && format == kFormatDetached) {
    CqemString content;
    if (state.m_secondInput.IsEmpty() || content.LoadFile(state.m_secondInput.GetText()) != 1 ||
        CqemDigest(static_cast<DWORD>(hash), content, digestInfo, true) != 1) {
      stored = QEM_E_INVALID_PARAMETER;
      return QEM_E_EXCEPTION;
    }
  } else {
    // Taken from an earlier QEMJOB_NP_INPUTDATA item. It has to be a DigestInfo of the hash
    // settled above, since its header is cut off by that hash's length.
    digestInfo = state.m_secondDigestInfo;
  }
  // Cleared before the attempt, so a failed run does not leave the previous signature to be read
  // as the new one.
  VariantClear(&state.m_secondSignature);
  if (format != kFormatDetached && format != kFormatPdf) {
    // The card's own signature command through the kernel; the status word is cut off.
    CqemString response;
    stored = CqemTransmitCardCommand(state.m_token.reader, state.m_secondCommand, state.m_jobSession, response);
    // A command is good for one run; the next signature needs its input data set again.
    VariantClear(&state.m_secondCommand);
    CqemString bytes;
    // At least the two status bytes must be there, or the subtraction below would wrap. An answer
    // of 258 bytes leaves a signature of 256.
    if (CqemSucceeded(stored) && bytes.Base64Decode(response) == 1 && bytes.GetLength() >= 2) {
      CqemString value;
      if (value.SetBytes(bytes.GetData(), bytes.GetLength() - 2) == 1)
        (void)CqemSetVariantBase64(&state.m_secondSignature, value);
    }
    return 0;
  }
  CqemString signedData;
  if (!BuildSignedData(state, hash, digestInfo, signedData)) {
    stored = QEM_E_EXCEPTION;
    return QEM_E_EXCEPTION;
  }
  stored = QEM_S_OK;
  (void)CqemSetVariantBase64(&state.m_secondSignature, signedData);
  if (jobId == kJobSignFile) {
    // Here the format can only be the detached one, whose input name was found not empty when the
    // content was loaded. Without an output name the suffix is added to the whole name: "a.txt"
    // gives "a.txt.p7s".
    const CqemString out = state.m_secondOutput.IsEmpty()
                               ? CqemString((std::string(state.m_secondInput.GetText()) + ".p7s").c_str())
                               : state.m_secondOutput;
    // CREATE_ALWAYS replaces an existing file of that name. If saving fails the result is an
    // error, although m_secondSignature already holds the signature.
    if (!CqemSucceeded(signedData.SaveFile(out.GetText(), CREATE_ALWAYS))) {
      stored = QEM_E_EXCEPTION;
      return QEM_E_EXCEPTION;
    }
  }
  return 0;
}
