// The staged qemP11.so loaded by path, as a PKCS#11 application loads it, and its function list.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <p11-kit/pkcs11.h>

#include <string>

namespace qem::testing {

// Loads the module at the given path, fetches its function table through C_GetFunctionList and
// lets tests call it with ->; the table is the library's own, so use it only while this object
// lives.
class P11Module {
 public:
  explicit P11Module(const std::string& path) {
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) ADD_FAILURE() << dlerror();
    const auto getList =
        m_library ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(m_library, "C_GetFunctionList"))
                  : nullptr;
    // The return code is dropped; callers test Loaded(), a null check on m_list, before the first
    // ->.
    if (getList) (void)getList(&m_list);
  }
  ~P11Module() {
    if (m_library) dlclose(m_library);
  }
  // A copy would dlclose the one handle twice.
  P11Module(const P11Module&) = delete;
  P11Module& operator=(const P11Module&) = delete;

  CK_FUNCTION_LIST* operator->() const { return m_list; }
  bool Loaded() const { return m_list != nullptr; }
  void* Symbol(const char* name) const { return dlsym(m_library, name); }

 private:
  void* m_library = nullptr;
  CK_FUNCTION_LIST* m_list = nullptr;
};

}  // namespace qem::testing
