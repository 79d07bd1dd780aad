// Stray copies of the reader and system libraries the suite's programs load by name.
//
// A copy of such a library in the installation folder or in a folder of LD_LIBRARY_PATH is
// found by the loader before the system's own. Such copies are noted on standard error and in
// the debug log, one line each, and left where they are: deleting files in folders the starter does not own (a PATH
// folder, another product's) destroys what is not ours.
#pragma once

#include <string>
#include <vector>

namespace qem::starter {

// The library names looked for, in order: pcsc-lite's, the CT-API drivers' and the C library.
std::vector<std::string> StrayLibraryNames();

// The stray copies found: for each name the first copy in the own folder or an
// LD_LIBRARY_PATH folder (in that order) that lies outside the system's library folders. Each
// is noted; nothing is deleted.
std::vector<std::string> NoteStrayLibraries(const std::string& ownFolder);

}  // namespace qem::starter
