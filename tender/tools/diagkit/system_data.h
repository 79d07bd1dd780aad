// CSystemData: what the support tool's analysis collects, and the report text laid out from it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tender/tools/diagkit/reader_entry.h"

namespace diagkit {

struct SystemLines {
  std::string operatingSystem, servicePack, laptop, language, timeAndDate, screenResolution,
      browserVersion, defaultBrowser, registryAccess, tenMark, pelmoSign, shellExtension,
      tokenBench, toolVersion;
};

// The environment section's values, each "" when the variable is missing; temp is the platform's
// temporary folder ($TMPDIR, else /tmp), as every program here takes it.
struct EnvironmentValues {
  std::string path, systemRoot, systemDrive, programFiles, temp, windir;
};

// The runtime libraries' names (Windows names) with "nicht vorhanden" each; ordered by bytes.
std::map<std::string, std::string> initialRuntimeTable();

struct CSystemData {
  std::vector<DriverEntry> drivers;
  std::vector<ReaderEntry> readers;
  SystemLines lines;
  std::map<std::string, std::string> runtimes = initialRuntimeTable();
  EnvironmentValues environment;
};

// The report: lines ended by CR LF, 74 dashes around each heading. `morvaneEdition` picks the
// trust centre's texts for the supported readers' heading and the shell extension's label.
std::string buildReport(const CSystemData& data, bool morvaneEdition);

}  // namespace diagkit
