// The test side of testing/ifd_pinpad: a reader line for PcscDaemon and the pad's script.
//
// PinpadLine gives one reader, "<name> 00 00", whose card (testing/cardsim's VpcdCard) connects
// to port. PinpadScript writes the script file the driver reads at each call (see
// ifd_pinpad.cpp for its keys) and reads back the driver's log of control calls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/pcsc/pcsc_daemon.h"

namespace qem::testing {

// The control code the driver gives feature tag t.
constexpr unsigned long PinpadFeatureCode(int tag) { return 0x42330000ul + tag; }

// The control code of EstablishPACEChannel (SCARD_CTL_CODE(3532) as pcsc-lite numbers it).
constexpr unsigned long kPinpadPaceControl = 0x42000000ul + 3532;

class PinpadScript final {
 public:
  // The script file at path (written empty: features 6 7, the pad answering ok).
  explicit PinpadScript(std::string path);
  const std::string& Path() const noexcept { return m_path; }
  // Sets one key ("features", "reader", "pin", "new", "pad", "keys", "can") and rewrites the
  // file.
  void Set(const std::string& key, const std::string& value);
  // The control calls logged so far, "<code> <input in hex>" each, and forgetting them.
  std::vector<std::string> TakeLog();

 private:
  void Write();

  std::string m_path;
  std::map<std::string, std::string> m_values;
};

PcscReaderLine PinpadLine(const std::string& name, int port, const PinpadScript& script);
std::string PinpadReaderName(const std::string& name);

// qem0ccid, the pad reader's token module, takes its texts in the options server's language:
// registers the staged options server qemCFGo in this run's registry and sets the language
// "deu". False when the server could not be registered.
bool GivePinpadModuleLanguage();

}  // namespace qem::testing
