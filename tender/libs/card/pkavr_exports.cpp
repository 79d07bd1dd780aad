// The PKAVR_ exports over ConnectorBridge. None takes the library lock; none lets an exception
// out. Every step whose status is 0 or less ends the call with it, the open job closed and the
// connector released.
#include <cstring>
#include <set>

#include "platform/contract/result_codes.h"
#include "tender/libs/card/connector_bridge.h"
#include "tender/libs/card/pkavr_call.h"
#include "tender/libs/card/pelmo_card.h"
#include "tender/libs/card/pkavr.h"
#include "tender/libs/card/pkavr_signer.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"

using pelmo::card::ConnectorBridge;

using namespace pelmo::card::pkavr;

// Signs a text in one job. The signature is handed to the caller's write function only after all
// steps succeeded; on a failure the function isn't called.
PELMO_EXPORT int32_t PKAVR_signData(int32_t window, PelmoOutput_C* signature, const char* text) {
  return guarded([&] {
    Call call(true);
    std::string value;
    call.open(kSignData)
        .step([&](ConnectorBridge& b) { return b.setText(kInputData, text); })
        .step([&](ConnectorBridge& b) { return b.setNumber(kSignatureFormat, 1); })
        .step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); })
        .run(0)
        .step([&](ConnectorBridge& b) { return b.getText(kOutputData, value); });
    // The status is taken before close(), which would replace it with the status of closing the
    // job.
    const std::int32_t result = call.status();
    // After a failed step the job stays open here and the destructor of Call closes it, before it
    // releases the connector.
    if (call.ok()) call.close();
    // The signature reaches the caller instead of being dropped.
    if (CqemSucceeded(result) && signature && signature->functions && signature->functions[0])
      reinterpret_cast<PelmoWriteFn>(const_cast<void*>(signature->functions[0]))(signature->context, value.data(),
                                                              static_cast<int>(value.size()));
    return result;
  });
}

// The C form has no name to show, so it passes an empty one, which the called form skips. That
// form also carries the guard, so none is needed here.
PELMO_EXPORT int32_t PKAVR_signFile(int32_t window, const char* input, std::string* certificate,
                                    const char* output) {
  return pelmo::card::PKAVR_signFile(window, input, std::string(), certificate, output);
}

namespace {

// Shared by both digest exports. The job and the input item must belong together: kDigestData with
// kInputData, kDigestFile with kInputFile. Call(false) leaves the card library as it is, because
// Pelmo_exit isn't run for a digest.
std::int32_t digest(char** target, std::int32_t job, std::uint32_t inputId, const char* input,
                    const char* algorithm) {
  Call call(false);
  std::string value;
  call.open(job)
      .step([&](ConnectorBridge& b) { return b.setText(inputId, input); })
      .step([&](ConnectorBridge& b) { return b.setText(kAlgDigest, algorithm); })
      .run(0)
      .step([&](ConnectorBridge& b) { return b.getText(kDigestValue, value); });
  const std::int32_t result = call.status();
  if (CqemSucceeded(result) && target) {
    // One byte more than the text for the closing zero, so a text of 40 characters takes 41 bytes.
    // *target is written only on success; a caller must not delete it after a failure unless it
    // was set to null before.
    char* text = new char[value.size() + 1];
    std::memcpy(text, value.c_str(), value.size() + 1);
    *target = text;
  }
  call.close();
  return result;
}

}  // namespace

PELMO_EXPORT int32_t PKAVR_digestData(char** target, const char* text, const char* algorithm) {
  return guarded([&] { return digest(target, kDigestData, kInputData, text, algorithm); });
}

PELMO_EXPORT int32_t PKAVR_digestFile(char** target, const std::string* path,
                                      const char* algorithm) {
  return guarded([&] {
    // A null path goes on as empty text, and the job's status decides the result.
    return digest(target, kDigestFile, kInputFile, path ? path->c_str() : "", algorithm);
  });
}

// Checks a signature against a digest. Only the low byte of silent counts: 0x100 still shows the
// report, 0x101 does not.
PELMO_EXPORT int32_t PKAVR_verifySignature(int32_t window, const char* digestText,
                                           const char* signature, int32_t, int32_t silent,
                                           const char* text1, const char* text2,
                                           const char* text3) {
  return guarded([&] {
    Call call(true);
    const bool quiet = (silent & 0xFF) != 0;
    call.open(kVerifyDigest)
        .step([&](ConnectorBridge& b) { return b.setText(kDigest, digestText); })
        .step([&](ConnectorBridge& b) { return b.setText(kSignature, signature); });
    // The window and the report texts are set only when something is shown. If an earlier step
    // failed, these steps are skipped by the chain, so no check is needed here.
    if (!quiet) {
      call.step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); })
          .step([&](ConnectorBridge& b) { return b.setText(kReportFileName, text1); })
          .step([&](ConnectorBridge& b) { return b.setText(kReportDescription, text2); })
          .step([&](ConnectorBridge& b) { return b.setText(kReportText, text3); });
    }
    call.run(quiet ? kSilent : 0);
    const std::int32_t result = call.status();
    call.close();
    return result;
  });
}

// Builds an envelope with two jobs on one connector. The first lets the user choose certificates,
// which are read back and merged with the given ones; the second encrypts the file for at most 16
// of them. A failure in the first job ends the call before the second is opened.
PELMO_EXPORT int32_t PKAVR_encryptFile(int32_t window, const char* input, const char* output,
                                       std::vector<std::string>* given, int32_t* count) {
  return guarded([&] {
    std::vector<std::string> mine;
    // From here on the caller's vector is empty, whatever the result of the call.
    if (given) mine.swap(*given);  // the given list is the function's to destroy
    Call call(true);
    std::vector<std::string> chosen;
    // Hides the parameter of the same name, whose content is in mine by now. It holds the texts
    // without line breaks and blanks, since the certificates read back may be wrapped differently.
    std::set<std::string> given;
    for (const std::string& certificate : mine) given.insert(CertificateKey(certificate));
    call.open(kRegisterCerts2).step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); });
    // The given recipients stand in the dialog from the start: the user sees whom the envelope
    // is for and may confirm them alone.
    for (std::size_t k = 0; k < mine.size() && k < 16; ++k)
      call.step([&](ConnectorBridge& b) {
        return b.setText(kCertificate + static_cast<std::uint32_t>(k), mine[k].c_str());
      });
    call.run(0);
    // Reads the choice from consecutive items, kCertificate + 0 to + 15. The bridge is called
    // directly and not through step(), because the status that ends the list would otherwise count
    // as a failure of the call.
    for (std::uint32_t n = 0; n < 16 && call.ok(); ++n) {
      std::string text;
      const std::int32_t status = call.bridge().getText(kCertificate + n, text);
      if (EndsCertificateList(status)) break;
      if (status < 0) {
        // Feeds the error into the chain, so that ok() turns false, close() is passed over and the
        // destructor closes the job with flags 0.
        call.step([&](ConnectorBridge&) { return status; });
        break;
      }
      // A given recipient comes back chosen (or is still the job's item): it is added once below.
      if (given.count(CertificateKey(text)) == 0) chosen.push_back(text);
    }
    // Call keeps track of one open job only, so this one must be closed before the next open(). A
    // failing close also stops the call.
    call.close();
    if (!call.ok()) return call.status();
    const std::size_t c = chosen.size(), g = mine.size();
    // With 9 chosen and 8 given the sum is 17 and the call is refused. With 5 chosen and 12 given
    // it is also 17, but up to 5 chosen ones are let through and the given list is cut below.
    if (c + g > 16 && c >= 6) {
      // The number the user may choose: 8 given leave 16 - 8 = 8. From 11 given on it stays at 5,
      // so it never drops to 0.
      if (count) *count = static_cast<int32_t>(g < 11 ? 16 - g : 5);
      return static_cast<std::int32_t>(0xE100FFF1);
    }
    if (count) *count = 0;
    // The given certificates fill the places left, in their order. With 5 chosen and 12 given, 11
    // are taken, *count becomes 11 and the last one is left out.
    for (const std::string& certificate : mine) {
      if (chosen.size() >= 16) break;
      chosen.push_back(certificate);
      if (count) ++*count;
    }
    call.open(kEnvelopeFile)
        .step([&](ConnectorBridge& b) { return b.setText(kInputFile, input); })
        .step([&](ConnectorBridge& b) { return b.setText(kOutputFile, output); });
    for (std::size_t k = 0; k < chosen.size(); ++k)
      call.step([&](ConnectorBridge& b) {
        return b.setText(kCertificate + static_cast<std::uint32_t>(k), chosen[k].c_str());
      });
    // The recipients are settled by now and no window is set in this job, so it runs silently.
    call.run(kSilent);
    const std::int32_t result = call.status();
    call.close();
    return result;
  });
}

// Opens an envelope in a single job. The job is told the input file and the window only; no output
// name is set.
PELMO_EXPORT int32_t PKAVR_decryptFile(int32_t window, const char* input) {
  return guarded([&] {
    Call call(true);
    call.open(kDevelopeFile)
        .step([&](ConnectorBridge& b) { return b.setText(kInputFile, input); })
        .step([&](ConnectorBridge& b) { return b.setNumber(kWindow, window); })
        .run(0);
    const std::int32_t result = call.status();
    call.close();
    return result;
  });
}
