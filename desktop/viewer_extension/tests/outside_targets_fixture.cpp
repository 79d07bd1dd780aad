// The extension's outside targets as one in-process server: the mail object Quillbox.SendMail
// (dispid 3 adds a file with two texts, 4 sends with two numbers) and the archive bridge
// (its interface's first method after IDispatch). Each call appends a line to the file that
// QEM_TEST_VIEWX_LOG names; the bridge answers the number in QEM_TEST_ARCHIVE_RESULT.
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/class_factory.h"
#include "platform/automation/dispatch_object.h"
#include "platform/automation/guard.h"
#include "platform/os/text.h"

// Serves two COM classes from one library and records what a caller does to them as lines in a log
// file. DllGetClassObject picks the class by its identifier and hands out a factory, which builds
// a new mail or bridge object per request. The mail object is driven through IDispatch by number,
// the bridge through a direct virtual call, and both report through Note. The environment is read
// at the time of each call, so a test can change the log file or the bridge's answer between
// calls.
#define QEM_FIXTURE_API extern "C" __attribute__((visibility("default")))

namespace {

// {9A51B0C4-2E61-4C1B-9D47-3F0E8A6B5C11}: the test registry's class of Quillbox.SendMail.
constexpr CLSID kMailClass = {0x9A51B0C4, 0x2E61, 0x4C1B, {0x9D, 0x47, 0x3F, 0x0E, 0x8A, 0x6B, 0x5C, 0x11}};
// Class and interface identifiers must equal those in the extension, which creates the bridge by
// them and not by its name.
constexpr CLSID kBridgeClass = {
    0x5646A6A6, 0xA03F, 0x47F4, {0x92, 0xB4, 0xBC, 0x36, 0x15, 0x71, 0xC9, 0xD2}};
constexpr IID kBridgeInterface = {
    0x3778580A, 0x9CEE, 0x4265, {0xA3, 0x15, 0xE9, 0xEE, 0xEE, 0x0E, 0xBD, 0xBE}};

// The temporary stream is closed at the end of the statement, so the line is in the file before
// the call returns. Without the variable nothing is written.
void Note(const std::string& line) {
  if (const char* log = std::getenv("QEM_TEST_VIEWX_LOG"))
    std::ofstream(log, std::ios::app) << line << "\n";
}

std::string Utf8(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

class MailObject final : public platform::DispatchObject {
 public:
  MailObject() : DispatchObject("Quillbox.SendMail") {
    AddMethod("AddFile", 3, [](platform::DispArgs& args, VARIANT*) {
      Note("mail add " + Utf8(args.String(0)) + "|" + Utf8(args.String(1)));
      return S_OK;
    }, 2, 2);
    AddMethod("Send", 4, [](platform::DispArgs& args, VARIANT*) {
      // The first number is a window handle, so it is logged as 0 or 1: handle 0x10 gives "mail
      // send 1|0".
      Note("mail send " + std::to_string(args.Long(0) != 0) + "|" + std::to_string(args.Long(1)));
      return S_OK;
    }, 2, 2);
  }
};

// The extension calls Archive through its own declaration of this interface. Base, position and
// signature must agree in both, or the call lands in the wrong slot.
class IArchiveBridge : public IDispatch {
 public:
  virtual HRESULT Archive(BSTR path, LONG* result) = 0;
};

class BridgeObject final : public platform::DispatchObject, public IArchiveBridge {
 public:
  BridgeObject() : DispatchObject("qemViewXvb.qemViewXelo") {}
  // The bridge interface needs the pointer to the IArchiveBridge part, whose table holds Archive
  // after the IDispatch entries. Other requests go to DispatchObject, which answers with its own
  // part.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == kBridgeInterface) {
      *ppv = static_cast<IArchiveBridge*>(this);
      AddRef();
      return S_OK;
    }
    return DispatchObject::QueryInterface(riid, ppv);
  }
  // This and the forwards below override the functions of both bases, so one reference count and
  // one IDispatch behaviour serve either pointer.
  ULONG AddRef() override { return DispatchObject::AddRef(); }
  ULONG Release() override { return DispatchObject::Release(); }
  HRESULT GetTypeInfoCount(UINT* p) override { return DispatchObject::GetTypeInfoCount(p); }
  HRESULT GetTypeInfo(UINT i, LCID l, ITypeInfo** p) override { return DispatchObject::GetTypeInfo(i, l, p); }
  HRESULT GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return DispatchObject::GetIDsOfNames(r, n, c, l, d);
  }
  HRESULT Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e,
                 UINT* u) override {
    return DispatchObject::Invoke(d, r, l, f, p, v, e, u);
  }
  HRESULT Archive(BSTR path, LONG* result) override {
    // The incoming *result is logged before it is overwritten, which shows the value the caller
    // preset.
    Note("archive " + Utf8(std::u16string(path, SysStringLen(path))) + "|" + std::to_string(*result));
    // Base 0 accepts a hexadecimal text such as "0x21000007". Without the variable the caller's
    // preset value stays.
    if (const char* answer = std::getenv("QEM_TEST_ARCHIVE_RESULT"))
      *result = static_cast<LONG>(std::strtoul(answer, nullptr, 0));
    return S_OK;
  }

 private:
  // Being private, it rules out instances on the stack and a delete from outside the class.
  ~BridgeObject() override = default;
};

}  // namespace

QEM_FIXTURE_API HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return platform::automation::Guard([&]() -> HRESULT {
    if (rclsid == kMailClass) {
      auto factory = platform::MakeComObject<platform::ClassFactory>([] {
        auto mail = platform::MakeComObject<MailObject>();
        return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(mail.Get()));
      });
      return factory->QueryInterface(riid, ppv);
    }
    if (rclsid == kBridgeClass) {
      auto factory = platform::MakeComObject<platform::ClassFactory>([] {
        auto bridge = platform::MakeComObject<BridgeObject>();
        // IUnknown is reachable through both bases, so the cast to DispatchObject has to name the
        // path.
        return platform::ComPtr<IUnknown>(static_cast<platform::DispatchObject*>(bridge.Get()));
      });
      return factory->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
  });
}

// S_FALSE tells COM to keep the library loaded.
QEM_FIXTURE_API HRESULT DllCanUnloadNow() { return S_FALSE; }
