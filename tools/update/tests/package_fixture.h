// Test fixture: update archives made by zip(1) and packages signed by `openssl cms -sign` with
// the test PKI's package signers.
#pragma once

#include <string>
#include <vector>

namespace update::testing {

// $QEM_TEST_TMP/<name>, made empty.
std::string FreshFolder(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The regular files and links below folder, as paths relative to it.
std::vector<std::string> FilesBelow(const std::string& folder);

struct ArchiveEntry {
  std::string name;  // may name a sub-folder ("sub/update.exe")
  std::string data;
};
// Writes the entries with `zip -0` (stored) or `zip -9` (deflated) into path, in this order.
void MakeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries, bool deflate);

struct Signing {
  std::string cert{};  // PKI file names
  std::string key{};
  std::string digest = "sha256";
  bool signedAttributes = true;  // false: -noattr
  bool certificates = true;      // false: -nocerts
  std::string extraCert{};       // a further certificate in the set (-certfile), PKI file name
};
// The package-signing test signer, valid now.
Signing PackageSigner();
// `openssl cms -sign -binary -nodetach -outform DER` of the file into package.
void SignPackage(const std::string& content, const std::string& package, const Signing& signing);

}  // namespace update::testing
