// What every fuzz target shares: a private root like the tests', scratch files, fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qem::fuzz {

// Gives the process its own QEM_ROOT, XDG_CONFIG_HOME and XDG_RUNTIME_DIR in a temporary folder
// (removed at exit), so no input reaches a real registry or profile. Call once, first.
void PrepareEnvironment();

// The private folder PrepareEnvironment made (ends without '/').
const std::string& ScratchDir();

// Writes the bytes to ScratchDir()/name, replacing what was there; the path. Aborts when the
// file cannot be written (a broken harness, not a finding).
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);

// A file of testing/fuzz/fixtures (certificates from the test PKI that the seeds refer to).
std::vector<unsigned char> ReadFixture(const std::string& name);

}  // namespace qem::fuzz
