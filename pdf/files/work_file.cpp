// CPDFwFile: the work files of a signing pass over the platform's file layer.
#include "pdf/files/work_file.h"


#include <cerrno>
#include <stdexcept>
#include <vector>

#include "platform/os/file.h"
#include "platform/os/handles.h"

namespace {

// Turns the failure value into null, the one closed state that Close tests for.
HANDLE Opened(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? nullptr : handle; }

}  // namespace

bool CPDFwFile::OpenRead(const std::string& path) {
  Close();
  m_handle = Opened(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsOpen();
}

bool CPDFwFile::Create(const std::string& path) {
  Close();
  m_handle = Opened(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsOpen();
}

// Unlike Create, this keeps the old contents: 400 bytes written over a 1000-byte file leave it
// 1000 bytes long until EndHere cuts it.
bool CPDFwFile::Overwrite(const std::string& path) {
  Close();
  m_handle = Opened(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return IsOpen();
}

// SetEndOfFile cuts at the system's file pointer, so that is first set to the tracked position.
// Everything after it is lost.
void CPDFwFile::EndHere() {
  Seek(m_position);
  if (!SetEndOfFile(m_handle)) throw std::runtime_error("work file cannot be cut to length");
}

// The file must already exist. Writing starts at its end, and m_position starts at its size, not
// at 0.
bool CPDFwFile::OpenAppend(const std::string& path) {
  Close();
  m_handle = Opened(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!IsOpen()) return false;
  Seek(Size());
  return true;
}

// May be called repeatedly; the open methods call it first, so one object can serve several files
// in turn.
void CPDFwFile::Close() {
  if (m_handle) CloseHandle(m_handle);
  m_handle = nullptr;
  m_position = 0;
}

// m_position moves on after each complete block. A short write throws, leaving the earlier blocks
// in the file.
void CPDFwFile::Write(const void* bytes, std::size_t count) {
  const auto* next = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    const DWORD part = count > kPdfCopyBlock ? static_cast<DWORD>(kPdfCopyBlock) : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(m_handle, next, part, &written, nullptr) || written != part)
      throw std::runtime_error("write to a work file failed");
    next += part;
    count -= part;
    m_position += part;
  }
}

// Keeps reading until count is reached, so a smaller result means the end of the file; errors
// throw instead.
std::size_t CPDFwFile::Read(void* bytes, std::size_t count) {
  std::size_t total = 0;
  auto* next = static_cast<unsigned char*>(bytes);
  while (total < count) {
    const std::size_t want = count - total > kPdfCopyBlock ? kPdfCopyBlock : count - total;
    DWORD got = 0;
    if (!ReadFile(m_handle, next + total, static_cast<DWORD>(want), &got, nullptr))
      throw std::runtime_error("read from a work file failed");
    if (got == 0) break;
    total += got;
    m_position += got;
  }
  return total;
}

// The position is stored only after the system call succeeds, so a failed seek leaves it
// unchanged.
void CPDFwFile::Seek(std::uint64_t position) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(position);
  if (!SetFilePointerEx(m_handle, to, nullptr, FILE_BEGIN)) throw std::runtime_error("seek in a work file failed");
  m_position = position;
}

std::uint64_t CPDFwFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_handle, &size)) throw std::runtime_error("size of a work file unknown");
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Gives -1 when there is no descriptor behind the handle, which sends CopyFileBytes to its block
// loop.
int CPDFwFile::Descriptor() const {
  const auto object = platform::HandleGet<platform::DescriptorObject>(m_handle);
  return object ? object->Descriptor() : -1;
}

// Copies from the current position of both files and moves both on. A result below count means the
// source ended early, so callers must compare the two.
std::uint64_t CopyFileBytes(CPDFwFile& source, CPDFwFile& target, std::uint64_t count) {
  // The kernel copies between the files without the bytes passing through this process.
  const int in = source.Descriptor();
  const int out = target.Descriptor();
  std::uint64_t done = 0;
  while (in >= 0 && out >= 0 && done < count) {
    const std::uint64_t left = count - done;
    // Null offsets make the kernel use and move the files' own pointers, so the loop below can
    // carry on where this one stops. Advanced keeps the tracked positions in step, which EndHere
    // relies on. Each call asks for at most 1 GiB.
    const ssize_t moved = copy_file_range(in, nullptr, out, nullptr, left < (1u << 30) ? left : (1u << 30), 0);
    if (moved <= 0) break;  // not supported here, or the end of the source
    source.Advanced(static_cast<std::uint64_t>(moved));
    target.Advanced(static_cast<std::uint64_t>(moved));
    done += static_cast<std::uint64_t>(moved);
  }
  if (done == count) return done;
  // From here count is only the rest: of 100 bytes with 60 done, 40 remain. It is above 0, so the
  // block is not empty.
  count -= done;
  std::vector<unsigned char> block(static_cast<std::size_t>(count < kPdfCopyBlock ? count : kPdfCopyBlock));
  std::uint64_t copied = 0;
  while (copied < count) {
    const std::uint64_t left = count - copied;
    const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    const std::size_t got = source.Read(block.data(), want);
    if (got == 0) break;
    target.Write(block.data(), got);
    copied += got;
  }
  return done + copied;
}
