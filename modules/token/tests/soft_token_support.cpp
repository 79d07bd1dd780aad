// The soft-token module tests' helpers.
#include "modules/token/tests/soft_token_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/base/byte_string.h"
#include "core/base/bytes_variant.h"
#include "core/base/result_codes.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"

namespace softtoken_test {

VARIANT Number(LONG value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

// An empty vector skips SetBytes, so an empty CqemString is converted. A failed conversion is only
// recorded by EXPECT_EQ, and v is still returned.
VARIANT ByteArray(const Bytes& bytes) {
  VARIANT v;
  VariantInit(&v);
  CqemString value;
  if (!bytes.empty()) {
    EXPECT_EQ(value.SetBytes(bytes.data(), static_cast<DWORD>(bytes.size())), 1u);
  }
  EXPECT_EQ(CqemBytesToVariant(&v, value), QEM_S_OK);
  return v;
}

// An empty result can mean another variant type, a failed conversion or an array without bytes. A
// test that must tell these apart has to look at value.vt itself.
Bytes BytesOf(const VARIANT& value) {
  CqemString bytes;
  if (value.vt != (VT_ARRAY | VT_UI1) || CqemVariantToBytes(value, bytes) != QEM_S_OK) return {};
  return Bytes(bytes.GetData(), bytes.GetData() + bytes.GetLength());
}

// The length comes from SysStringLen, so zero characters inside the text are kept. A null BSTR
// gives the marker, not an empty string.
std::string TextOf(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return "<no text>";
  return platform::Utf16ToUtf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(value.bstrVal), SysStringLen(value.bstrVal)));
}

Bytes ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is closed at the end of the statement, so the data has left its buffer
// before a module reads the file.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The value is what std::system returns: 0 for success, but on Linux an exit code of 1 arrives as
// 256.
int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string IdOf(const fs::path& der) { return qem::testing::Sha1HexOfFile(der.string()); }

ModuleCopy::ModuleCopy(const std::string& name, const std::string& folder)
    : m_name(name), m_folder(qem::testing::TempPath(folder)) {
  // Leftovers of an earlier run go first. QEM_STAGE_DIR must be set, as the path below is built
  // from it.
  fs::remove_all(m_folder);
  fs::create_directories(m_folder / "Data");
  fs::copy_file(fs::path(std::getenv("QEM_STAGE_DIR")) / (name + ".so"), m_folder / (name + ".so"));
}

ModuleCopy::~ModuleCopy() {
  // The job goes only to a bound module, and before Unload.
  if (m_module.m_bLoaded) {
    LONG result = 0;
    m_module.DoJob(0x4103, Number(0), 0x40000000, &result);
  }
  m_module.Unload();
}

// A failed ASSERT leaves Load only, not the calling test, and m_job may then still be 0. The
// reader number comes last because it is set on the handle SetJob returns.
void ModuleCopy::Load(HWND window) {
  ASSERT_EQ(m_module.Load((m_folder / (m_name + ".so")).c_str()), QEM_S_OK);
  EXPECT_EQ(m_module.m_info.dwOrder, 0x306u);
  LONG result = 0;
  ASSERT_EQ(m_module.SetData(0, Number(0x80001010),
                             Number(static_cast<LONG>(reinterpret_cast<std::uintptr_t>(window))),
                             0, &result),
            QEM_S_OK);
  ASSERT_EQ(m_module.SetJob(Number(0x4101), 0, &m_job, &result), QEM_S_OK);
  ASSERT_EQ(m_module.SetData(m_job, Number(0x80001140), Number(kReaderNumber), 0, &result),
            QEM_S_OK);
}

DWORD ModuleCopy::Set(DWORD id, LONG token, const VARIANT& value, LONG* result) {
  return m_module.SetData(static_cast<LONG>(id), Number(token), value, 0x48000000, result);
}

DWORD ModuleCopy::SetBytes(DWORD id, LONG token, const Bytes& bytes) {
  VARIANT value = ByteArray(bytes);
  LONG result = 0;
  const DWORD rc = Set(id, token, value, &result);
  VariantClear(&value);
  // The module must report the same code in the result slot as it returns.
  EXPECT_EQ(static_cast<DWORD>(result), rc);
  return rc;
}

LONG ModuleCopy::Get(DWORD id, LONG token, Bytes* out) {
  VARIANT value;
  VariantInit(&value);
  // The start value shows up in the answer when the module leaves the slot untouched. GetData's
  // own return code is not passed on.
  LONG result = -7;
  m_module.GetData(static_cast<LONG>(id), Number(token), 0x48000000, &value, &result);
  if (out) *out = BytesOf(value);
  VariantClear(&value);
  return result;
}

LONG ModuleCopy::Do(DWORD command) {
  LONG result = -7;
  m_module.DoJob(static_cast<LONG>(command), Number(0), 0x40000000, &result);
  return result;
}

namespace {

// The codes of reader number 3, wherever the message is dispatched (Qt's pump included).
std::vector<DWORD>& Seen() {
  static std::vector<DWORD> codes;
  return codes;
}

// Matches what CqemTokenModuleApp::Post sends: number 3 gives message 0x8003 with the code in
// lParam.
LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 0x8000u + kReaderNumber) {
    Seen().push_back(static_cast<DWORD>(lParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

MessageWindow::MessageWindow() {
  // Messages left over from an earlier test are dropped undispatched, then the recorded codes are
  // cleared, so counting starts at zero.
  for (MSG message; PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);) {
  }
  Seen().clear();
  WNDCLASSA type{};
  type.lpfnWndProc = Record;
  type.lpszClassName = "QemSoftTokenTestWindow";
  RegisterClassA(&type);
  m_window = CreateWindowExA(0, "QemSoftTokenTestWindow", "", 0, 0, 0, 0, 0, nullptr, nullptr,
                             nullptr, nullptr);
}

MessageWindow::~MessageWindow() { DestroyWindow(m_window); }

// The codes add up from the window's construction on, not per call, and there may be more than
// count. The queue is pumped before the time is checked, so even a limit of 0 looks once.
std::vector<DWORD> MessageWindow::Codes(std::size_t count, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit;;) {
    MSG message;
    while (PeekMessageA(&message, m_window, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    m_codes = Seen();
    if (m_codes.size() >= count || std::chrono::steady_clock::now() > end) return m_codes;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace softtoken_test
