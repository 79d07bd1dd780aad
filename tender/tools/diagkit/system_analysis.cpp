/*
 * Binds one analysis run together: each step fills its own part of m_data through the namespace's
 * free function of the same name, and buildReport lays out what is there. The diagkit:: prefix
 * keeps those calls from finding the member itself.
 */
#include "tender/tools/diagkit/system_analysis.h"

#include "tender/tools/diagkit/card_readers.h"
#include "tender/tools/diagkit/driver_probe.h"

namespace diagkit {

CSystemAnalysis::CSystemAnalysis(const std::string& cardLibraryPath, bool morvaneEdition)
    : m_driverFiles(driverFileList()), m_cardLibrary(cardLibraryPath), m_morvaneEdition(morvaneEdition) {}

void CSystemAnalysis::probeDrivers() { m_data.drivers = diagkit::probeDrivers(m_driverFiles); }

void CSystemAnalysis::collectSystemData(const CollectInputs& inputs) {
  diagkit::collectSystemData(m_data, inputs);
}

void CSystemAnalysis::listReaders() { m_data.readers = diagkit::listReaders(m_cardLibrary); }

std::string CSystemAnalysis::buildReport() const { return diagkit::buildReport(m_data, m_morvaneEdition); }

}  // namespace diagkit
