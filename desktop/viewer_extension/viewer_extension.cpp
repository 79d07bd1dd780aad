// The viewer extension's exports and its three commands.
#include "desktop/viewer_extension/viewer_extension.h"

#include <QFile>

#include <cstring>
#include <string>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/guard.h"
#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "core/config/options_interface.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/automation/interfaces.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/handles.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

// The bridge's interface: IDispatch's seven slots, then the archive call. Outside the unnamed
// namespace: an interface that only another library implements must not have internal
// linkage, or the compiler may bind its calls to the pure declaration.
class IqemArchiveBridge : public IDispatch {
 public:
  // Called by its place in the table, directly after the IDispatch entries, so nothing may be
  // declared before it and its signature must stay as the bridge has it.
  virtual HRESULT Archive(BSTR path, LONG* result) = 0;

 protected:
  ~IqemArchiveBridge() = default;
};

namespace {

constexpr LONG kButtonCount = 3;
constexpr LONG kBitmapKind = 2;
constexpr LONG kFirstBitmap = 1000;
// Button index is added to this: the three texts are 0x4000 to 0x4002.
constexpr UINT kFirstButtonText = 0x4000;
// The mail object is called by these numbers without asking it for the names, so they must match
// its own numbering.
constexpr DISPID kMailAddFile = 3;
constexpr DISPID kMailSend = 4;

// The archive bridge qemViewXvb.qemViewXelo.
constexpr CLSID kArchiveBridgeClass = {
    0x5646A6A6, 0xA03F, 0x47F4, {0x92, 0xB4, 0xBC, 0x36, 0x15, 0x71, 0xC9, 0xD2}};
constexpr IID kArchiveBridgeInterface = {
    0x3778580A, 0x9CEE, 0x4265, {0xA3, 0x15, 0xE9, 0xEE, 0xEE, 0x0E, 0xBD, 0xBE}};

// The library's folder, its language modules (selected by option 2) and the help library, made
// on first use (no static constructors in a loaded library).
struct ExtensionState {
  std::string folder;
  CqemLanguageDlls languages;

  // The order matters: COM is initialised before anything else, the folder is known before the
  // help library is sought in it, and the language modules are loaded before one of them is
  // selected.
  ExtensionState() {
    (void)CoInitialize(nullptr);
    HMODULE self = nullptr;
    // The address of an exported function identifies this library. The flag leaves its reference
    // count alone, so the handle must not be freed.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&GetButtonCount), &self)) {
      const std::string path = platform::ModulePath(self);
      // Keeps the slash: "/opt/q/qemViewX.so" gives "/opt/q/". With no slash, npos + 1 wraps to 0
      // and the folder is empty.
      folder = path.substr(0, path.find_last_of('/') + 1);
      static_cast<void>(languages.LoadAll(self));
    }
    CqemString code;
    // An unreadable or empty option leaves the selection as loading set it.
    if (CqemSucceeded(CqemGetOptionsClient().GetString(qem::options::kLanguage, code)) && !code.IsEmpty())
      static_cast<void>(languages.SelectLanguage(code.GetText()));
    // Kept for the life of the process; a missing help library changes nothing.
    static_cast<void>(LoadLibraryA((folder + platform::ModuleFile("qemViewHelp.dll")).c_str()));
  }
};

// Constructed on the first call and shared by all later ones. Should the constructor throw, the
// next call tries again.
ExtensionState& State() {
  static ExtensionState state;
  return state;
}

// Any failure to open the key counts as absent, missing access rights included.
bool ClassKeyExists(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  static_cast<void>(RegCloseKey(key));
  return true;
}

std::string CardClientPath() { return State().folder + platform::ProgramFile("qemSCC.exe"); }

// Nothing is cached, so a target installed while the viewer runs enables its button at the next
// query.
bool Enabled(LONG index) {
  switch (index) {
    case 0:
      return ClassKeyExists("Quillbox.SendMail");
    case 1:
      return QFile::exists(QString::fromStdString(CardClientPath()));
    case 2:
      // The archive button needs one of the two ELO programs and the bridge as well.
      return (ClassKeyExists("ELO.Office") || ClassKeyExists("ELO.Professional")) &&
             ClassKeyExists("qemViewXvb.qemViewXelo");
    default:
      return false;
  }
}

struct CommandData {
  std::string path;
  std::string name;
};

// Needs two zero-terminated strings in a row, as the second is read from just behind the first
// one's zero. For "/a.pdf", zero, "Bill", zero the path has 6 bytes and the name starts at offset
// 7.
CommandData ReadCommandData(const char* data) {
  CommandData out;
  out.path = data;
  out.name = data + out.path.size() + 1;
  return out;
}

// The variant owns a newly allocated string; CallMail releases it after the call.
VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  const std::u16string wide = platform::Utf8ToUtf16(text);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

// Calls dispid with the arguments in the order given (DISPPARAMS takes them reversed).
void CallMail(IDispatch* mail, DISPID dispid, std::vector<VARIANT> args) {
  // Copies the variants but not the strings they point to. Both vectors share them, so just args
  // is cleared at the end; clearing reversed as well would free the strings twice.
  std::vector<VARIANT> reversed(args.rbegin(), args.rend());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  VARIANT result;
  VariantInit(&result);
  // The outcome is ignored, so a refused file does not stop the calls that follow.
  static_cast<void>(mail->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  VariantClear(&result);
  for (VARIANT& v : args) VariantClear(&v);
}

// Adds the document, then its signature if there is one, then sends. An answer of -1 means that
// the mail object could not be found or created; later failures are not reported.
LONG SendMail(HWND window, const CommandData& data) {
  CLSID mailClass{};
  if (FAILED(CLSIDFromProgID(u"Quillbox.SendMail", &mailClass))) return -1;
  platform::ComPtr<IDispatch> mail;
  if (FAILED(CoCreateInstance(mailClass, nullptr, CLSCTX_ALL, IID_IDispatch, mail.PutVoid())))
    return -1;
  CallMail(mail.Get(), kMailAddFile, {Text(data.path), Text(data.path)});
  const std::string signature = data.path + ".p7s";
  // Opening tests that the signature exists and can be read. The temporary file object closes it
  // again before the mail object gets the path.
  if (QFile(QString::fromStdString(signature)).open(QIODevice::ReadOnly))
    CallMail(mail.Get(), kMailAddFile, {Text(signature), Text(signature)});
  // The handle travels as a 32-bit number; no window gives 0.
  CallMail(mail.Get(), kMailSend,
           {platform::NumberVariant(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(window))),
            platform::NumberVariant(0)});
  return 0;
}

LONG OpenInCardClient(const CommandData& data) {
  // An argument list, not a quoted command line: a name or path with quotes stays one argument.
  std::vector<std::string> argv = {CardClientPath(), data.path};
  if (!data.name.empty()) argv.push_back("/Name=" + data.name);
  platform::SpawnOptions options;
  const HANDLE process = platform::SpawnProcess(argv, options);
  // Closing the handle does not end the program. It runs on by itself, and a failed start also
  // answers 0.
  if (process) static_cast<void>(CloseHandle(process));
  return 0;
}

LONG Archive(const CommandData& data) {
  platform::ComPtr<IqemArchiveBridge> bridge;
  if (FAILED(CoCreateInstance(kArchiveBridgeClass, nullptr, CLSCTX_ALL, kArchiveBridgeInterface,
                              bridge.PutVoid())))
    return 0;
  LONG result = static_cast<LONG>(QEM_S_OK);  // the bridge's answer when it stores none
  const std::u16string wide = platform::Utf8ToUtf16(data.path);
  BSTR path = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  // The HRESULT is dropped; the answer is whatever stands in result afterwards.
  static_cast<void>(bridge->Archive(path, &result));
  // An input string stays the caller's, so it is freed here after the call.
  SysFreeString(path);
  return result;
}

}  // namespace

LONG GetButtonCount() noexcept { return kButtonCount; }

LONG GetButtonText(LONG index, char* buffer, ULONG size) noexcept {
  // The function is noexcept, so an exception leaving it would end the viewer's process; the guard
  // turns it into a result code.
  return static_cast<LONG>(qem::Guard(__func__, [&]() -> DWORD {
    if (index < 0 || index >= kButtonCount) return 0;
    CqemString text;
    if (!CqemSucceeded(State().languages.FindText(kFirstButtonText + static_cast<UINT>(index), text)))
      return 0;
    const DWORD length = text.GetLength();
    // Strictly smaller, because the zero needs one byte more than the text. The length is returned
    // either way, so a caller can ask first and allocate length + 1.
    if (buffer && length < size) {
      std::memcpy(buffer, text.GetData(), length);
      buffer[length] = '\0';
    }
    return length;
  }));
}

LONG GetButtonResource(LONG index, LONG kind) noexcept {
  // Index 1 with kind 2 gives 1001. No state is needed, so this query loads nothing.
  return kind == kBitmapKind && index >= 0 && index < kButtonCount ? kFirstBitmap + index : 0;
}

LONG IsButtonEnabled(LONG index) noexcept {
  return static_cast<LONG>(qem::Guard(__func__, [&]() -> DWORD { return Enabled(index) ? 1 : 0; }));
}

LONG InvokeCommand(HWND window, LONG form, const char* data, LONG selector) noexcept {
  return static_cast<LONG>(qem::Guard(__func__, [&]() -> DWORD {
    // Checked before form and selector, so null data is an error even where the selector would do
    // nothing.
    if (!data) return QEM_E_INVALID_PARAMETER;
    // Stays -1 for a form other than 0, 1 or 2 and so reaches the default case.
    LONG command = -1;
    if (form == 0) command = selector;
    if (form == 1 || form == 2) {
      // Returns before the data is read or the state is made.
      if (selector != 0) return 0;
      command = form;
    }
    // Makes the state now, because its constructor initialises COM. The mail and archive commands
    // create COM objects without asking for the state themselves.
    static_cast<void>(State());
    const CommandData parsed = ReadCommandData(data);
    switch (command) {
      case 0:
        // The -1 passes through DWORD as 0xFFFFFFFF and becomes -1 again in the outer cast.
        return static_cast<DWORD>(SendMail(window, parsed));
      case 1:
        return static_cast<DWORD>(OpenInCardClient(parsed));
      case 2:
        return static_cast<DWORD>(Archive(parsed));
      default:
        return QEM_E_INVALID_PARAMETER;
    }
  }));
}
