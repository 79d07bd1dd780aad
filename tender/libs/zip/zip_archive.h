// The archive object behind a ZipHandle: the central directory in memory, the entry data paths
// (stored, deflated, ZipCrypto) and the commit that puts a changed archive in place.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tender/libs/util/file_io.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo::zip {

struct ZipException {
  int code;
  std::string message;
};

// One member; the name is UTF-8 (decoded from CP850 or flag bit 11 when read).
struct ZipEntry {
  uint16_t madeBy = 20, needed = 20, flags = 0, method = 0, dosTime = 0, dosDate = 0;
  uint32_t crc = 0, compressedSize = 0, size = 0;
  uint16_t disk = 0, internalAttributes = 1;
  uint32_t externalAttributes = 0;
  uint32_t offset = 0;
  std::string extra, name, comment;
  bool isFolder() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

// Callbacks of a caller's progress observer; every member may be null.
struct Progress {
  void* context = nullptr;
  const PelmoProgressFunctions* fns = nullptr;
  bool cancelled() const { return fns && fns->isCancelled && fns->isCancelled(context); }
  void begin(unsigned total) const { if (fns && fns->begin) fns->begin(context, total); }
  void step(unsigned done) const { if (fns && fns->step) fns->step(context, done); }
  void end() const { if (fns && fns->end) fns->end(context); }
};

// Name conversion between memory (UTF-8) and the stored bytes.
std::string decodeName(const std::string& stored, uint16_t madeBy, uint16_t flags);
// Backslashes become slashes; host 0 names go to CP850 when every character has a byte there,
// otherwise flag bit 11 is set and the bytes stay UTF-8.
std::string encodeName(const std::string& name, uint16_t madeBy, uint16_t& flags);

struct EntrySource;

class ZipImplementation final : public RefCounted {
 public:
  ZipImplementation() = default;
  ~ZipImplementation() override;

  int open(const char* path, int mode);
  int openStream(void* context, const PelmoFileFunctions* fns, int mode);
  void close();
  void flush();
  int openMode() const;
  const char* fileName();
  int findEntry(const char* name);
  int entryCount() const { return static_cast<int>(m_names.size()); }
  const char* entryInfo(int index, ZipEntryInfo* info);
  int setComment(const char* text, int index);
  const char* comment(unsigned index);
  void setIgnoreCrc(bool flag) { m_ignoreCrc = flag; }

  int addNewFile(PelmoInput_C input, const char* name, DateTime time, int level, const char* password);
  int addFile(const char* path, const char* name, const Progress& progress, int level,
              const char* password);
  int extract(PelmoOutput_C output, int index, const Progress& progress, const char* password);
  int copyEntry(ZipImplementation* source, int index, const char* newName, const Progress& progress);
  void removeEntries(const int* indexes, int count, const Progress& progress);
  int renameEntry(int index, const char* newName, const Progress& progress);
  void dump(const char* path);

 private:
  bool isOpen() const { return m_stream && m_stream->openMode() != 0; }
  void diagnostic(int line, const char* message) const;
  void reset();
  void add(std::shared_ptr<ZipEntry> entry);
  void removeEntry(int index);
  void compact();
  ZipEntry* live(int index) const;
  bool loadDirectory(int mode);
  bool locateEnd(long& position);
  void writeDirectory();
  int addEntry(EntrySource& source, const char* name, DateTime time, int level, const char* password);
  void beginChange();
  bool commit();
  void openWorkFile(const std::string& path, int mode);

  // Checked stream access; every failure raises a ZipException.
  void seekTo(long position);
  void writeBytes(const void* data, std::size_t length);
  void readExact(void* data, std::size_t length, int code);
  void moveRegion(long from, long to, long length, const Progress& progress, unsigned& moved);
  long fileLimit();

  void writeLocalHeader(ZipEntry& e, const std::string& stored);
  void readLocalHeader(ZipEntry& e, std::string& storedName, uint16_t& extraLength);
  std::string directoryHeader(ZipEntry& e);

  RefPtr<FileStream> m_stream;
  std::vector<std::shared_ptr<ZipEntry>> m_entries;  // null slots until the next compaction
  std::multimap<std::string, int> m_names;
  std::string m_comment;
  uint32_t m_directoryOffset = 0, m_directorySize = 0;
  bool m_written = false;
  bool m_ignoreCrc = false;
  std::vector<unsigned char> m_buffer;

  // An archive opened by path is changed in a work file beside it, which replaces it at commit.
  bool m_byPath = false;
  bool m_readOnly = false;
  bool m_onWorkFile = false;
  std::string m_path, m_workPath;
  std::string m_text;  // the text the last table call returned
};

}  // namespace pelmo::zip
