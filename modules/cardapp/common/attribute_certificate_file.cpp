// Attribute-certificate files in the user's documents (attribute_certificate_file.h).
#include "modules/cardapp/common/attribute_certificate_file.h"

#include <filesystem>
#include <fstream>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "platform/os/path.h"

namespace qem::cardapp {

// Stores the bytes under the documents folder by writing a ".tmp" neighbour of the target first
// and then renaming it onto the target name, so an earlier file of that name stays readable until
// the new one is complete.
bool WriteAttributeCertificate(const std::string& fileName, const std::string& bytes) {
  char documents[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, documents)))
    return false;
  CqemString name;
  name.SetText(fileName.c_str());
  if (name.MakeFileNameSafe() != QEM_S_OK) return false;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(documents) / "AttributeCertificates";
  // A failure here is not tested: without the folder the stream below does not open, and its write
  // then reports the failure.
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path target = folder / std::string(name.GetText(), name.GetLength());
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
      out.close();
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

}  // namespace qem::cardapp
