// CPDFvTempFiles: the files into which the library writes stream data that the incremental
// writer includes ("#include <path>"). The signing module's temporary-file pool takes this
// over (CPDFDoc::SetTempFiles); the default deletes the files it made when it goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CPDFvTempFiles {
 public:
  CPDFvTempFiles() = default;
  CPDFvTempFiles(const CPDFvTempFiles&) = delete;
  CPDFvTempFiles& operator=(const CPDFvTempFiles&) = delete;
  virtual ~CPDFvTempFiles();

  // A new, unique, empty file in the folder (the system's temporary folder when empty), its
  // ".tmp" ending replaced by the extension when one is given; empty when none can be made.
  virtual std::string MakeTempFileName(const std::string& folder, const char* extension);

 private:
  std::vector<std::string> m_files;
};

class CqemTempFilePool;

// Stream data files made in the signing module's pool: deleted with the pass's other work files.
class CPDFvPoolTempFiles final : public CPDFvTempFiles {
 public:
  explicit CPDFvPoolTempFiles(std::shared_ptr<CqemTempFilePool> pool) : m_pool(std::move(pool)) {}
  std::string MakeTempFileName(const std::string& folder, const char* extension) override;

 private:
  std::shared_ptr<CqemTempFilePool> m_pool;
};

// Writes the bytes to the path, creating or truncating the file; false when it cannot be
// written (a partly written file is removed).
bool SaveBytesToFile(const std::string& path, const void* bytes, std::size_t count);
