// The support tool's first step: the CT-API driver files of the card-reader makers that are
// present, with their version records.
#pragma once

#include <string>
#include <vector>

#include "tender/tools/diagkit/reader_entry.h"

namespace diagkit {

// The makers' driver libraries by their Windows names, then the reader service's driver in the
// Windows folder, in the report's order.
std::vector<std::string> driverFileList();

// A ".dll" counts when it loads by its name (the platform's search of the program's folder,
// the added library folder and the installation), a ".sys" when it has a version record; the
// type is that of the file name, not of a folder in the path.
std::vector<DriverEntry> probeDrivers(const std::vector<std::string>& files);

}  // namespace diagkit
