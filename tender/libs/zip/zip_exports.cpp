// pelmozip2's one export and the table of 21 functions behind every ZipHandle. No table function
// lets an exception out.
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"
#include "tender/libs/zip/zip_archive.h"

using pelmo::zip::Progress;
using pelmo::zip::ZipImplementation;

namespace {

ZipImplementation* impl(void* zip) { return static_cast<ZipImplementation*>(zip); }

template <class F>
auto guarded(F f, decltype(f()) failure) noexcept -> decltype(f()) {
  try {
    return f();
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return failure;
  }
}

const ZipFunctions kZipFunctions = {
    [](void* z, const char* path, int) { guarded([&] { impl(z)->dump(path); return 0; }, 0); },
    [](void* z, const char* path, int mode) { return guarded([&] { return impl(z)->open(path, mode); }, -1); },
    [](void* z, void* file, const PelmoFileFunctions* fns, int mode) {
      return guarded([&] { return impl(z)->openStream(file, fns, mode); }, -1);
    },
    [](void* z, const char* path, const char* name, void* progress, const PelmoProgressFunctions* pf,
       int level, const char* password) {
      return guarded([&] { return impl(z)->addFile(path, name, Progress{progress, pf}, level, password); }, -1);
    },
    [](void* z, void* input, const void* const* inputFns, const char* name, DateTime time, int level,
       const char* password) {
      return guarded(
          [&] { return impl(z)->addNewFile(PelmoInput_C{input, inputFns}, name, time, level, password); }, -1);
    },
    [](void* z, void* source, int index, const char* newName, void* progress,
       const PelmoProgressFunctions* pf) {
      if (!source) return -1;
      return guarded(
          [&] { return impl(z)->copyEntry(impl(source), index, newName, Progress{progress, pf}); }, -1);
    },
    [](void* z, void* output, const void* const* outputFns, int index, void* progress,
       const PelmoProgressFunctions* pf, const char* password) {
      return guarded(
          [&] {
            return impl(z)->extract(PelmoOutput_C{output, outputFns}, index, Progress{progress, pf}, password);
          },
          -1);
    },
    [](void* z, const int* indexes, int count, void* progress, const PelmoProgressFunctions* pf) {
      guarded([&] { impl(z)->removeEntries(indexes, count, Progress{progress, pf}); return 0; }, 0);
    },
    [](void* z, const char* text, int index) { return guarded([&] { return impl(z)->setComment(text, index); }, -1); },
    [](void* z, unsigned index) { return guarded([&] { return impl(z)->comment(index); }, ""); },
    [](void* z) { return guarded([&] { return impl(z)->fileName(); }, ""); },
    [](void* z, const char* name) { return guarded([&] { return impl(z)->findEntry(name); }, -1); },
    [](void* z) { return impl(z)->entryCount(); },
    [](void* z, int index, ZipEntryInfo* info) {
      return guarded([&]() -> const char* { return impl(z)->entryInfo(index, info); }, nullptr);
    },
    [](void* z) { guarded([&] { impl(z)->close(); return 0; }, 0); },
    [](void* z) { return impl(z)->openMode(); },
    [](void* z) { guarded([&] { impl(z)->flush(); return 0; }, 0); },
    [](void* z, int flag) { impl(z)->setIgnoreCrc(flag != 0); },
    [](void* z, int index, const char* newName, void* progress, const PelmoProgressFunctions* pf) {
      return guarded([&] { return impl(z)->renameEntry(index, newName, Progress{progress, pf}); }, -1);
    },
    [](void* z) {
      if (z) impl(z)->addRef();
    },
    [](void* z) {
      if (z) guarded([&] { impl(z)->release(); return 0; }, 0);
    },
};

}  // namespace

PELMO_EXPORT ZipHandle pelmoCreateZip() {
  try {
    return {PELMO_NEW ZipImplementation, &kZipFunctions};
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return {nullptr, &kZipFunctions};
  }
}
