// Test fixture: an extra verification module that notes, in the file named by
// QEM_VERIFY_MARKER, which of its calls it received.
#include <cstdio>
#include <cstdlib>

#include "core/config/module.h"

namespace {

// Answers the calls of the module interface without doing any work and appends a word for most of
// them to a marker file, so the file shows which calls came and in what order. GetData, initialize
// and finalize leave no word. A run with the expected arguments writes "SetJob SetData(job) DoJob
// CloseJob".
void Note(const char* what) {
  const char* path = std::getenv("QEM_VERIFY_MARKER");
  if (!path) return;
  // Append mode keeps the words of earlier calls, as each note opens the file anew.
  if (FILE* f = std::fopen(path, "a")) {
    std::fputs(what, f);
    std::fclose(f);
  }
}

constexpr DWORD kOk = 0x21000001;

DWORD Store(LONG* plResult, DWORD value) {
  if (plResult) *plResult = static_cast<LONG>(value);
  return value;
}

}  // namespace

#define FIXTURE_API extern "C" __attribute__((visibility("default")))

FIXTURE_API DWORD initialize(tagSqemModuleInfo*) { return kOk; }
FIXTURE_API DWORD finalize() { return kOk; }
FIXTURE_API DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  // The question mark tells that the call came, but with another job number; SetData marks an
  // unexpected key or value type the same way.
  Note(vJob.lVal == 0x2100 ? "SetJob " : "SetJob? ");
  if (plJob) *plJob = 7;
  return Store(plResult, kOk);
}
FIXTURE_API DWORD SetData(LONG, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  Note(static_cast<DWORD>(vKey.lVal) == 0xF0030000u && vValue.vt == VT_DISPATCH ? "SetData(job) "
                                                                                 : "SetData? ");
  return Store(plResult, kOk);
}
FIXTURE_API DWORD DoJob(LONG, VARIANT, LONG, LONG* plResult) {
  Note("DoJob ");
  return Store(plResult, 0xE100F000u);  // a failing module changes nothing for the caller
}
FIXTURE_API DWORD GetData(LONG, VARIANT, LONG, VARIANT*, LONG* plResult) {
  return Store(plResult, 0);
}
FIXTURE_API DWORD CloseJob(LONG, LONG, LONG* plResult) {
  Note("CloseJob");
  return Store(plResult, kOk);
}
