// Helpers of the protocol tests: files, shell commands and certificates.
#pragma once

#include <string>
#include <vector>

#include "testing/files.h"

class CqemCertificate;
class CqemXmlWriter;

namespace qem::protocol::test {

// Paths below the program's temporary folder and whole-file reads, from testing/files.h.
using qem::testing::ReadWholeFile;
using qem::testing::TempPath;
bool FileExists(const std::string& path);
// Runs a /bin/sh command line: its exit code.
int Shell(const std::string& command);
// Single quotes for /bin/sh.
std::string Quote(const std::string& text);
// Loads and decodes a DER or PEM file: true when it decoded.
bool LoadCertificate(const std::string& path, CqemCertificate& certificate);
// True when xmllint accepts the file as well-formed XML; its messages go to message.
bool IsWellFormed(const std::string& path, std::string& message);
// The process-wide writer the protocol sections write through.
CqemXmlWriter& Writer();
// Number of occurrences of text in where.
int Count(const std::string& where, const std::string& text);
// The names of the child elements of the first element reached by path (element names from the
// root down, each the first of its name below the one before), in document order.
std::vector<std::string> ChildNames(const std::string& xml, const std::vector<std::string>& path);

}  // namespace qem::protocol::test
