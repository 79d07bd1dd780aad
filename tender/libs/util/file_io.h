// The random-access file of the ZIP library: the interface, its stdio form, the write buffer in
// front of it and the C handle that carries a file object across a library boundary.
#pragma once

#include <cstdio>

#include "tender/libs/util/byte_string.h"
#include "tender/libs/util/pelmo_c.h"
#include "tender/libs/util/ref_counted.h"

namespace pelmo {

// Open modes: 1 read and write (created when missing), 2 read only, 3 read and write emptied.
class FileStream : public RefCounted {
 public:
  virtual bool open(const char* path, int mode) = 0;
  virtual void close() = 0;
  virtual void flush() = 0;
  virtual int openMode() const = 0;
  virtual long tell() = 0;
  virtual bool seek(long offset, int origin) = 0;
  virtual long size() = 0;
  virtual int truncate(long length) = 0;
  bool rewind() { return seek(0, SEEK_SET); }
  bool seekToEnd() { return seek(0, SEEK_END); }
  virtual const char* name() const = 0;
  virtual unsigned read(void* buffer, unsigned length) = 0;
  // False when not every byte reached the file (the archive turns that into a failed operation).
  virtual bool write(const void* data, unsigned length) = 0;
  // Makes the written bytes durable (fsync); false when that fails or nothing is open.
  virtual bool sync() { return false; }
};

class FileIO final : public FileStream {
 public:
  ~FileIO() override { close(); }
  bool open(const char* path, int mode) override;
  void close() override;
  void flush() override;
  int openMode() const override { return m_mode; }
  long tell() override;
  bool seek(long offset, int origin) override;
  long size() override;
  int truncate(long length) override;
  const char* name() const override { return m_path.c_str(); }
  unsigned read(void* buffer, unsigned length) override;
  bool write(const void* data, unsigned length) override;
  bool sync() override;

 private:
  ByteString m_path;
  int m_mode = 0;
  std::FILE* m_file = nullptr;
};

// Collects writes into 64 KiB blocks; any other positioned call writes the pending bytes first.
class BufferedFileStream final : public FileStream {
 public:
  explicit BufferedFileStream(FileStream* inner) : m_inner(inner) {}
  ~BufferedFileStream() override { close(); }
  bool open(const char* path, int mode) override { return m_inner->open(path, mode); }
  void close() override;
  void flush() override;
  int openMode() const override { return m_inner->openMode(); }
  long tell() override;
  bool seek(long offset, int origin) override;
  long size() override;
  int truncate(long length) override;
  const char* name() const override { return m_inner->name(); }
  unsigned read(void* buffer, unsigned length) override;
  bool write(const void* data, unsigned length) override;
  bool sync() override;

 private:
  bool writePending();
  RefPtr<FileStream> m_inner;
  ByteString m_buffer;
  bool m_failed = false;  // a pending block that did not reach the file
};

// A caller's file handle seen as a FileStream; holds one reference on it.
class FileStreamProxy final : public FileStream {
 public:
  FileStreamProxy(void* context, const PelmoFileFunctions* fns);
  ~FileStreamProxy() override;
  bool open(const char* path, int mode) override;
  void close() override;
  void flush() override;
  int openMode() const override;
  long tell() override;
  bool seek(long offset, int origin) override;
  long size() override;
  int truncate(long length) override;
  const char* name() const override;
  unsigned read(void* buffer, unsigned length) override;
  bool write(const void* data, unsigned length) override;

 private:
  void* m_context;
  const PelmoFileFunctions* m_fns;
};

// The C handle of a stream of this library: {object, table}; {null, null} for a null stream.
struct PelmoFile_C {
  void* context;
  const PelmoFileFunctions* functions;
};
PelmoFile_C toPelmoFile(FileStream* stream);

}  // namespace pelmo
