// What the soft-token module tests share: a private copy of a staged module with its settings
// files, bound through the core binder, a window collecting its reader messages, VARIANT and
// openssl helpers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/config/module.h"
#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

namespace softtoken_test {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

inline constexpr DWORD kInserted = 0x8080, kRemoved = 0x808B, kReaderRemoved = 0x8096,
                       kAttached = 0x8097;
inline constexpr LONG kReaderNumber = 3;
// The data and job numbers both soft-token modules answer.
inline constexpr DWORD kData = 0x800010C1, kCertId = 0x800010C2, kPin = 0x800010C3;
inline constexpr DWORD kVerifyPin = 0x01000202, kSign = 0x01000208, kCertificate = 0x80001320;

VARIANT Number(LONG value);
// A byte-array VARIANT (VT_ARRAY|VT_UI1); the caller clears it.
VARIANT ByteArray(const Bytes& bytes);
Bytes BytesOf(const VARIANT& value);
std::string TextOf(const VARIANT& value);
Bytes ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const Bytes& bytes);
// Runs a shell command; its exit status.
int Shell(const std::string& command);
// The certificate identifier of a DER file: its SHA-1 in upper-case hex, by sha1sum.
std::string IdOf(const fs::path& der);

class ModuleCopy {
 public:
  // The staged module name ("qem0pfx") copied into a fresh folder of the test's own.
  ModuleCopy(const std::string& name, const std::string& folder);
  ~ModuleCopy();
  const fs::path& Folder() const { return m_folder; }
  // Binds the copy, hands it the window, opens its reader job with reader number 3.
  void Load(HWND window);
  CqemModule& Binder() { return m_module; }
  LONG Job() const { return m_job; }

  DWORD Set(DWORD id, LONG token, const VARIANT& value, LONG* result);
  DWORD SetBytes(DWORD id, LONG token, const Bytes& bytes);
  // GetData of a token request: the result slot, the bytes in out.
  LONG Get(DWORD id, LONG token, Bytes* out = nullptr);
  LONG Do(DWORD command);

 private:
  std::string m_name;
  fs::path m_folder;
  CqemModule m_module;
  LONG m_job = 0;
};

// A window of the test thread whose queue collects the reader messages.
class MessageWindow {
 public:
  MessageWindow();
  ~MessageWindow();
  HWND Handle() const { return m_window; }
  // Codes for reader number 3 seen so far, collected until there are count or the time is up.
  std::vector<DWORD> Codes(std::size_t count, std::chrono::milliseconds limit);

 private:
  HWND m_window = nullptr;
  std::vector<DWORD> m_codes;
};

}  // namespace softtoken_test
