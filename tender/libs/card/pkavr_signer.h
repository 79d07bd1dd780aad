// The signing application's forms of the connector bridge, beside the PKAVR_ exports (whose
// contract stays): the encryption for an ordered set of recipients that asks for a choice only
// with a window, the verification with the environment's result display, the PEM marker strip
// and the busy indication, a hook the application installs (the library itself shows nothing).
// C++ functions exported from pelmocard2.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#define PELMO_CPP_EXPORT __attribute__((visibility("default")))

namespace pelmo::card {

// begin(context, text) with the untranslated text ("Sign", "Encrypt") when an operation starts
// to wait for the card, end(context) when it is over. Either may be null.
struct BusyHook {
  void* context = nullptr;
  void (*begin)(void* context, const char* text) = nullptr;
  void (*end)(void* context) = nullptr;
};
// Process-wide; an empty hook removes it.
PELMO_CPP_EXPORT void setBusyHook(const BusyHook& hook);

// One busy indication, ended at the latest when the holder goes.
class BusyIndication {
 public:
  BusyIndication() = default;
  ~BusyIndication() { end(); }
  BusyIndication(const BusyIndication&) = delete;
  BusyIndication& operator=(const BusyIndication&) = delete;
  void begin(const char* text);
  void end();

 private:
  bool m_active = false;
};

// PKAVR_signFile's steps with the name the kernel's signature request shows for the input file
// (kQemShownDataNameItem) set in the signing job after the input file: the caller signs a working
// file that stands for the document it names. An empty name sets nothing, as the C form.
PELMO_CPP_EXPORT std::int32_t PKAVR_signFile(std::int32_t window, const char* input,
                                             const std::string& shownName, std::string* certificate,
                                             const char* output);

// At most 16 certificates per envelope. With a window the user first chooses certificates
// (0xE100FFF1 and the allowed number in count when they leave no room for the recipients);
// then the recipients in ascending order fill the set up to 16. count is always written: the
// number of recipients taken (one also chosen counts, although it is given to the job once).
PELMO_CPP_EXPORT std::int32_t PKAVR_encryptFile(std::int32_t window, const char* input, const char* output,
                                                std::set<std::string> recipients, std::int32_t* count);
// Verifies a signature of the file and, unless silent, shows the environment's result display.
PELMO_CPP_EXPORT std::int32_t PKAVR_showVerificationResult(std::int32_t window, const char* signature,
                                                           const std::string& inputPath, bool silent);
// The bytes with the first "-----BEGIN CERTIFICATE-----" and then the first
// "-----END CERTIFICATE-----" removed; the line breaks around them stay.
PELMO_CPP_EXPORT std::string stripPemMarkers(const std::string& bytes);

}  // namespace pelmo::card
