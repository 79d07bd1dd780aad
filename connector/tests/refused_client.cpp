// A caller of the staged connector in a process of its own, as another vendor's program is (it
// carries no version record, so a refusal answers it instead of ending it): one card report of
// the soft token's reader, each call's result printed.
#include <cstdio>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/ole_types.h"
#include "platform/automation/variant.h"
#include "platform/os/library.h"
#include "platform/os/text.h"
#include "testing/variants.h"

// Exit code 2 means the calls were not made: wrong arguments, or the library or one of its six
// entry points not found. Once they start, the exit code is 0 whatever they answer, so a refusal
// shows only in the printed lines.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: refused_client <stage>\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/qemCnn.so";
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    return 2;
  }
  const auto initialize = reinterpret_cast<LONG (*)(const char*)>(GetProcAddress(library, "KAVR_InitializeAPI"));
  const auto setJob = reinterpret_cast<LONG (*)(VARIANT, LONG, LONG*)>(GetProcAddress(library, "KAVR_SetJob"));
  const auto setData =
      reinterpret_cast<LONG (*)(VARIANT, VARIANT, LONG, LONG*)>(GetProcAddress(library, "KAVR_SetData"));
  const auto doJob = reinterpret_cast<LONG (*)(VARIANT, LONG, LONG*)>(GetProcAddress(library, "KAVR_DoJob"));
  const auto closeJob = reinterpret_cast<LONG (*)(LONG, LONG*)>(GetProcAddress(library, "KAVR_CloseJob"));
  const auto release = reinterpret_cast<LONG (*)()>(GetProcAddress(library, "KAVR_ReleaseAPI"));
  if (!initialize || !setJob || !setData || !doJob || !closeJob || !release) return 2;
  // Here the return value itself is printed; the three job calls below drop theirs and print what
  // they store through their last argument.
  std::printf("initialize=%ld\n", static_cast<long>(initialize(nullptr)));
  constexpr DWORD kJobCardInfo = 0x3202, kItemReaderName = 0x80001110u;
  LONG r = 0;
  setJob(qem::testing::I4(kJobCardInfo), 0, &r);
  std::printf("setjob=0x%08X\n", static_cast<unsigned>(r));
  const std::u16string reader = platform::Utf8ToUtf16("Soft-Slot");
  VARIANT name;
  VariantInit(&name);
  name.vt = VT_BSTR;
  // The VARIANT holds this BSTR while setData runs, and VariantClear frees it only after the call
  // has returned.
  name.bstrVal = SysAllocStringLen(reader.data(), static_cast<UINT>(reader.size()));
  // Set back to 0 before the call, so one that stores nothing prints 0x00000000 and not the result
  // of the call before.
  r = 0;
  setData(qem::testing::I4(kItemReaderName), name, 0, &r);
  VariantClear(&name);
  std::printf("setdata=0x%08X\n", static_cast<unsigned>(r));
  VARIANT none;
  // An initialized VARIANT is VT_EMPTY, so doJob gets no data of its own.
  VariantInit(&none);
  r = 0;
  doJob(none, 0, &r);
  std::printf("dojob=0x%08X\n", static_cast<unsigned>(r));
  LONG closed = 0;
  closeJob(0, &closed);
  release();
  std::fflush(stdout);
  return 0;
}
