// CSystemAnalysis: the support tool's one data object. Made with the card library's path (which
// it loads at once); the analysis thread runs its three steps, the dialog reads the report.
#pragma once

#include <string>

#include "tender/tools/diagkit/card_library.h"
#include "tender/tools/diagkit/system_collect.h"
#include "tender/tools/diagkit/system_data.h"

namespace diagkit {

class CSystemAnalysis {
 public:
  CSystemAnalysis(const std::string& cardLibraryPath, bool morvaneEdition);

  void probeDrivers();
  void collectSystemData(const CollectInputs& inputs);
  void listReaders();
  std::string buildReport() const;

  bool morvaneEdition() const { return m_morvaneEdition; }
  const CSystemData& data() const { return m_data; }

 private:
  std::vector<std::string> m_driverFiles;
  CSystemData m_data;
  CCardLibrary m_cardLibrary;
  bool m_morvaneEdition;
};

}  // namespace diagkit
