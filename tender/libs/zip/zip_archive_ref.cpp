#include "tender/libs/zip/zip_archive_ref.h"

#include <algorithm>

#include "tender/libs/util/input.h"

extern "C" ZipHandle pelmoCreateZip();

namespace pelmo {
namespace {

void appendTo(void* context, const char* data, int length) {
  if (data && length > 0) static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(length));
}
const void* const kAppendFunctions[] = {reinterpret_cast<const void*>(&appendTo), nullptr, nullptr, nullptr};

constexpr int kSucceeded = 0;

}  // namespace

ZipArchiveRef::ZipArchiveRef() {
  m_zip = pelmoCreateZip();
  if (m_zip.object && m_zip.fns && m_zip.fns->addRef) m_zip.fns->addRef(m_zip.object);
}

ZipArchiveRef::~ZipArchiveRef() {
  if (m_zip.fns && m_zip.fns->release) m_zip.fns->release(m_zip.object);
}

void ZipArchiveRef::dump(const std::string& path, int unused) {
  if (auto f = slot(&ZipFunctions::dump)) f(m_zip.object, path.c_str(), unused);
}

bool ZipArchiveRef::openStream(void* file, const PelmoFileFunctions* fileFunctions, int mode) {
  auto f = slot(&ZipFunctions::openStream);
  return f && f(m_zip.object, file, fileFunctions, mode) == kSucceeded;
}

bool ZipArchiveRef::open(const std::string& path, int mode) {
  auto f = slot(&ZipFunctions::open);
  return f && f(m_zip.object, path.c_str(), mode) == kSucceeded;
}

int ZipArchiveRef::findEntry(const char* name) {
  auto f = slot(&ZipFunctions::findEntry);
  return f ? f(m_zip.object, name) : -1;
}

bool ZipArchiveRef::renameEntry(int index, const char* newName, void* progress,
                                const PelmoProgressFunctions* progressFunctions) {
  auto f = slot(&ZipFunctions::renameEntry);
  return f && f(m_zip.object, index, newName, progress, progressFunctions) == kSucceeded;
}

void ZipArchiveRef::close() {
  if (auto f = slot(&ZipFunctions::close)) f(m_zip.object);
}

int ZipArchiveRef::getOpenMode() {
  auto f = slot(&ZipFunctions::getOpenMode);
  return f ? f(m_zip.object) : 0;
}

void ZipArchiveRef::flush() {
  if (auto f = slot(&ZipFunctions::flush)) f(m_zip.object);
}

bool ZipArchiveRef::addNewFile(void* input, const void* const* inputFunctions, const char* name,
                               DateTime time, int level, const char* password) {
  auto f = slot(&ZipFunctions::addNewFile);
  return f && f(m_zip.object, input, inputFunctions, name, time, level, password) == kSucceeded;
}

bool ZipArchiveRef::addFile(const char* path, const char* name, void* progress,
                            const PelmoProgressFunctions* progressFunctions, int level, const char* password) {
  auto f = slot(&ZipFunctions::addFile);
  return f && f(m_zip.object, path, name, progress, progressFunctions, level, password) == kSucceeded;
}

bool ZipArchiveRef::setComment(const char* text, int index) {
  auto f = slot(&ZipFunctions::setComment);
  return f && f(m_zip.object, text, index) == kSucceeded;
}

const char* ZipArchiveRef::getComment(unsigned index) {
  auto f = slot(&ZipFunctions::getComment);
  const char* text = f ? f(m_zip.object, index) : nullptr;
  return text ? text : "";
}

void ZipArchiveRef::removeEntries(const int* indexes, int count, void* progress,
                                  const PelmoProgressFunctions* progressFunctions) {
  if (auto f = slot(&ZipFunctions::removeEntries)) f(m_zip.object, indexes, count, progress, progressFunctions);
}

bool ZipArchiveRef::extract(void* output, const void* const* outputFunctions, int index, void* progress,
                            const PelmoProgressFunctions* progressFunctions, const char* password) {
  auto f = slot(&ZipFunctions::extract);
  return f && f(m_zip.object, output, outputFunctions, index, progress, progressFunctions, password) == kSucceeded;
}

int ZipArchiveRef::getEntryCount() {
  auto f = slot(&ZipFunctions::getEntryCount);
  return f ? f(m_zip.object) : 0;
}

const char* ZipArchiveRef::getEntryInfo(int index, ZipEntryInfo* info) {
  auto f = slot(&ZipFunctions::getEntryInfo);
  return f ? f(m_zip.object, index, info) : nullptr;
}

const char* ZipArchiveRef::getFileName() {
  auto f = slot(&ZipFunctions::getFileName);
  const char* text = f ? f(m_zip.object) : nullptr;
  return text ? text : "";
}

void ZipArchiveRef::setIgnoreCrc(int flag) {
  if (auto f = slot(&ZipFunctions::setIgnoreCrc)) f(m_zip.object, flag & 0xff);
}

bool ZipArchiveRef::copyEntry(ZipArchiveRef& source, int index, const char* newName, void* progress,
                              const PelmoProgressFunctions* progressFunctions) {
  auto f = slot(&ZipFunctions::copyEntry);
  return f && f(m_zip.object, source.m_zip.object, index, newName, progress, progressFunctions) == kSucceeded;
}

bool ZipArchiveRef::addNewFileFromMemory(const void* data, unsigned length, const char* name, DateTime time,
                                         int level, const char* password) {
  if (!slot(&ZipFunctions::addNewFile)) return false;
  RefPtr<SeekableInput> input(
      SeekableInput::createMemoryInput(MemoryRange{static_cast<const unsigned char*>(data), length}));
  if (!input) return false;
  input->release();  // createMemoryInput's count of 1 now belongs to the RefPtr alone
  const PelmoInput_C handle = input->asPelmoInput();
  return addNewFile(handle.object, handle.functions, name, time, level, password);
}

bool ZipArchiveRef::add(const std::string& name, const std::string& bytes, DateTime modified) {
  return addNewFileFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), name.c_str(), modified, -1,
                              nullptr);
}

bool ZipArchiveRef::read(unsigned index, std::string& out) {
  out.clear();
  return extract(&out, kAppendFunctions, static_cast<int>(index), nullptr, nullptr, nullptr);
}

void ZipArchiveRef::remove(unsigned index) {
  const int indexes[] = {static_cast<int>(index)};
  removeEntries(indexes, 1, nullptr, nullptr);
}

int ZipArchiveRef::find(const std::string& name) { return findEntry(name.c_str()); }

unsigned ZipArchiveRef::count() {
  const int n = getEntryCount();
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

const char* ZipArchiveRef::nameAt(unsigned index, ZipEntryInfo* info) {
  return getEntryInfo(static_cast<int>(index), info);
}

int ZipArchiveRef::mode() { return getOpenMode(); }

bool ZipArchiveRef::rename(unsigned index, const std::string& newName) {
  return renameEntry(static_cast<int>(index), newName.c_str(), nullptr, nullptr);
}

}  // namespace pelmo
