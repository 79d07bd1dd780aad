/*
 * Signs files, encrypts them for a set of recipients and shows verification results, each as a
 * chain of steps on one connector that stops at the first failed step. Signing and encrypting with
 * a window take two jobs: the first lets the user choose, and what was chosen is read back and put
 * into the second. A job has to be closed before the next one is opened. Around the waiting phases
 * a process-wide hook tells the application that the library is busy, and the holder's destructor
 * ends that state on early returns and exceptions too.
 */
#include "tender/libs/card/pkavr_signer.h"

#include <algorithm>

#include "platform/automation/owned_variant.h"
#include "platform/contract/result_codes.h"
#include "tender/libs/card/pkavr_call.h"

namespace pelmo::card {

namespace {

constexpr std::size_t kMaxRecipients = 16;
// Up to this many chosen certificates are accepted even if the recipients then don't all fit, and
// the allowed number reported to the caller doesn't go below it.
constexpr std::size_t kFewestAllowed = 5;
constexpr std::int32_t kTooManyChosen = static_cast<std::int32_t>(0xE100FFF1);

BusyHook g_busy;

}  // namespace

// The struct is copied but its context is kept as a pointer, so the context must stay valid until
// the hook is replaced and no operation is running.
void setBusyHook(const BusyHook& hook) { g_busy = hook; }

void BusyIndication::begin(const char* text) {
  // A second begin() without an end() is ignored, so the hook sees its calls in pairs.
  if (m_active) return;
  m_active = true;
  if (g_busy.begin) g_busy.begin(g_busy.context, text);
}

void BusyIndication::end() {
  if (!m_active) return;
  // Cleared before the hook is called, so the destructor after an explicit end() doesn't report
  // the end twice.
  m_active = false;
  if (g_busy.end) g_busy.end(g_busy.context);
}

using namespace pkavr;

std::int32_t PKAVR_signFile(std::int32_t window, const char* input, const std::string& shownName,
                            std::string* certificate, const char* output) {
  return guarded([&] {
    BusyIndication busy;  // ends after the connector is released
    Call call(true);
    // Carries the token container from the selection job to the signing job, so it has to outlive
    // the close() between them.
    platform::OwnedVariant container;
    call.open(kRegisterCerts)
        .step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); })
        .run(0);
    // Begins only after the selection has returned with success; a cancelled or failed selection
    // shows no busy state.
    if (call.ok()) busy.begin("Sign");
    call.step([&](ConnectorBridge& b) {
          std::string text;
          const std::int32_t status = b.getText(kTokenCertificate, text);
          // Written as soon as the choice is known. If a later step fails, the caller still finds
          // a certificate here, so only the result tells whether the file was signed.
          if (CqemSucceeded(status) && certificate) *certificate = text;
          return status;
        })
        .step([&](ConnectorBridge& b) { return b.getData(kTokenContainer, 0, container.Ptr()); })
        .close()
        .open(kSignFile)
        .step([&](ConnectorBridge& b) { return b.setText(kInputFile, input); })
        .step([&](ConnectorBridge& b) {
          // 1 counts as success in the chain, so an empty name skips the item; 0 would end the
          // call.
          return shownName.empty() ? 1 : b.setText(kShownDataName, shownName.c_str());
        })
        .step([&](ConnectorBridge& b) { return b.setNumber(kSignatureFormat, 1); })
        .step([&](ConnectorBridge& b) { return output ? b.setText(kOutputFile, output) : 1; })
        .step([&](ConnectorBridge& b) { return b.setData(kTokenContainer, container.Get(), 0); })
        .step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); })
        .run(0);
    const std::int32_t result = call.status();
    call.close();
    return result;
  });
}

std::int32_t PKAVR_encryptFile(std::int32_t window, const char* input, const char* output,
                               std::set<std::string> recipients, std::int32_t* count) {
  return guarded([&] {
    // Done before the connector is loaded, so a call that fails early leaves 0 and not an old
    // value.
    if (count) *count = 0;
    BusyIndication busy;  // made first, so it ends after the connector is released
    Call call(true);
    if (!call.ok()) return call.status();
    std::set<std::string> chosen;
    std::set<std::string> given;
    for (const std::string& recipient : recipients) given.insert(CertificateKey(recipient));
    // Without a window there is no choice, and the recipients alone make up the set.
    if (window != 0) {
      call.open(kRegisterCerts2).step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); });
      // The given recipients stand in the dialog from the start (as in the C form).
      std::uint32_t k = 0;
      for (const std::string& recipient : recipients) {
        if (k >= kMaxRecipients) break;
        // n takes the number at the moment the lambda is made, so the items run from kCertificate
        // + 0 without gaps.
        call.step([&, n = k++](ConnectorBridge& b) { return b.setText(kCertificate + n, recipient.c_str()); });
      }
      call.run(0);
      if (call.ok()) busy.begin("Encrypt");
      for (std::uint32_t n = 0; n < kMaxRecipients && call.ok(); ++n) {
        std::string text;
        const std::int32_t status = call.bridge().getText(kCertificate + n, text);
        if (EndsCertificateList(status)) break;
        if (status < 0) {
          call.step([&](ConnectorBridge&) { return status; });
          break;
        }
        // A recipient confirmed in the dialog is left out here and inserted below in the caller's
        // own form. Otherwise a wrapped and an unwrapped text of one certificate would both stand
        // in the set.
        if (given.count(CertificateKey(text)) == 0) chosen.insert(text);
      }
      call.close();
      if (!call.ok()) return call.status();
      const std::size_t c = chosen.size(), p = recipients.size();
      if (c + p > kMaxRecipients && c > kFewestAllowed) {
        // The subtraction is unsigned, so more than 16 recipients must give 0 first. With 9
        // recipients room is 7 and 7 is reported; with 14 it is 2 and 5 is reported.
        const std::size_t room = p < kMaxRecipients ? kMaxRecipients - p : 0;
        if (count) *count = static_cast<std::int32_t>(std::max(room, kFewestAllowed));
        return kTooManyChosen;
      }
      busy.end();
    }
    for (const std::string& recipient : recipients) {
      // Checked before each insert, which keeps the set at 16. With 4 chosen and 14 recipients, 12
      // are taken and the last two in ascending order are dropped.
      if (chosen.size() >= kMaxRecipients) break;
      chosen.insert(recipient);
      if (count) ++*count;
    }
    call.open(kEnvelopeFile)
        .step([&](ConnectorBridge& b) { return b.setText(kInputFile, input); })
        .step([&](ConnectorBridge& b) { return b.setText(kOutputFile, output); });
    std::uint32_t k = 0;
    // k needs no bound here, because the set holds at most 16 texts and each takes the next item
    // number.
    for (const std::string& text : chosen)
      call.step([&](ConnectorBridge& b) { return b.setText(kCertificate + k++, text.c_str()); });
    call.run(kSilent);
    const std::int32_t result = call.status();
    call.close();
    return result;
  });
}

std::int32_t PKAVR_showVerificationResult(std::int32_t window, const char* signature, const std::string& inputPath,
                                          bool silent) {
  return guarded([&] {
    Call call(true);
    call.open(kShowVerifyResult)
        .step([&](ConnectorBridge& b) { return b.setText(kSignatureText, signature); })
        .step([&](ConnectorBridge& b) { return b.setText(kInputFile, inputPath.c_str()); });
    // The window is set only for the visible run; the silent one gets the kSilent flag instead.
    if (!silent) call.step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); });
    call.run(silent ? kSilent : 0);
    const std::int32_t result = call.status();
    call.close();
    return result;
  });
}

std::string stripPemMarkers(const std::string& bytes) {
  std::string text = bytes;
  for (const char* marker : {"-----BEGIN CERTIFICATE-----", "-----END CERTIFICATE-----"}) {
    // A missing marker is passed over, so text without these lines comes back unchanged.
    const std::size_t at = text.find(marker);
    if (at != std::string::npos) text.erase(at, std::char_traits<char>::length(marker));
  }
  return text;
}

}  // namespace pelmo::card
