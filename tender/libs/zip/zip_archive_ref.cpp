#include "tender/libs/zip/zip_archive_ref.h"

#include <algorithm>

extern "C" ZipHandle pelmoCreateZip();

namespace pelmo {
namespace {

// A memory input over one string: size, read(offset, buffer, length), add-ref, release.
unsigned inputSize(void* object) { return static_cast<unsigned>(static_cast<const std::string*>(object)->size()); }
unsigned inputRead(void* object, unsigned offset, void* buffer, unsigned length) {
  const auto* s = static_cast<const std::string*>(object);
  if (offset >= s->size()) return 0;
  const std::size_t n = std::min<std::size_t>(length, s->size() - offset);
  s->copy(static_cast<char*>(buffer), n, offset);
  return static_cast<unsigned>(n);
}
void inputRef(void*) {}
const void* const kInputFunctions[] = {reinterpret_cast<const void*>(&inputSize), reinterpret_cast<const void*>(&inputRead),
                                       reinterpret_cast<const void*>(&inputRef), reinterpret_cast<const void*>(&inputRef)};

void appendTo(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
const void* const kAppendFunctions[] = {reinterpret_cast<const void*>(&appendTo), nullptr, nullptr, nullptr};

}  // namespace

ZipArchiveRef::ZipArchiveRef() {
  m_zip = pelmoCreateZip();
  if (m_zip.object && m_zip.fns && m_zip.fns->addRef) m_zip.fns->addRef(m_zip.object);
}

ZipArchiveRef::~ZipArchiveRef() {
  if (m_zip.object && m_zip.fns && m_zip.fns->release) m_zip.fns->release(m_zip.object);
}

bool ZipArchiveRef::open(const std::string& path, int mode) {
  return m_zip.object && m_zip.fns && m_zip.fns->open && m_zip.fns->open(m_zip.object, path.c_str(), mode) == 0;
}

bool ZipArchiveRef::add(const std::string& name, const std::string& bytes, DateTime modified) {
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->addNewFile) return false;
  std::string copy = bytes;
  return m_zip.fns->addNewFile(m_zip.object, &copy, kInputFunctions, name.c_str(), modified, -1, nullptr) == 0;
}

bool ZipArchiveRef::read(unsigned index, std::string& out) {
  out.clear();
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->extract) return false;
  return m_zip.fns->extract(m_zip.object, &out, kAppendFunctions, static_cast<int>(index), nullptr, nullptr, nullptr) == 0;
}

void ZipArchiveRef::remove(unsigned index) {
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->removeEntries) return;
  const int indexes[] = {static_cast<int>(index)};
  m_zip.fns->removeEntries(m_zip.object, indexes, 1, nullptr, nullptr);
}

int ZipArchiveRef::find(const std::string& name) {
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->findEntry) return -1;
  return m_zip.fns->findEntry(m_zip.object, name.c_str());
}

unsigned ZipArchiveRef::count() {
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->getEntryCount) return 0;
  const int n = m_zip.fns->getEntryCount(m_zip.object);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

const char* ZipArchiveRef::nameAt(unsigned index, ZipEntryInfo* info) {
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->getEntryInfo) return nullptr;
  return m_zip.fns->getEntryInfo(m_zip.object, static_cast<int>(index), info);
}

void ZipArchiveRef::close() {
  if (m_zip.object && m_zip.fns && m_zip.fns->close) m_zip.fns->close(m_zip.object);
}

int ZipArchiveRef::mode() {
  return m_zip.object && m_zip.fns && m_zip.fns->getOpenMode ? m_zip.fns->getOpenMode(m_zip.object) : 0;
}

bool ZipArchiveRef::rename(unsigned index, const std::string& newName) {
  if (!m_zip.object || !m_zip.fns || !m_zip.fns->renameEntry) return false;
  return m_zip.fns->renameEntry(m_zip.object, static_cast<int>(index), newName.c_str(), nullptr, nullptr) == 0;
}

}  // namespace pelmo
