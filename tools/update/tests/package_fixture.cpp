// Test fixture: archives by zip(1), packages by openssl cms, fresh folders.
#include "tools/update/tests/package_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "testing/pki/test_pki.h"
#include "testing/command.h"

namespace update::testing {

namespace fs = std::filesystem;
using qem::testing::PkiFile;
using qem::testing::RunCommand;

// Builds the inputs of the update tests on disk: emptied folders, zip archives and signed CMS
// packages. MakeArchive goes through WriteFile to lay the entries out as real files and has zip
// pack them; SignPackage then has openssl wrap such an archive in a signed package. Files are all
// that passes from one call to the next, so a second FreshFolder with the same name wipes what the
// first one held. A tool that exits with an error becomes a std::runtime_error carrying its
// output.
std::string FreshFolder(const std::string& name) {
  const char* base = std::getenv("QEM_TEST_TMP");
  const fs::path folder = fs::path(base ? base : fs::temp_directory_path().string()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error-code overloads make a missing folder an empty list instead of an exception. The
  // order is whatever the file system yields.
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_directory(ec)) files.push_back(fs::relative(it->path(), folder).string());
  }
  return files;
}

void MakeArchive(const std::string& path, const std::vector<ArchiveEntry>& entries, bool deflate) {
  const std::string items = path + ".items";
  fs::remove_all(items);
  // sh takes the first argument after the script as $0, here the items folder, and the rest as $@.
  // The cd makes zip store names such as sub/update.exe relative to that folder, and it is why the
  // archive path has to be absolute.
  std::vector<std::string> args = {"sh",
                                   "-c",
                                   "cd \"$0\" && exec zip -q -X \"$@\"",
                                   items,
                                   deflate ? "-9" : "-0",
                                   fs::absolute(path).string()};
  for (const auto& entry : entries) {
    WriteFile(items + "/" + entry.name, entry.data);
    args.push_back(entry.name);
  }
  // zip adds to an archive that already exists, so entries of an earlier call would otherwise stay
  // in it.
  fs::remove(path);
  const auto run = RunCommand(args);
  fs::remove_all(items);
  if (run.exitCode != 0) throw std::runtime_error("zip failed: " + run.output);
}

Signing PackageSigner() {
  return {std::string(qem::testing::kPackageSignerCert),
          std::string(qem::testing::kPackageSignerKey)};
}

void SignPackage(const std::string& content, const std::string& package, const Signing& signing) {
  std::vector<std::string> args = {"openssl",
                                   "cms",
                                   "-sign",
                                   "-binary",
                                   "-nodetach",
                                   "-outform",
                                   "DER",
                                   "-md",
                                   signing.digest,
                                   "-in",
                                   content,
                                   "-signer",
                                   PkiFile(signing.cert),
                                   "-inkey",
                                   PkiFile(signing.key),
                                   "-out",
                                   package};
  if (!signing.signedAttributes) args.push_back("-noattr");
  // -nocerts leaves out just the signer's own certificate; one given by -certfile still goes in,
  // so both together make a set without the signer.
  if (!signing.certificates) args.push_back("-nocerts");
  if (!signing.extraCert.empty()) {
    args.push_back("-certfile");
    args.push_back(PkiFile(signing.extraCert));
  }
  const auto run = RunCommand(args);
  if (run.exitCode != 0) throw std::runtime_error("openssl cms -sign failed: " + run.output);
}

}  // namespace update::testing
