#include "tender/libs/zip/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/os/descriptor_io.h"
#include "platform/os/random.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/date_time.h"
#include "tender/libs/util/file_util.h"

namespace pelmo::zip {
namespace {

constexpr std::size_t kChunk = 65536;
constexpr uint32_t kLocalSignature = 0x04034B50, kDirectorySignature = 0x02014B50,
                   kEndSignature = 0x06054B50, kDescriptorSignature = 0x08074B50;
// Offsets are signed 32-bit in the file functions: an archive stays below 2 GiB.
constexpr long kMaxArchive = 0x7FFFFFFFL;
constexpr std::size_t kMaxEntries = 65535;

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

[[noreturn]] void fail(int code, const char* message = "") { throw ZipException{code, message}; }

int zlibCode(int result) {
  switch (result) {
    case Z_STREAM_END: return 500;
    case Z_NEED_DICT: return 501;
    case Z_ERRNO: return 502;
    case Z_STREAM_ERROR: return 503;
    case Z_DATA_ERROR: return 504;
    case Z_MEM_ERROR: return 505;
    case Z_BUF_ERROR: return 506;
    case Z_VERSION_ERROR: return 507;
    default: return 100;
  }
}

// Traditional PKWARE encryption (APPNOTE 6.1); readable by unzip -P, no protection of secrets.
class ZipCrypto {
 public:
  explicit ZipCrypto(const char* password) {
    for (const char* p = password; *p; ++p) update(static_cast<unsigned char>(*p));
  }
  unsigned char encrypt(unsigned char plain) {
    const unsigned char c = plain ^ stream();
    update(plain);
    return c;
  }
  unsigned char decrypt(unsigned char cipher) {
    const unsigned char plain = cipher ^ stream();
    update(plain);
    return plain;
  }

 private:
  static uint32_t crcByte(uint32_t crc, unsigned char b) {
    return get_crc_table()[(crc ^ b) & 0xFF] ^ (crc >> 8);
  }
  unsigned char stream() const {
    const uint32_t t = (m_k[2] | 2) & 0xFFFF;
    return static_cast<unsigned char>((t * (t ^ 1)) >> 8);
  }
  void update(unsigned char b) {
    m_k[0] = crcByte(m_k[0], b);
    m_k[1] = (m_k[1] + (m_k[0] & 0xFF)) * 134775813u + 1;
    m_k[2] = crcByte(m_k[2], static_cast<unsigned char>(m_k[1] >> 24));
  }
  uint32_t m_k[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

uint32_t externalAttributesFor(const std::string& name) {
  const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
  return folder ? 0x41FF0010u : 0x81A40020u;
}

void toDos(const DateTime& t, uint16_t& time, uint16_t& date) {
  time = static_cast<uint16_t>(((t.second / 2) & 0x1F) | (t.minute & 0x3F) << 5 | (t.hour & 0x1F) << 11);
  date = static_cast<uint16_t>((t.day & 0x1F) | (t.month & 0x0F) << 5 | ((t.year - 1980) & 0x7F) << 9);
}

void syncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  platform::SyncFolder(folder);
}

// The caller's sink, holding one reference while it is used.
class Output {
 public:
  explicit Output(PelmoOutput_C out) : m_out(out) { call(2); }
  ~Output() { call(3); }
  void write(const unsigned char* data, std::size_t length) {
    if (!m_out.functions || !m_out.functions[0] || length == 0) return;
    reinterpret_cast<PelmoWriteFn>(const_cast<void*>(m_out.functions[0]))(
        m_out.context, reinterpret_cast<const char*>(data), static_cast<int>(length));
  }

 private:
  void call(int i) {
    if (m_out.functions && m_out.functions[i])
      reinterpret_cast<void (*)(void*)>(const_cast<void*>(m_out.functions[i]))(m_out.context);
  }
  PelmoOutput_C m_out;
};

struct InflateStream {
  z_stream z{};
  bool live = false;
  InflateStream() {
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail(505);
    live = true;
  }
  ~InflateStream() {
    if (live) inflateEnd(&z);
  }
};

struct DeflateStream {
  z_stream z{};
  bool live = false;
  explicit DeflateStream(int level) {
    if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail(503);
    live = true;
  }
  ~DeflateStream() {
    if (live) deflateEnd(&z);
  }
};

}  // namespace

ZipImplementation::~ZipImplementation() {
  try {
    close();
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}

void ZipImplementation::diagnostic(int line, const char* message) const {
  std::printf("lib/zip/ZipImplementation[%d] : %s\n", line, message);
  std::fflush(stdout);
}

// --- directory in memory ---

void ZipImplementation::reset() {
  m_entries.clear();
  m_names.clear();
  m_comment.clear();
  m_directoryOffset = m_directorySize = 0;
  m_written = false;
}

void ZipImplementation::add(std::shared_ptr<ZipEntry> entry) {
  const int index = static_cast<int>(m_entries.size());
  m_names.emplace(entry->name, index);
  m_entries.push_back(std::move(entry));
}

void ZipImplementation::removeEntry(int index) {
  ZipEntry* e = live(index);
  if (!e) return;
  auto range = m_names.equal_range(e->name);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == index) {
      m_names.erase(it);
      break;
    }
  m_entries[index].reset();
}

void ZipImplementation::compact() {
  m_names.clear();
  std::erase(m_entries, nullptr);
  std::stable_sort(m_entries.begin(), m_entries.end(),
                   [](const auto& a, const auto& b) { return a->offset < b->offset; });
  for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i) m_names.emplace(m_entries[i]->name, i);
}

ZipEntry* ZipImplementation::live(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= m_entries.size()) return nullptr;
  return m_entries[index].get();
}

// --- checked stream access ---

void ZipImplementation::seekTo(long position) {
  if (position < 0 || !m_stream->seek(position, SEEK_SET)) fail(101, "seek");
}

void ZipImplementation::writeBytes(const void* data, std::size_t length) {
  if (length && !m_stream->write(data, static_cast<unsigned>(length))) fail(509, "write failed");
}

void ZipImplementation::readExact(void* data, std::size_t length, int code) {
  if (length && m_stream->read(data, static_cast<unsigned>(length)) != length) fail(code, "short read");
}

long ZipImplementation::fileLimit() { return m_written ? static_cast<long>(m_directoryOffset) : m_stream->size(); }

// Moves [from, from + length) to `to`, in chunks ordered so that overlapping regions survive.
void ZipImplementation::moveRegion(long from, long to, long length, const Progress& progress,
                                   unsigned& moved) {
  m_buffer.resize(kChunk);
  long done = 0;
  while (done < length) {
    const long piece = std::min<long>(kChunk, length - done);
    const long offset = to < from ? done : length - done - piece;
    seekTo(from + offset);
    if (m_stream->read(m_buffer.data(), static_cast<unsigned>(piece)) != static_cast<unsigned>(piece))
      fail(112, "move");
    seekTo(to + offset);
    writeBytes(m_buffer.data(), piece);
    done += piece;
    moved += static_cast<unsigned>(piece);
    progress.step(moved);
  }
}

// --- records ---

void ZipImplementation::writeLocalHeader(ZipEntry& e, const std::string& stored) {
  std::string h;
  put32(h, kLocalSignature);
  put16(h, e.needed);
  put16(h, e.flags);
  put16(h, e.method);
  put16(h, e.dosTime);
  put16(h, e.dosDate);
  put32(h, e.crc);
  put32(h, e.compressedSize);
  put32(h, e.size);
  put16(h, static_cast<uint32_t>(stored.size()));
  put16(h, 0);
  h += stored;
  writeBytes(h.data(), h.size());
}

void ZipImplementation::readLocalHeader(ZipEntry& e, std::string& storedName, uint16_t& extraLength) {
  unsigned char h[30];
  readExact(h, sizeof h, 101);
  if (get32(h) != kLocalSignature) fail(101, "local header");
  e.needed = get16(h + 4);
  e.flags = get16(h + 6);
  e.method = get16(h + 8);
  e.dosTime = get16(h + 10);
  e.dosDate = get16(h + 12);
  e.crc = get32(h + 14);
  e.compressedSize = get32(h + 18);
  e.size = get32(h + 22);
  storedName.resize(get16(h + 26));
  extraLength = get16(h + 28);
  readExact(storedName.data(), storedName.size(), 101);
}

std::string ZipImplementation::directoryHeader(ZipEntry& e) {
  uint16_t flags = e.flags;
  const std::string stored = encodeName(e.name, e.madeBy, flags);
  std::string h;
  put32(h, kDirectorySignature);
  put16(h, e.madeBy);
  put16(h, e.needed);
  put16(h, flags);
  put16(h, e.method);
  put16(h, e.dosTime);
  put16(h, e.dosDate);
  put32(h, e.crc);
  put32(h, e.compressedSize);
  put32(h, e.size);
  put16(h, static_cast<uint32_t>(stored.size()));
  put16(h, static_cast<uint32_t>(e.extra.size()));
  put16(h, static_cast<uint32_t>(e.comment.size()));
  put16(h, e.disk);
  put16(h, e.internalAttributes);
  put32(h, e.externalAttributes);
  put32(h, e.offset);
  h += stored;
  h += e.extra;
  h += e.comment;
  return h;
}

bool ZipImplementation::locateEnd(long& position) {
  const long length = m_stream->size();
  if (length < 22) return false;
  const long window = std::min<long>(length, 22 + 65535);
  std::vector<unsigned char> tail(window);
  seekTo(length - window);
  readExact(tail.data(), tail.size(), 101);
  // Nearest the end wins; a record needs its 22 bytes inside the file.
  for (long i = window - 22; i >= 0; --i)
    if (get32(&tail[i]) == kEndSignature) {
      position = length - window + i;
      return true;
    }
  return false;
}

bool ZipImplementation::loadDirectory(int mode) {
  reset();
  const long length = m_stream->size();
  if (length == 0) return mode == 1;
  long end = 0;
  if (!locateEnd(end)) return false;
  unsigned char r[22];
  seekTo(end);
  readExact(r, sizeof r, 101);
  const uint16_t total = get16(r + 10);
  const uint32_t size = get32(r + 12), offset = get32(r + 16);
  m_comment.resize(get16(r + 20));
  readExact(m_comment.data(), m_comment.size(), 101);
  if (length > kMaxArchive || total == 0xFFFF || offset == 0xFFFFFFFFu) return false;  // ZIP64
  // The directory must lie whole before its end record.
  if (static_cast<uint64_t>(offset) + size > static_cast<uint64_t>(end)) return false;
  m_directoryOffset = offset;
  m_directorySize = size;
  m_written = true;
  if (size == 0) return true;
  std::vector<unsigned char> d(size);
  seekTo(offset);
  readExact(d.data(), d.size(), 101);
  std::size_t p = 0;
  for (unsigned i = 0; i < total; ++i) {
    if (p + 46 > d.size() || get32(&d[p]) != kDirectorySignature) fail(101, "directory header");
    auto e = std::make_shared<ZipEntry>();
    const unsigned char* h = &d[p];
    e->madeBy = get16(h + 4);
    e->needed = get16(h + 6);
    e->flags = get16(h + 8);
    e->method = get16(h + 10);
    e->dosTime = get16(h + 12);
    e->dosDate = get16(h + 14);
    e->crc = get32(h + 16);
    e->compressedSize = get32(h + 20);
    e->size = get32(h + 24);
    const std::size_t n = get16(h + 28), m = get16(h + 30), k = get16(h + 32);
    e->disk = get16(h + 34);
    e->internalAttributes = get16(h + 36);
    e->externalAttributes = get32(h + 38);
    e->offset = get32(h + 42);
    if (p + 46 + n + m + k > d.size()) fail(101, "directory header length");
    // Every entry's local header and data lie before the directory.
    if (static_cast<uint64_t>(e->offset) + 30 + e->compressedSize > offset) fail(101, "entry offset");
    const char* s = reinterpret_cast<const char*>(h + 46);
    e->name = decodeName(std::string(s, n), e->madeBy, e->flags);
    e->extra.assign(s + n, m);
    e->comment.assign(s + n + m, k);
    p += 46 + n + m + k;
    add(std::move(e));
  }
  compact();
  return true;
}

void ZipImplementation::writeDirectory() {
  if (m_written) return;
  m_stream->flush();
  if (!m_stream->seekToEnd()) fail(101, "seek");
  compact();
  const long start = m_stream->tell();
  std::string all;
  for (auto& e : m_entries) all += directoryHeader(*e);
  if (start + static_cast<long>(all.size()) + 22 + static_cast<long>(m_comment.size()) > kMaxArchive)
    fail(511, "archive over 2 GiB");
  m_directoryOffset = static_cast<uint32_t>(start);
  m_directorySize = static_cast<uint32_t>(all.size());
  put32(all, kEndSignature);
  put16(all, 0);
  put16(all, 0);
  put16(all, static_cast<uint32_t>(m_entries.size()));
  put16(all, static_cast<uint32_t>(m_entries.size()));
  put32(all, m_directorySize);
  put32(all, m_directoryOffset);
  put16(all, static_cast<uint32_t>(m_comment.size()));
  all += m_comment;
  writeBytes(all.data(), all.size());
  m_written = true;
}

// --- open, commit, close ---

void ZipImplementation::openWorkFile(const std::string& path, int mode) {
  FileIO* file = PELMO_NEW FileIO;
  m_stream = PELMO_NEW BufferedFileStream(file);
  if (!m_stream->open(path.c_str(), mode)) m_stream.reset();
}

int ZipImplementation::open(const char* path, int mode) {
  if (isOpen()) {
    diagnostic(__LINE__, "ZipImplementation already opened.");
    close();
  }
  if (!path) return -1;
  const bool exists = FileUtil::fileExists(path);
  if (mode == -1) mode = !exists ? 3 : FileUtil::isWritable(path) ? 1 : 2;
  if (mode < 1 || mode > 3) return -1;
  reset();
  m_byPath = true;
  m_path = path;
  m_workPath = m_path + ".pelmozip~";
  m_readOnly = mode == 2;
  m_onWorkFile = false;
  try {
    if (mode == 3 || !exists) {
      if (mode == 2) return -1;
      // A new archive is built in the work file; the path changes only at commit.
      openWorkFile(m_workPath, 3);
      if (!m_stream) return -1;
      m_onWorkFile = true;
      return 0;
    }
    // Changes never go to the file itself, so it is opened for reading only.
    openWorkFile(m_path, 2);
    if (!m_stream) return -1;
    if (loadDirectory(mode)) return 0;
  } catch (const ZipException&) {
  }
  if (m_stream) m_stream->close();
  m_stream.reset();
  reset();
  return -1;
}

int ZipImplementation::openStream(void* context, const PelmoFileFunctions* fns, int mode) {
  if (isOpen()) {
    diagnostic(__LINE__, "ZipImplementation already opened.");
    close();
  }
  reset();
  m_byPath = false;
  m_readOnly = mode == 2;
  m_onWorkFile = false;
  m_stream = PELMO_NEW FileStreamProxy(context, fns);
  if (!m_stream->open("", mode)) {
    m_stream.reset();
    return -1;
  }
  try {
    if (mode == 3 || (mode != 1 && mode != 2) || loadDirectory(mode)) return 0;
  } catch (const ZipException&) {
  }
  m_stream->close();
  m_stream.reset();
  reset();
  return -1;
}

int ZipImplementation::openMode() const {
  if (!isOpen()) return 0;
  if (!m_byPath) return m_stream->openMode();
  return m_readOnly ? 2 : 1;
}

// Before every change: refuse it on a read-only archive, move to the work file, and take the
// directory out of the file (it is written anew at commit).
void ZipImplementation::beginChange() {
  if (m_readOnly) fail(510, "archive opened read only");
  if (m_byPath && !m_onWorkFile) {
    m_stream->close();
    std::error_code ec;
    std::filesystem::copy_file(m_path, m_workPath, std::filesystem::copy_options::overwrite_existing, ec);
    openWorkFile(ec ? m_path : m_workPath, ec ? 2 : 1);
    if (ec || !m_stream) fail(509, "work file");
    m_onWorkFile = true;
  }
  if (m_written) {
    if (m_stream->truncate(m_directoryOffset) != 0) fail(509, "truncate");
    m_written = false;
  } else {
    m_stream->flush();
  }
}

// Writes the directory when it is not in the file and, for an archive opened by path, puts the
// work file in place of the archive (synced, then renamed: the path holds the old or the new
// archive whole at every moment).
bool ZipImplementation::commit() {
  if (!m_written) {
    if (m_byPath && !m_onWorkFile) beginChange();
    writeDirectory();
  }
  m_stream->flush();
  if (!m_byPath || !m_onWorkFile) return true;
  if (!m_stream->sync()) fail(509, "sync");
  m_stream->close();
  if (std::rename(m_workPath.c_str(), m_path.c_str()) != 0) fail(509, "rename");
  syncFolderOf(m_path);
  m_onWorkFile = false;
  openWorkFile(m_path, 2);
  if (!m_stream) fail(509, "reopen");
  return true;
}

void ZipImplementation::flush() {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation not yet opened.");
    return;
  }
  try {
    commit();
  } catch (const ZipException& e) {
    diagnostic(__LINE__, ("commit failed: " + e.message).c_str());
  }
}

void ZipImplementation::close() {
  if (!isOpen()) return;
  bool committed = false;
  try {
    committed = m_readOnly || commit();
  } catch (const ZipException& e) {
    diagnostic(__LINE__, ("commit failed: " + e.message).c_str());
  }
  if (m_stream) m_stream->close();
  m_stream.reset();
  // A work file that did not replace the archive is dropped; the archive stays as it was.
  if (m_byPath && m_onWorkFile && !committed) std::remove(m_workPath.c_str());
  m_onWorkFile = false;
  reset();
}

// --- small operations ---

const char* ZipImplementation::fileName() {
  m_text = isOpen() ? (m_byPath ? m_path : std::string(m_stream->name())) : std::string();
  return m_text.c_str();
}

int ZipImplementation::findEntry(const char* name) {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation is closed.");
    return -1;
  }
  if (!name) return -1;
  auto range = m_names.equal_range(name);
  int best = -1;
  for (auto it = range.first; it != range.second; ++it) best = std::max(best, it->second);
  return best;
}

const char* ZipImplementation::entryInfo(int index, ZipEntryInfo* info) {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation is closed.");
    return nullptr;
  }
  const ZipEntry* e = live(index);
  if (!e) return nullptr;
  if (info) {
    info->time.second = static_cast<uint8_t>((e->dosTime & 0x1F) * 2);
    info->time.minute = static_cast<uint8_t>((e->dosTime >> 5) & 0x3F);
    info->time.hour = static_cast<uint8_t>(e->dosTime >> 11);
    info->time.day = static_cast<uint8_t>(e->dosDate & 0x1F);
    info->time.month = static_cast<uint16_t>((e->dosDate >> 5) & 0x0F);
    info->time.year = static_cast<uint16_t>(1980 + (e->dosDate >> 9));
    info->uncompressedSize = e->size;
    info->compressedSize = e->compressedSize;
    info->crc32 = e->crc;
    info->localHeaderOffset = e->offset;
    info->index = static_cast<uint32_t>(index);
    info->externalAttributes = e->externalAttributes;
  }
  return e->name.c_str();
}

int ZipImplementation::setComment(const char* text, int index) {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation is closed.");
    return -1;
  }
  try {
    beginChange();
  } catch (const ZipException&) {
    return -1;
  }
  std::string value = text ? text : "";
  if (value.size() > 65535) return -1;
  if (ZipEntry* e = live(index)) e->comment = std::move(value);
  else m_comment = std::move(value);
  return 0;
}

const char* ZipImplementation::comment(unsigned index) {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation is closed.");
    return "";
  }
  const ZipEntry* e = index <= 0x7FFFFFFFu ? live(static_cast<int>(index)) : nullptr;
  return e ? e->comment.c_str() : m_comment.c_str();
}

// --- adding ---

// The bytes of one new entry, from a caller's input or a disk file.
struct EntrySource {
  virtual ~EntrySource() = default;
  virtual uint32_t size() = 0;  // 0xFFFFFFFF: read to the end
  virtual unsigned read(unsigned offset, void* buffer, unsigned length) = 0;
};

namespace {

struct InputSource final : EntrySource {
  explicit InputSource(PelmoInput_C in) : in(in) { call(2); }
  ~InputSource() override { call(3); }
  uint32_t size() override {
    auto f = fn(0);
    return f ? reinterpret_cast<PelmoInputSizeFn>(f)(in.object) : 0;
  }
  unsigned read(unsigned offset, void* buffer, unsigned length) override {
    auto f = fn(1);
    return f ? reinterpret_cast<PelmoInputReadFn>(f)(in.object, offset, buffer, length) : 0;
  }
  void* fn(int i) const { return in.functions ? const_cast<void*>(in.functions[i]) : nullptr; }
  void call(int i) {
    if (void* f = fn(i)) reinterpret_cast<PelmoInputRefFn>(f)(in.object);
  }
  PelmoInput_C in;
};

struct DiskSource final : EntrySource {
  DiskSource(std::FILE* f, uint32_t length, const Progress& progress)
      : file(f), length(length), progress(progress) {}
  uint32_t size() override { return length; }
  unsigned read(unsigned offset, void* buffer, unsigned count) override {
    if (progress.cancelled()) return 0;
    if (std::fseek(file, offset, SEEK_SET) != 0) return 0;
    const unsigned got = static_cast<unsigned>(std::fread(buffer, 1, count, file));
    progress.step(offset + got);
    return got;
  }
  std::FILE* file;
  uint32_t length;
  const Progress& progress;
};

}  // namespace

int ZipImplementation::addNewFile(PelmoInput_C input, const char* name, DateTime time, int level,
                                  const char* password) {
  InputSource source(input);
  return addEntry(source, name, time, level, password);
}

int ZipImplementation::addEntry(EntrySource& source, const char* name, DateTime time, int level,
                                const char* password) {
  if (!isOpen() || !name) return -1;
  // An empty password would give an entry any reader opens without one.
  if (password && !*password) return -1;
  if (m_names.size() >= kMaxEntries || std::strlen(name) > 65535) return -1;
  long start = -1;
  try {
    beginChange();
    auto e = std::make_shared<ZipEntry>();
    e->name = name;
    toDos(time, e->dosTime, e->dosDate);
    e->externalAttributes = externalAttributesFor(e->name);
    if (password) e->flags = 0x0009;
    if (level != 0) e->method = 8;
    const std::string stored = encodeName(e->name, e->madeBy, e->flags);
    e->name = decodeName(stored, e->madeBy, e->flags);
    if (!m_stream->seekToEnd()) fail(101, "seek");
    start = m_stream->tell();
    if (start >= kMaxArchive) fail(511, "archive over 2 GiB");
    e->offset = static_cast<uint32_t>(start);
    writeLocalHeader(*e, stored);

    std::unique_ptr<ZipCrypto> crypto;
    uint64_t written = 0;
    std::vector<unsigned char> out(kChunk);
    auto emit = [&](unsigned char* data, std::size_t length) {
      if (crypto)
        for (std::size_t i = 0; i < length; ++i) data[i] = crypto->encrypt(data[i]);
      writeBytes(data, length);
      written += length;
      if (start + static_cast<long long>(written) >= kMaxArchive) fail(511, "archive over 2 GiB");
    };
    if (password) {
      crypto = std::make_unique<ZipCrypto>(password);
      unsigned char header[12];
      if (!platform::FillRandom(header, 10)) fail(509, "random");
      header[10] = static_cast<unsigned char>(e->dosTime & 0xFF);
      header[11] = static_cast<unsigned char>(e->dosTime >> 8);
      emit(header, sizeof header);
    }
    std::unique_ptr<DeflateStream> deflater;
    if (e->method == 8) deflater = std::make_unique<DeflateStream>(level);
    const uint32_t expected = source.size();
    m_buffer.resize(kChunk);
    uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    for (;;) {
      const unsigned got = source.read(static_cast<unsigned>(total), m_buffer.data(), kChunk);
      if (got == 0) break;
      total += got;
      if (total > 0xFFFFFFFFu) fail(511, "entry over 4 GiB");
      crc = crc32(crc, m_buffer.data(), got);
      if (!deflater) {
        emit(m_buffer.data(), got);
        continue;
      }
      deflater->z.next_in = m_buffer.data();
      deflater->z.avail_in = got;
      while (deflater->z.avail_in > 0) {
        deflater->z.next_out = out.data();
        deflater->z.avail_out = static_cast<uInt>(out.size());
        const int r = deflate(&deflater->z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_BUF_ERROR) fail(zlibCode(r));
        emit(out.data(), out.size() - deflater->z.avail_out);
      }
    }
    if (expected != 0xFFFFFFFFu && total != expected) fail(100, "addNewFile : bytes_read != total_bytes");
    if (deflater) {
      for (int r = Z_OK; r != Z_STREAM_END;) {
        deflater->z.next_out = out.data();
        deflater->z.avail_out = static_cast<uInt>(out.size());
        r = deflate(&deflater->z, Z_FINISH);
        if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) fail(zlibCode(r));
        emit(out.data(), out.size() - deflater->z.avail_out);
      }
    }
    e->crc = static_cast<uint32_t>(crc);
    e->size = static_cast<uint32_t>(total);
    e->compressedSize = static_cast<uint32_t>(written);
    if (e->flags & 0x0008) {
      std::string d;
      put32(d, kDescriptorSignature);
      put32(d, e->crc);
      put32(d, e->compressedSize);
      put32(d, e->size);
      writeBytes(d.data(), d.size());
    }
    if (m_stream->tell() >= kMaxArchive) fail(511, "archive over 2 GiB");
    seekTo(start);
    writeLocalHeader(*e, stored);
    m_stream->flush();
    add(std::move(e));
    return 0;
  } catch (const ZipException&) {
  } catch (const std::bad_alloc&) {
  }
  if (start >= 0) m_stream->truncate(start);
  return -1;
}

int ZipImplementation::addFile(const char* path, const char* name, const Progress& progress, int level,
                               const char* password) {
  std::error_code ec;
  if (!path || !FileUtil::fileExists(path)) return -1;
  const auto length = std::filesystem::file_size(path, ec);
  if (ec || length == 0 || length > 0xFFFFFFFFu) return -1;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  DateTime time{};
  if (!FileUtil::fileModificationTime(path, time)) time = DateTimeOps::now();
  progress.begin(static_cast<unsigned>(length));
  DiskSource source(file, static_cast<uint32_t>(length), progress);
  const int result = addEntry(source, name, time, level, password);
  progress.end();
  std::fclose(file);
  return result;
}

// --- extracting ---

int ZipImplementation::extract(PelmoOutput_C output, int index, const Progress& progress,
                               const char* password) {
  ZipEntry* e = isOpen() ? live(index) : nullptr;
  if (!e || e->isFolder()) return -1;
  try {
    ZipEntry local;
    std::string storedName;
    uint16_t extraLength = 0;
    seekTo(e->offset);
    readLocalHeader(local, storedName, extraLength);
    if (local.method != e->method || (e->method != 0 && e->method != 8)) return -1;
    if (!(e->flags & 0x0008) &&
        (local.crc != e->crc || local.compressedSize != e->compressedSize || local.size != e->size))
      return -1;
    const long data = static_cast<long>(e->offset) + 30 + static_cast<long>(storedName.size()) + extraLength;
    if (data + static_cast<long long>(e->compressedSize) > fileLimit()) return -1;
    seekTo(data);
  } catch (const ZipException&) {
    return -1;
  }
  Output out(output);
  progress.begin(e->size);
  int result = -1;
  try {
    if (progress.cancelled()) fail(105);
    uint32_t remaining = e->compressedSize;
    std::unique_ptr<ZipCrypto> crypto;
    if (e->flags & 0x0001) {
      if (!password || !*password || remaining < 12) fail(110);
      crypto = std::make_unique<ZipCrypto>(password);
      unsigned char header[12];
      readExact(header, sizeof header, 508);
      for (unsigned char& b : header) b = crypto->decrypt(b);
      const unsigned char check = (e->flags & 0x0008) ? static_cast<unsigned char>(e->dosTime >> 8)
                                                      : static_cast<unsigned char>(e->crc >> 24);
      if (header[11] != check) fail(110);
      remaining -= 12;
    }
    std::unique_ptr<InflateStream> inflater;
    if (e->method == 8) inflater = std::make_unique<InflateStream>();
    m_buffer.resize(kChunk);
    std::vector<unsigned char> plain(inflater ? kChunk : 0);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t produced = 0;
    bool ended = !inflater;
    auto deliver = [&](const unsigned char* bytes, std::size_t n) {
      produced += n;
      if (produced > e->size) fail(101, "entry longer than recorded");
      crc = crc32(crc, bytes, static_cast<uInt>(n));
      out.write(bytes, n);
      progress.step(static_cast<unsigned>(produced));
      if (progress.cancelled()) fail(105);
    };
    while (remaining > 0 && !(inflater && ended)) {
      const unsigned piece = std::min<uint32_t>(remaining, kChunk);
      readExact(m_buffer.data(), piece, 508);
      remaining -= piece;
      if (crypto)
        for (unsigned i = 0; i < piece; ++i) m_buffer[i] = crypto->decrypt(m_buffer[i]);
      if (!inflater) {
        deliver(m_buffer.data(), piece);
        continue;
      }
      inflater->z.next_in = m_buffer.data();
      inflater->z.avail_in = piece;
      while (!ended) {
        inflater->z.next_out = plain.data();
        inflater->z.avail_out = static_cast<uInt>(plain.size());
        const int r = inflate(&inflater->z, Z_SYNC_FLUSH);
        if (r == Z_STREAM_END) ended = true;
        else if (r != Z_OK && r != Z_BUF_ERROR) fail(zlibCode(r));
        deliver(plain.data(), plain.size() - inflater->z.avail_out);
        // Room left in the output: zlib took all it could from this chunk.
        if (inflater->z.avail_out != 0 && inflater->z.avail_in == 0) break;
        if (r == Z_BUF_ERROR) break;
      }
    }
    if (!ended) fail(504, "deflate stream ends early");
    if (produced != e->size) fail(101, "entry shorter than recorded");
    if (e->flags & 0x0008) {
      // The descriptor's signature is optional.
      seekTo(static_cast<long>(m_stream->tell()) + static_cast<long>(remaining));
      unsigned char d[16];
      readExact(d, 12, 101);
      const unsigned char* v = d;
      if (get32(d) == kDescriptorSignature) {
        readExact(d + 12, 4, 101);
        v = d + 4;
      }
      if (get32(v) != e->crc || get32(v + 4) != e->compressedSize || get32(v + 8) != e->size) fail(101);
    }
    if (!m_ignoreCrc && crc != e->crc) fail(100, "crc error");
    result = 0;
  } catch (const ZipException&) {
  } catch (const std::bad_alloc&) {
  }
  progress.end();
  return result;
}

// --- copying, removing, renaming ---

int ZipImplementation::copyEntry(ZipImplementation* source, int index, const char* newName,
                                 const Progress& progress) {
  if (!isOpen() || !source || !source->isOpen()) return -1;
  const ZipEntry* se = source->live(index);
  if (!se) return -1;
  long start = -1;
  progress.begin(se->compressedSize);
  try {
    ZipEntry local;
    std::string storedName;
    uint16_t extraLength = 0;
    source->seekTo(se->offset);
    source->readLocalHeader(local, storedName, extraLength);
    std::string localExtra(extraLength, '\0');
    source->readExact(localExtra.data(), localExtra.size(), 101);
    const long data = source->m_stream->tell();
    long region = se->compressedSize;
    if (se->flags & 0x0008) {
      // The descriptor goes along: 16 bytes with its signature, 12 without.
      unsigned char sig[4];
      source->seekTo(data + region);
      source->readExact(sig, 4, 101);
      region += get32(sig) == kDescriptorSignature ? 16 : 12;
    }
    if (data + region > source->fileLimit()) fail(101, "entry past the directory");
    if (progress.cancelled()) fail(105);
    if (m_names.size() >= kMaxEntries) fail(511);

    auto d = std::make_shared<ZipEntry>(*se);
    if (newName) d->name = newName;
    if ((d->madeBy >> 8) == 0) d->flags &= ~0x0800;
    const std::string stored = encodeName(d->name, d->madeBy, d->flags);
    d->name = decodeName(stored, d->madeBy, d->flags);
    beginChange();
    if (!m_stream->seekToEnd()) fail(101, "seek");
    start = m_stream->tell();
    if (start + 30 + static_cast<long long>(stored.size() + localExtra.size()) + region >= kMaxArchive)
      fail(511, "archive over 2 GiB");
    d->offset = static_cast<uint32_t>(start);
    // The local header carries the directory's values and the new name; the data stays as stored.
    std::string h;
    put32(h, kLocalSignature);
    put16(h, d->needed);
    put16(h, d->flags);
    put16(h, d->method);
    put16(h, d->dosTime);
    put16(h, d->dosDate);
    put32(h, local.crc);
    put32(h, local.compressedSize);
    put32(h, local.size);
    put16(h, static_cast<uint32_t>(stored.size()));
    put16(h, static_cast<uint32_t>(localExtra.size()));
    h += stored;
    h += localExtra;
    writeBytes(h.data(), h.size());
    m_buffer.resize(kChunk);
    std::vector<unsigned char> chunk(kChunk);
    for (long done = 0; done < region;) {
      const long piece = std::min<long>(kChunk, region - done);
      source->seekTo(data + done);
      if (source->m_stream->read(chunk.data(), static_cast<unsigned>(piece)) != static_cast<unsigned>(piece))
        fail(508);
      seekTo(start + static_cast<long>(h.size()) + done);
      writeBytes(chunk.data(), piece);
      done += piece;
      progress.step(static_cast<unsigned>(std::min<long>(done, se->compressedSize)));
      if (done < region && progress.cancelled()) fail(106);
    }
    m_stream->flush();
    add(std::move(d));
    progress.end();
    return 0;
  } catch (const ZipException&) {
  } catch (const std::bad_alloc&) {
  }
  if (start >= 0) m_stream->truncate(start);
  progress.end();
  return -1;
}

void ZipImplementation::removeEntries(const int* indexes, int count, const Progress& progress) {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation is closed.");
    return;
  }
  if (count <= 0 || !indexes) {
    diagnostic(__LINE__, "The index array is empty.");
    return;
  }
  try {
    beginChange();
    struct Record {
      int slot;
      ZipEntry* entry;
      bool remove;
      long end;
    };
    std::vector<Record> records;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
      if (m_entries[i]) records.push_back({static_cast<int>(i), m_entries[i].get(), false, 0});
    for (int k = 0; k < count; ++k)
      for (Record& r : records)
        if (r.slot == indexes[k]) r.remove = true;
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.entry->offset < b.entry->offset; });
    const long fileEnd = m_stream->size();
    for (std::size_t i = 0; i < records.size(); ++i)
      records[i].end = i + 1 < records.size() ? static_cast<long>(records[i + 1].entry->offset) : fileEnd;
    long write = 0;
    unsigned total = 0;
    for (const Record& r : records) {
      const long length = r.end - static_cast<long>(r.entry->offset);
      if (r.remove || length <= 0) continue;
      if (static_cast<long>(r.entry->offset) != write) total += static_cast<unsigned>(length);
      write += length;
    }
    progress.begin(total);
    if (progress.cancelled()) {
      progress.end();
      return;
    }
    write = 0;
    unsigned moved = 0;
    for (const Record& r : records) {
      if (r.remove) {
        removeEntry(r.slot);
        continue;
      }
      const long from = r.entry->offset;
      const long length = r.end - from;
      if (length > 0 && from != write) moveRegion(from, write, length, progress, moved);
      r.entry->offset = static_cast<uint32_t>(write);
      write += std::max(0L, length);
    }
    if (m_stream->truncate(write) != 0) fail(509, "truncate");
    progress.end();
  } catch (const ZipException& e) {
    diagnostic(__LINE__, ("removeEntries failed: " + e.message).c_str());
  }
}

int ZipImplementation::renameEntry(int index, const char* newName, const Progress& progress) {
  if (!isOpen()) {
    diagnostic(__LINE__, "ZipImplementation is closed.");
    return -1;
  }
  ZipEntry* e = live(index);
  if (!e || !newName) return -1;
  std::string name = newName;
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  if (e->isFolder()) name += '/';
  if (name == e->name) return 0;
  try {
    uint16_t flags = e->flags;
    if ((e->madeBy >> 8) == 0) flags &= ~0x0800;
    const std::string stored = encodeName(name, e->madeBy, flags);
    if (stored.size() > 65535) return -1;
    beginChange();
    ZipEntry local;
    std::string oldStored;
    uint16_t extraLength = 0;
    seekTo(e->offset);
    readLocalHeader(local, oldStored, extraLength);
    const long delta = static_cast<long>(stored.size()) - static_cast<long>(oldStored.size());
    const long s = static_cast<long>(e->offset) + 30 + static_cast<long>(oldStored.size());
    const long end = m_stream->size();
    if (end + delta >= kMaxArchive) fail(511, "archive over 2 GiB");
    if (delta != 0) {
      progress.begin(static_cast<unsigned>(end - s));
      if (progress.cancelled()) {
        progress.end();
        return -1;
      }
      unsigned moved = 0;
      if (delta > 0 && m_stream->truncate(end + delta) != 0) fail(509, "truncate");
      moveRegion(s, s + delta, end - s, progress, moved);
      if (delta < 0 && m_stream->truncate(end + delta) != 0) fail(509, "truncate");
      progress.end();
      for (auto& other : m_entries)
        if (other && other.get() != e && other->offset > e->offset)
          other->offset = static_cast<uint32_t>(other->offset + delta);
    }
    // The local header gets the new name (and its bit 11) as well as the directory.
    std::string h;
    put16(h, (local.flags & ~0x0800) | (flags & 0x0800));
    seekTo(static_cast<long>(e->offset) + 6);
    writeBytes(h.data(), h.size());
    h.clear();
    put16(h, static_cast<uint32_t>(stored.size()));
    seekTo(static_cast<long>(e->offset) + 26);
    writeBytes(h.data(), h.size());
    seekTo(static_cast<long>(e->offset) + 30);
    writeBytes(stored.data(), stored.size());
    m_stream->flush();
    auto range = m_names.equal_range(e->name);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == index) {
        m_names.erase(it);
        break;
      }
    e->flags = flags;
    e->name = decodeName(stored, e->madeBy, flags);
    m_names.emplace(e->name, index);
    return 0;
  } catch (const ZipException& x) {
    diagnostic(__LINE__, ("renameEntry failed: " + x.message).c_str());
    return -1;
  }
}

// --- diagnostic listing ---

void ZipImplementation::dump(const char* path) {
  close();
  if (!path || open(path, 2) != 0) {
    std::printf("error : can't open : %s\n", path ? path : "");
    return;
  }
  std::printf("centralDirPos : %u\n", m_directoryOffset);
  for (const auto& e : m_entries) {
    char bits[17];
    for (int b = 0; b < 16; ++b) bits[b] = (e->flags >> (15 - b)) & 1 ? '1' : '0';
    bits[16] = 0;
    std::printf("%s [%u,%u,%u,%s,%8.8x]\n", e->name.c_str(), e->offset, e->size, e->compressedSize, bits,
                e->crc);
  }
  std::printf("cd : %zu info : %u\n", m_entries.size(), m_directoryOffset + m_directorySize);
  std::printf("cd offset : %u\n", m_directoryOffset);
  std::fflush(stdout);
}

}  // namespace pelmo::zip
