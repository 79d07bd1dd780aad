// CPDFwFile: one file of a signing pass opened through the platform's file layer, closed when
// the owner goes. Writes that fail throw std::runtime_error (the pass's entry point catches it),
// so no caller goes on writing into a file that lost bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/types.h"

class CPDFwFile {
 public:
  CPDFwFile() = default;
  CPDFwFile(const CPDFwFile&) = delete;
  CPDFwFile& operator=(const CPDFwFile&) = delete;
  ~CPDFwFile() { Close(); }

  // Read access, other writers denied; false when the file cannot be opened.
  bool OpenRead(const std::string& path);
  // Created or truncated, write access, no sharing; false when it cannot be created.
  bool Create(const std::string& path);
  // Write access at the end of an existing file; false when it cannot be opened.
  bool OpenAppend(const std::string& path);
  // Created when missing, else opened at its start with its bytes kept until they are written
  // over; write access, no sharing. EndHere then cuts off what was not written over. A file
  // written again whole this way is not truncated first: the file system then neither frees
  // its blocks nor flushes the new data at its close (ext4's replace-by-truncate rule).
  bool Overwrite(const std::string& path);
  // Cuts the file off at the position; throws std::runtime_error when it cannot.
  void EndHere();
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }

  void Write(const void* bytes, std::size_t count);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Up to count bytes at the position; fewer only at the end of the file.
  std::size_t Read(void* bytes, std::size_t count);
  void Seek(std::uint64_t position);
  std::uint64_t Position() const { return m_position; }
  std::uint64_t Size() const;
  // The descriptor behind the handle (-1 when there is none), and the position moved by a copy
  // the kernel made on it.
  int Descriptor() const;
  void Advanced(std::uint64_t count) { m_position += count; }

 private:
  HANDLE m_handle = nullptr;
  std::uint64_t m_position = 0;
};

// Block size of every copy between work files: the document is never held whole in memory.
inline constexpr std::size_t kPdfCopyBlock = 1u << 20;

// Copies count bytes from the source's position to the target: by the kernel (copy_file_range)
// where it can, else in blocks; the number of bytes copied.
std::uint64_t CopyFileBytes(CPDFwFile& source, CPDFwFile& target, std::uint64_t count);
