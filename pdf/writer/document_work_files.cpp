// CPDFDoc: the work files of a signing pass, the size of the signature's hole, the hexadecimal
// signature file and appending one file to another.
//
//   workFile      the compiled update (the signed document with the placeholder)
//   cutFile       workFile + ".cut": the bytes to be signed
//   indexFile     workFile + ".idx": the index of the compiled update
//   hexFile       workFile + ".p7s": the signature as hexadecimal text in angle brackets
//   contentsFile  the placeholder file when one is set, else a new file: the placeholder text
//   templateFile  the update template
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "core/base/log.h"
#include "pdf/document/document.h"
#include "pdf/files/file_paths.h"
#include "pdf/files/work_file.h"
#include "platform/os/file.h"

namespace {

constexpr int kDefaultSigFileSize = 16364;

CqemLog& WorkFileLog() {
  static CqemLog log;
  return log;
}

}  // namespace

void CPDFDoc::EnsureWorkFileNames() {
  if (!m_workFile.empty()) return;
  m_workFile = m_workFilePool->MakeTempFileName(m_tempDir, nullptr, true);
  if (m_workFile.empty()) return;
  m_cutFile = m_workFile + ".cut";
  m_indexFile = m_workFile + ".idx";
  m_hexFile = m_workFile + ".p7s";
  m_workFilePool->AddFile(m_cutFile);
  m_workFilePool->AddFile(m_indexFile);
  m_workFilePool->AddFile(m_hexFile);
  m_contentsFile = !m_placeholderFile.empty() ? m_placeholderFile : m_workFilePool->MakeTempFileName(m_tempDir, nullptr, true);
  m_templateFile = m_workFilePool->MakeTempFileName(m_tempDir, nullptr, true);
}

int CPDFDoc::GetSigFileSize() const {
  const std::string value = GetProperty("SIG_FILE_SIZE");
  if (value.empty()) return kDefaultSigFileSize;
  char* end = nullptr;
  const long size = std::strtol(value.c_str(), &end, 10);
  // The hole must fit the 32-bit offsets of the update as well.
  return size >= 1 && size <= (1 << 24) ? static_cast<int>(size) : kDefaultSigFileSize;
}

std::string CPDFDoc::GetContentsPlaceholder() const {
  return "<" + std::string(2 * static_cast<std::size_t>(GetSigFileSize()), '0') + ">";
}

bool CPDFDoc::WriteHexFile(const std::string& source, const std::string& target, int size) {
  if (!PdfFileExists(source) || target.empty()) return false;
  const std::string part = target + ".part";
  bool written = false;
  try {
    CPDFwFile in;
    if (!in.OpenRead(source)) return false;
    const std::uint64_t length = in.Size();
    // A signature larger than the hole would overwrite the bytes behind it.
    if (size < 0 || length > static_cast<std::uint64_t>(size)) return false;
    CPDFwFile out;
    if (!out.Create(part)) return false;
    out.Write("<", 1);
    std::vector<unsigned char> block(kPdfCopyBlock / 2);
    std::string hex;
    for (;;) {
      const std::size_t got = in.Read(block.data(), block.size());
      if (got == 0) break;
      hex.resize(2 * got);
      for (std::size_t i = 0; i < got; ++i) std::snprintf(&hex[2 * i], 3, "%.2x", block[i]);
      out.Write(hex);
    }
    const std::string padding(2 * (static_cast<std::size_t>(size) - static_cast<std::size_t>(length)), '0');
    out.Write(padding);
    out.Write(">", 1);
    out.Close();
    written = MoveFileExA(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  } catch (const std::exception& fault) {
    WorkFileLog().Write((std::string("WriteHexFile fails: ") + fault.what()).c_str());
  }
  if (!written) DeleteFileA(part.c_str());
  return written;
}

bool CPDFDoc::AppendFile(const std::string& target, const std::string& source) {
  if (target.empty() || source.empty() || !PdfFileExists(target) || !PdfFileExists(source)) return false;
  try {
    CPDFwFile in;
    if (!in.OpenRead(source)) return false;
    CPDFwFile out;
    if (!out.OpenAppend(target)) return false;
    CopyFileBytes(in, out, in.Size());
    return true;
  } catch (const std::exception& fault) {
    WorkFileLog().Write((std::string("AppendFile fails: ") + fault.what()).c_str());
    return false;
  }
}

bool CPDFDoc::FileExists(const std::string& path) { return PdfFileExists(path); }
bool CPDFDoc::IsDirectory(const std::string& path) { return PdfIsDirectory(path); }
