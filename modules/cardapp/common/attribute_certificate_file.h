// The attribute-certificate files that card applications write into the user's documents
// folder, sub-folder "AttributeCertificates".
#pragma once

#include <string>

namespace qem::cardapp {

// Writes the bytes as the file of that name (made safe as one file name) through a temporary
// file and a rename, so a reader never sees half a file; the folder is created when missing.
// False when the documents folder is unknown or the file could not be written.
bool WriteAttributeCertificate(const std::string& fileName, const std::string& bytes);

}  // namespace qem::cardapp
