// CPDFvTempFiles: unique files in the document's temporary folder, removed with their owner.
#include "pdf/files/temp_files.h"

#include "pdf/services/temp_file_pool.h"
#include "platform/os/file.h"
#include "platform/os/path.h"

CPDFvTempFiles::~CPDFvTempFiles() {
  for (const std::string& file : m_files) DeleteFileA(file.c_str());  // errors do not matter here
}

// Failure at any step returns an empty name and records nothing in m_files.
std::string CPDFvTempFiles::MakeTempFileName(const std::string& folder, const char* extension) {
  char base[MAX_PATH] = {};
  std::string where = folder;
  if (where.empty()) {
    if (GetTempPathA(sizeof base, base) == 0) return {};
    where = base;
  }
  char name[MAX_PATH] = {};
  // The 0 makes the call create the file itself, which reserves the name.
  if (GetTempFileNameA(where.c_str(), "sig2", 0, name) == 0) return {};
  std::string path = name;
  if (extension && *extension) {
    // The dot stays, so the extension comes without one: "x.tmp" with "pdf" becomes "x.pdf".
    std::string renamed = path.substr(0, path.size() - 3) + extension;  // "tmp" is the last part
    if (renamed != path) {
      // MoveFileA refuses an existing target, so another file is not overwritten.
      if (!MoveFileA(path.c_str(), renamed.c_str())) {
        DeleteFileA(path.c_str());
        return {};
      }
      path = renamed;
    }
  }
  // Recorded after the rename, so the destructor deletes the final name.
  m_files.push_back(path);
  return path;
}

bool SaveBytesToFile(const std::string& path, const void* bytes, std::size_t count) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // With count 0 nothing is written, and bytes may be null.
  const bool ok = count == 0 || (WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count);
  CloseHandle(file);
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

// The base's list stays empty; removal is left to the pool.
std::string CPDFvPoolTempFiles::MakeTempFileName(const std::string& folder, const char* extension) {
  return m_pool->MakeTempFileName(folder, extension, true);
}
