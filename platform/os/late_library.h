// A system library bound on first use: opened once by its soname (RTLD_NOW | RTLD_LOCAL, so its
// symbols stay out of the program's scope) and its functions looked up into the caller's table.
// For libraries a program's first window does not need; the caller forwards its calls through
// the table and answers its own failure value while the library is missing.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <utility>

namespace platform {

// Looks one function up by name into its slot; false when the library lacks it.
template <class F>
bool BindLate(void* handle, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(handle, name));
  return slot != nullptr;
}

// Opens library and fills a table of the caller's: a struct with `void* handle`, `std::string
// error` and one slot per function, which bindAll(table, handle) fills with BindLate, answering
// whether every entry was found. The handle is kept for the life of the process (what the
// library hands out points into it). When the library cannot be opened or lacks an entry, the
// table is empty but for error, "<library> could not be loaded: <why>", which also goes to
// standard error once.
template <class Table, class BindAll>
Table OpenLateTable(const char* library, BindAll bindAll) {
  Table table;
  std::string error;
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = std::string(library).append(" could not be loaded: ").append(reason ? reason : "not found");
  } else if (!bindAll(table, handle)) {
    dlclose(handle);
    handle = nullptr;
    error = std::string(library).append(" could not be loaded: it lacks a function this program calls");
  }
  if (!handle) {
    table = Table{};
    std::fprintf(stderr, "quillbox: %s\n", error.c_str());
  }
  table.handle = handle;
  table.error = std::move(error);
  return table;
}

}  // namespace platform
