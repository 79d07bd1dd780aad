// What the tests of a soft token left closed at start share: an installation whose soft token
// has no PIN stored (the kernel asks for it while it starts), and the check of the kernel host's
// log after one signature asked for once that prompt was cancelled.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace qem::testing {

inline constexpr char kClosedTokenMessage[] = "Es wurde kein verwendbares Zertifikat gefunden.";

// The installation's soft-token settings name its key file and no PIN.
inline void StoreNoSoftTokenPin(const std::string& installationFolder) {
  std::ofstream ini(installationFolder + "/qem0pfx.ini", std::ios::trunc);
  ini << "[qem0pfx.dll]\nName=" << installationFolder << "/Data/erika.p12\n";
}

inline std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The kernel's message in the host's log (the dialog script logs the text it answered): there
// once, naming the closed soft token and why; the PIN asked for once, at the start, not again.
inline void ExpectClosedTokenMessageOnce(const std::string& log) {
  const std::size_t box = log.find(kClosedTokenMessage);
  ASSERT_NE(box, std::string::npos) << log;
  const std::string said = log.substr(box, log.find("\": -> ", box) - box);
  EXPECT_NE(said.find("Soft-Token im Leser „Soft-Slot“"), std::string::npos) << said;
  EXPECT_NE(said.find("PIN-Eingabe abgebrochen"), std::string::npos) << said;
  EXPECT_EQ(Occurrences(log, kClosedTokenMessage), 1u) << "said once";
  EXPECT_EQ(Occurrences(log, "dialog 'dialog1000'"), 1u) << "the PIN was asked again";
}

}  // namespace qem::testing
