// Store files: parsing and writing the text format, flock writer locks, atomic replacement.
#include "platform/certstore/internal/store_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/replacement_file.h"
#include "platform/os/win_errors.h"

namespace platform::certstore {

namespace {

std::string Base64(const std::vector<BYTE>& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. For 5 bytes that is 4 * 2 + 1 = 9; the call returns 8 and the resize
  // drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Strict: whole groups of four, the alphabet only, padding only at the end.
bool FromBase64(const std::string& text, std::vector<BYTE>& out) {
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const bool alphabet = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                          (ch >= '0' && ch <= '9') || ch == '+' || ch == '/';
    if (ch == '=') {
      // Padding may stand only in the last two places: in a text of 8 characters, at index 6 or 7.
      // A letter after it is refused by the branch below.
      if (i + 2 < text.size()) return false;
      ++padding;
    } else if (!alphabet || padding > 0) {
      return false;
    }
  }
  out.assign(text.size() / 4 * 3, 0);
  if (!text.empty() &&
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size())) < 0)
    return false;
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off here: "QUI=" decodes to
  // three bytes, of which the two of "AB" remain.
  out.resize(out.size() - padding);
  return true;
}

// Reads one entry per line, and a property belongs to the last certificate above it. One bad line
// makes the whole file invalid; the records read before it stay in the vector, so it must not be
// used after false.
bool Parse(const std::string& content, std::vector<StoreRecord>& records) {
  records.clear();
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string word, first, second, rest;
    fields >> word >> first >> second;
    // A fourth word on a line is an error.
    if (fields >> rest) return false;
    if (word == "certificate" && second.empty()) {
      StoreRecord record;
      if (!FromBase64(first, record.der) || record.der.empty()) return false;
      records.push_back(std::move(record));
    } else if (word == "property" && !records.empty()) {
      char* end = nullptr;
      const unsigned long id = std::strtoul(first.c_str(), &end, 10);
      std::vector<BYTE> value;
      // Ids run from 1 to 65535. An empty value is allowed and is what Format writes for an empty
      // property; an id repeated under one certificate replaces the earlier value.
      if (first.empty() || *end != '\0' || id == 0 || id > 0xFFFF || !FromBase64(second, value))
        return false;
      records.back().properties[static_cast<DWORD>(id)] = std::move(value);
    } else {
      return false;
    }
  }
  return true;
}

std::string Format(const StoreLocation& location, const std::vector<StoreRecord>& records) {
  // The first line starts with #, so Parse skips it. The rest must stay in the form Parse accepts,
  // or the store cannot be read back.
  std::string out = "# Quillbox certificate store \"" + location.name +
                    "\": certificates (DER) and their properties (id, value), base64\n";
  for (const StoreRecord& record : records) {
    out += "certificate " + Base64(record.der) + "\n";
    for (const auto& [id, value] : record.properties)
      out += "property " + std::to_string(id) + " " +
             (value.empty() ? std::string() : Base64(value)) + "\n";
  }
  return out;
}

FileStamp StampOfDescriptor(int fd) {
  struct stat st {};
  FileStamp stamp;
  // On failure the default stamp is returned, the same as for a file that does not exist.
  if (fstat(fd, &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  // write may take only part of the data: if 4096 of 10000 bytes go out, the next round starts at
  // offset 4096. An interrupted call is repeated.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileStamp StampOf(const StoreLocation& location) {
  struct stat st {};
  FileStamp stamp;
  // Looks at the path, so it sees whichever file is there now. Device and inode reveal a replaced
  // file even if size and time are equal.
  if (::stat(location.Path().c_str(), &st) != 0) return stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modifiedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
}

DWORD ReadStoreFile(const StoreLocation& location, std::vector<StoreRecord>& records,
                    FileStamp& stamp) {
  records.clear();
  stamp = FileStamp{};
  const int fd = ::open(location.Path().c_str(), O_RDONLY | O_CLOEXEC);
  // A store file that does not exist is an empty store: success, no records and a default stamp.
  if (fd < 0) return errno == ENOENT ? 0 : Win32ErrorFromErrno(errno);
  std::string content;
  char buffer[16384];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before close, which may change errno.
      const DWORD code = Win32ErrorFromErrno(errno);
      ::close(fd);
      return code;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  // Taken from the open descriptor, so it describes the file that was read even if a writer has
  // put another at the path meanwhile.
  stamp = StampOfDescriptor(fd);
  ::close(fd);
  return Parse(content, records) ? 0 : ERROR_INVALID_DATA;
}

// Takes no lock itself; a caller that reads, changes and writes back holds a StoreLock over all of
// it, or another writer's change is lost. The stamp counts only when 0 is returned.
DWORD WriteStoreFile(const StoreLocation& location, const std::vector<StoreRecord>& records,
                     FileStamp& stamp) {
  if (!MakeDirectories(location.folder, 0755)) return ERROR_PATH_NOT_FOUND;
  // The store's one temporary file: a writer killed here leaves it, the next one replaces it.
  ReplacementFile temp;
  if (const int err = temp.Open(location.Path())) return Win32ErrorFromErrno(err);
  const int fd = temp.Descriptor();
  const std::string content = Format(location, records);
  // Certificates are public; the file is readable like any other configuration file.
  if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, content)) return Win32ErrorFromErrno(errno);
  // Read after the last write, when size and time are final, and while the descriptor is still
  // open.
  stamp = StampOfDescriptor(fd);
  if (const int err = temp.Commit()) return Win32ErrorFromErrno(err);
  return 0;
}

DWORD DeleteStoreFile(const StoreLocation& location) {
  // A file already gone counts as deleted.
  if (::unlink(location.Path().c_str()) != 0 && errno != ENOENT) return Win32ErrorFromErrno(errno);
  return 0;
}

StoreLock::~StoreLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
}

DWORD StoreLock::Acquire(const StoreLocation& location) {
  if (!MakeDirectories(location.folder, 0755)) return ERROR_PATH_NOT_FOUND;
  // The lock has a file of its own because the store file is replaced on writing: a lock on the
  // old file would not stop a writer that opens the new one.
  m_fd = ::open(location.LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd < 0) return Win32ErrorFromErrno(errno);
  // Waits without a time limit for the current holder. On failure the descriptor stays in m_fd and
  // the destructor closes it.
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno != EINTR) return Win32ErrorFromErrno(errno);
  }
  return 0;
}

}  // namespace platform::certstore
