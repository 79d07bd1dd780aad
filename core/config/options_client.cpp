// CqemOptionsClient: connection, reads and writes in server and file mode.
#include "core/config/options_client.h"

#include <string>

#include "core/base/guard.h"
#include "core/base/path.h"
#include "core/config/internal/options_script.h"
#include "core/config/internal/options_server_calls.h"
#include "core/config/options_folders.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/variant.h"
#include "platform/os/folders.h"
#include "platform/os/library.h"
#include "platform/os/path.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

using platform::ComPtr;
using platform::OwnedVariant;

namespace {

constexpr VARTYPE kLpstr = 30;  // a VT_LPSTR value: an ANSI text pointer

// The two failures are kept apart because callers report them differently: Write, for example,
// answers 0xE100FFFF for Failed and 0 for RepeatFailed.
enum class Outcome { Done, Failed, RepeatFailed };

// Runs call on the connected object; after RPC_E_WRONG_THREAD once more on a fresh object made
// on this thread, which stays in `used` for a follow-up call and is released with it.
template <class Call>
Outcome CallServer(const ComPtr<IDispatch>& connected, int serverClass, ComPtr<IDispatch>& used,
                   Call&& call) noexcept {
  // The caller's own reference keeps the object alive during the call, even if another thread
  // disconnects the client meanwhile.
  used = connected;
  const HRESULT hr = call(used.Get());
  if (hr != RPC_E_WRONG_THREAD) return SUCCEEDED(hr) ? Outcome::Done : Outcome::Failed;
  // No object for the repeat counts as Failed, since no second call took place. RepeatFailed means
  // that the second call itself was made and failed.
  if (FAILED(qem::options::CreateServer(serverClass, used))) return Outcome::Failed;
  return SUCCEEDED(call(used.Get())) ? Outcome::Done : Outcome::RepeatFailed;
}

#ifndef QEM_CONNECTOR_BUILD
// The ANSI text as a BSTR in value: null text gives a null BSTR, a failed allocation VT_ERROR
// E_OUTOFMEMORY.
void SetTextValue(const char* text, VARIANT& value) noexcept {
  value.vt = VT_BSTR;
  value.bstrVal = nullptr;
  if (!text) return;
  BSTR bstr = nullptr;
  const int length = lstrlenA(text);
  // MultiByteToWideChar fails for a length of 0, so empty text gets its empty BSTR directly and
  // stays distinct from null text.
  if (length == 0) {
    bstr = SysAllocStringLen(nullptr, 0);
  } else {
    const int units = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    // The first conversion only counts the units, the second fills the string. A count of 0, a
    // failed allocation or a differing second count leaves bstr null, which ends in the VT_ERROR
    // branch below.
    if (units > 0 && (bstr = SysAllocStringLen(nullptr, static_cast<UINT>(units))) != nullptr &&
        MultiByteToWideChar(CP_ACP, 0, text, length, bstr, units) != units) {
      SysFreeString(bstr);
      bstr = nullptr;
    }
  }
  if (bstr) {
    value.bstrVal = bstr;
  } else {
    value.vt = VT_ERROR;
    value.scode = E_OUTOFMEMORY;
  }
}
#endif

// The option's value converted for the reader. 0x21000001, 0xE100FFF3 for a value of the wrong
// type, 0xE100FFFA when a text cannot be converted.
DWORD ConvertValue(VARIANT& value, bool* boolean, DWORD* number, CqemString* text) noexcept {
  // The caller sets one of the three outputs; text is tested first, then boolean, and number is
  // what remains. A text is never made from a numeric value: anything but the two text types is
  // refused.
  if (text) {
    if (value.vt == kLpstr) {
      text->SetText(value.pcVal);
      return QEM_S_OK;
    }
    if (value.vt != VT_BSTR) return QEM_E_MODULE_INCOMPLETE;
    BSTR bstr = value.bstrVal;
    value.vt = VT_EMPTY;  // SetFromBstr takes the string over
    // The length is read while the string is still owned here. It decides what a failed conversion
    // means: an error for a string with content, but an accepted empty text for a null or empty
    // BSTR.
    const UINT length = SysStringLen(bstr);
    if (!CqemSucceeded(text->SetFromBstr(bstr)) && length > 0) return QEM_E_MEMORY;
    return QEM_S_OK;
  }
  // A number is written as VT_I4 with the DWORD's bits; a plain conversion to VT_UI4 would
  // refuse every value with bit 31 set as an overflow.
  if (!boolean && value.vt == VT_I4) {
    *number = static_cast<DWORD>(value.lVal);
    // For example, 0xFFFFFFFF is stored as the VT_I4 value -1 and comes back here as 0xFFFFFFFF.
    return QEM_S_OK;
  }
  // The result goes into a second variant, so the value read stays as it was. A number asked for
  // as a boolean becomes true for any value but 0.
  OwnedVariant converted;
  const VARTYPE target = boolean ? VT_BOOL : VT_UI4;
  if (FAILED(VariantChangeType(converted.Ptr(), &value, 0, target))) return QEM_E_MODULE_INCOMPLETE;
  if (boolean)
    *boolean = converted.Get().boolVal != VARIANT_FALSE;
  else
    *number = converted.Get().ulVal;
  return QEM_S_OK;
}

bool EndsWithSeparator(const CqemString& path) noexcept {
  const DWORD length = path.GetLength();
  if (length == 0) return false;
  const char last = path.GetText()[length - 1];
  return last == '/' || last == '\\';
}

// An empty path has no separator at its end and would become "/", so ReadInstallDir and
// DocumentsFolderOption test for an empty path before they call this.
void AppendSeparator(CqemString& path) noexcept {
  if (!EndsWithSeparator(path)) path.AppendChar('/');
}

#ifdef QEM_CONNECTOR_BUILD
// HKLM\Software\Quillbox, InstallDir: a non-empty REG_SZ ending in a separator, else empty.
CqemString ReadInstallDir() noexcept {
  CqemString folder;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return folder;
  DWORD type = 0;
  DWORD size = 0;
  // The first query only asks for type and size. The size counts the terminating null, so a value
  // holding just the terminator has size 1 and is passed over.
  if (RegQueryValueExA(key, "InstallDir", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ && size > 1 && CqemSucceeded(folder.Allocate(size))) {
    // The value may change between the two queries. One that has grown no longer fits and fails
    // the call, and one of another type fails the second type test; both end with an empty folder.
    if (RegQueryValueExA(key, "InstallDir", nullptr, &type, folder.GetData(), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      // The reported size includes the terminator, so the length is measured from the text itself.
      folder.SetLength(static_cast<DWORD>(lstrlenA(folder.GetText())));
      if (!folder.IsEmpty()) AppendSeparator(folder);
    } else {
      folder.Free();
    }
  }
  RegCloseKey(key);
  return folder;
}
#endif

}  // namespace

// What an operation works with, taken under the lock. The places and the script path never
// change once the state is not 0, so pointing at them is safe.
struct CqemOptionsClient::Connection {
  // 0 means not tried yet, a positive value a usable connection and a negative one a failure.
  // Operations therefore test for a state below 1.
  LONG state = 0;
  bool fileMode = false;
  bool administrator = false;
  int serverClass = 0;
  ComPtr<IDispatch> server;
  const CqemString* script = nullptr;
  const CqemString* libraryFolder = nullptr;
};

// Where one read delivers its answer. A pointer left null is not wanted; the pointer that is set
// must match the Kind passed to Read, because file mode writes through it without a test.
struct CqemOptionsClient::Outputs {
  bool* boolean = nullptr;
  DWORD* number = nullptr;
  CqemString* text = nullptr;
  DWORD* usage = nullptr;

  void Clear() const noexcept {
    if (boolean) *boolean = false;
    if (number) *number = 0;
    if (text) text->Free();
    if (usage) *usage = 0;
  }
};

CqemOptionsClient::CqemOptionsClient() noexcept : m_bPlacesKnown(false) {}

// With the places given, FindPlacesLocked skips its own search and only derives the script path
// from them.
CqemOptionsClient::CqemOptionsClient(const CqemOptionsPlaces& places)
    : m_bPlacesKnown(true), m_places(places) {}

CqemOptionsClient::~CqemOptionsClient() { Disconnect(); }

// ---------------------------------------------------------------- connection

bool CqemOptionsClient::FindPlacesLocked() noexcept {
  // Called with m_lock held. The places are looked up once and outlive Disconnect, so pointers
  // handed out in a Connection stay valid through a reconnect.
  if (!m_bPlacesKnown) {
    try {
      // The core library is linked into the suite's shared libraries, which lie together in the
      // installation folder.
      const std::string folder = platform::InstallDir();
      if (!CqemSucceeded(
              m_places.libraryFolder.SetBytes(folder.data(), static_cast<DWORD>(folder.size()))))
        return false;
    } catch (...) {
      return qem::Caught(__func__, false);
    }
    // An unknown program file is no error here: it is left empty and the search still counts as
    // done.
    if (!CqemSucceeded(m_places.programFile.SetModuleFileName(nullptr)))
      m_places.programFile.Free();
    m_bPlacesKnown = true;
  }
  if (m_script.IsEmpty()) {
#ifndef QEM_CONNECTOR_BUILD
    // The script lies in the library folder: "/opt/app" gives "/opt/app/qemOptions.reg", with the
    // separator added only when the folder does not end in one.
    const CqemString& folder = m_places.libraryFolder;
    if (!CqemSucceeded(m_script.SetBytes(folder.GetData(), folder.GetLength()))) return false;
    AppendSeparator(m_script);
    m_script.Append("qemOptions.reg");
#else
    // Here the script lies beside the program. When the program's folder cannot be found, the bare
    // file name remains and is looked up relative to the current directory.
    if (!CqemSucceeded(CqemGetPathFolder(m_places.programFile, m_script))) m_script.Free();
    m_script.Append("HKLM_Options.reg");
#endif
  }
  return true;
}

// Called with m_lock held and the places known. The state starts at -1, so every early return
// below leaves a recorded failure; ConnectLocked acts only on state 0 and does not try again until
// Disconnect resets it.
void CqemOptionsClient::Establish(bool fileMode, bool alternatives) noexcept {
  m_lState = -1;
  m_server = nullptr;
  m_answers.Detach();
  m_bAdministrator = false;
  m_bFileMode = fileMode;
  m_nServerClass = 0;
  // File mode needs no object: the state alone marks the client usable, and the answer cache stays
  // detached.
  if (fileMode) {
    m_lState = static_cast<LONG>(QEM_S_OK);
    return;
  }
  (void)CoInitialize(nullptr);  // kept for the life of the thread: the object lives in it
  // Without alternatives only class 0 is tried. Otherwise the classes are tried in order and the
  // first that can be created wins; its index is kept so that CallServer can make another object
  // of the same class.
  const int classes = alternatives ? qem::options::kServerClassCount : 1;
  for (int i = 0; i < classes && !m_server; ++i) {
    if (SUCCEEDED(qem::options::CreateServer(i, m_server))) m_nServerClass = i;
  }
  // The caller can tell the cases apart: 0xE100FFF3 when every class was tried, -1 when only the
  // first was.
  if (!m_server) {
    if (alternatives) m_lState = static_cast<LONG>(QEM_E_MODULE_INCOMPLETE);
    return;
  }
  // The administrator option doubles as the test of the connection. If the call itself fails, the
  // object is dropped and the state stays -1; otherwise the server's own result becomes the state.
  OwnedVariant answer;
  LONG result = 0;
  if (FAILED(qem::options::CallGetOption(m_server.Get(), qem::options::kAdministrator, answer.Get(),
                                         result))) {
    m_server = nullptr;
    return;
  }
  m_lState = result;
  if (!CqemSucceeded(result)) return;
  OwnedVariant flag;
  if (FAILED(VariantChangeType(flag.Ptr(), answer.Ptr(), 0, VT_BOOL))) {
    m_lState = static_cast<LONG>(QEM_E_MODULE_INCOMPLETE);
  } else {
    // The flag later selects which of the two usage numbers a read reports. The cache is attached
    // last, so it never serves answers for a connection that failed its test.
    m_bAdministrator = flag.Get().boolVal != VARIANT_FALSE;
    m_answers.Attach();
  }
}

// Called with m_lock held. Any state but 0 is final, so a failed attempt is not repeated by each
// later read.
void CqemOptionsClient::ConnectLocked() noexcept {
  if (m_lState != 0) return;
  if (!FindPlacesLocked()) {
    m_lState = -1;
    return;
  }
#ifndef QEM_CONNECTOR_BUILD
  Establish(qem::options::ReadScriptSwitch(m_script), false);
#else
  // Run from a folder other than the installation's (an application's own copy of the
  // connector), the connector reads the script beside the program.
  const CqemString installDir = ReadInstallDir();
  Establish(CqemIsSamePath(m_places.libraryFolder, installDir) != 0, false);
#endif
}

// The state is returned with its bits unchanged: a client that could not create the server object
// answers 0xFFFFFFFF.
DWORD CqemOptionsClient::Connect() noexcept {
  std::lock_guard lock(m_lock);
  ConnectLocked();
  return static_cast<DWORD>(m_lState);
}

#ifndef QEM_CONNECTOR_BUILD
// A negative mode selects the script, any other the server. The mode counts only for the first
// connection: once the state is not 0 it is ignored and the existing state is returned.
DWORD CqemOptionsClient::ConnectWithMode(LONG mode) noexcept {
  std::lock_guard lock(m_lock);
  if (m_lState == 0) {
    if (FindPlacesLocked())
      Establish(mode < 0, false);
    else
      m_lState = -1;
  }
  return static_cast<DWORD>(m_lState);
}
#else
// The pointer is only tested for null, never read. Like ConnectWithMode it has an effect only
// while the state is 0.
DWORD CqemOptionsClient::ConnectWithAlternatives(const void* alternatives) noexcept {
  std::lock_guard lock(m_lock);
  if (m_lState == 0) {
    if (!FindPlacesLocked()) {
      m_lState = -1;
    } else {
      // The manager reads the script: it runs where the options object may not be registered.
      const std::string manager = platform::ProgramFile("qemSEMm.exe");
      const bool fileMode = m_places.programFile.EndsWithNoCase(manager.c_str()) == QEM_S_OK;
      // File mode takes precedence: the other server classes are tried only when the script is not
      // used.
      Establish(fileMode, !fileMode && alternatives != nullptr);
    }
  }
  return static_cast<DWORD>(m_lState);
}
#endif

// Puts the state back to 0, so the next operation connects anew. An operation already running goes
// on with the reference in its own Connection.
void CqemOptionsClient::Disconnect() noexcept {
  ComPtr<IDispatch> server;
  {
    std::lock_guard lock(m_lock);
    // Moving the reference out leaves the member null under the lock, while the last release waits
    // until the local goes out of scope.
    server = std::move(m_server);
    m_answers.Detach();
    m_lState = 0;
    m_bAdministrator = false;
    m_bFileMode = false;
  }
  // Released outside the lock: the object's release may call out.
}

// Every operation starts here, which makes the first one connect. The lock is held for the
// connection and the snapshot but not for the server call that follows, so a slow call does not
// block other threads.
CqemOptionsClient::Connection CqemOptionsClient::Current() noexcept {
  std::lock_guard lock(m_lock);
  ConnectLocked();
  Connection c;
  c.state = m_lState;
  c.fileMode = m_bFileMode;
  c.administrator = m_bAdministrator;
  c.serverClass = m_nServerClass;
  c.server = m_server;
  c.script = &m_script;
  c.libraryFolder = &m_places.libraryFolder;
  return c;
}

// ---------------------------------------------------------------- reads

DWORD CqemOptionsClient::Read(DWORD id, Kind kind, const Outputs& out, bool withScope) noexcept {
  // Outputs are cleared first, so a read that fails early leaves false, 0 or empty text rather
  // than the caller's old value.
  out.Clear();
  const Connection c = Current();
  // A missing connection is reported as 0, not as the stored state; Connect gives the reason.
  if (c.state < 1) return 0;
  if (!c.fileMode) return ReadFromServer(c, id, kind, out, withScope);
  switch (kind) {
    // The script has no scope information, so in file mode a usage output keeps the 0 that Clear
    // gave it.
    case Kind::Bool: {
      DWORD number = 0;
      const DWORD rc = qem::options::ReadScriptNumber(*c.script, id, number);
      *out.boolean = number != 0;
      return rc;
    }
    case Kind::Number:
      return qem::options::ReadScriptNumber(*c.script, id, *out.number);
    case Kind::Text:
      return qem::options::ReadScriptText(*c.script, id, *c.libraryFolder, *out.text);
  }
  return 0;
}

DWORD CqemOptionsClient::ReadFromServer(const Connection& c, DWORD id, Kind kind,
                                        const Outputs& out, bool withScope) noexcept {
  // GetBool alone reports a failed call as 0, every other read as 0xE100FFFF.
  const DWORD failedCall = (kind == Kind::Bool && !withScope) ? 0 : QEM_E_EXCEPTION;
  OwnedVariant value;
  LONG result = 0;
  if (!m_answers.FindValue(id, value.Get(), result)) {
    // FindValue can also miss because its copy failed, so the variant is emptied before the server
    // fills it.
    value.Clear();
    // The count is read before the question. If it is 7 here and a change raises it to 8 during
    // the call, the answer is kept under 7 and the next look-up drops it; a count read afterwards
    // would let an old answer pass as current.
    const std::uint64_t stamp = m_answers.Stamp();
    ComPtr<IDispatch> server;
    const Outcome outcome = CallServer(c.server, c.serverClass, server, [&](IDispatch* s) {
      // The call may run twice, so whatever the first attempt left in the variant is cleared here.
      value.Clear();
      return qem::options::CallGetOption(s, id, value.Get(), result);
    });
    if (outcome == Outcome::Failed) return failedCall;
    if (outcome == Outcome::RepeatFailed) return 0;
    // A failure code the server answered is kept like a value, so repeated reads of such an option
    // do not ask again until the count changes.
    m_answers.KeepValue(id, stamp, value.Get(), result);
  }
  if (!CqemSucceeded(result)) return static_cast<DWORD>(result);

  const DWORD converted = ConvertValue(value.Get(), out.boolean, out.number, out.text);
  if (converted != QEM_S_OK) {
    // A refused conversion must not leave part of an answer behind.
    out.Clear();
    return converted;
  }
  if (!withScope) return static_cast<DWORD>(result);

  LONG admin = 0;
  LONG user = 0;
  LONG usageResult = 0;
  // The usage is cached apart from the value, because a plain read never asks for it. It takes its
  // own stamp: the value may have come from the cache without any question.
  if (!m_answers.FindUsage(id, admin, user, usageResult)) {
    const std::uint64_t stamp = m_answers.Stamp();
    ComPtr<IDispatch> server;
    // Unlike the value call, both kinds of failure give 0xE100FFFF here. The value already
    // converted stays in its output.
    if (CallServer(c.server, c.serverClass, server, [&](IDispatch* s) {
          return qem::options::CallGetOptionUsage(s, id, admin, user, usageResult);
        }) != Outcome::Done)
      return QEM_E_EXCEPTION;
    m_answers.KeepUsage(id, stamp, admin, user, usageResult);
  }
  // An administrator sees the admin number, everyone else the user number. When the server
  // refuses, the usage stays 0.
  if (CqemSucceeded(usageResult)) *out.usage = static_cast<DWORD>(c.administrator ? admin : user);
  return static_cast<DWORD>(usageResult);
}

DWORD CqemOptionsClient::GetDword(DWORD id, DWORD& value) noexcept {
  Outputs out;
  out.number = &value;
  return Read(id, Kind::Number, out, false);
}

DWORD CqemOptionsClient::GetString(DWORD id, CqemString& value) noexcept {
  Outputs out;
  out.text = &value;
  return Read(id, Kind::Text, out, false);
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemOptionsClient::GetBool(DWORD id, bool& value) noexcept {
  DWORD usage = 0;
  // The file mode switch is not an option of the server, so it is passed on to the method that
  // answers it from the connection.
  if (id == qem::options::kFileModeSwitch) return GetBoolAndScope(id, value, usage);
  Outputs out;
  out.boolean = &value;
  return Read(id, Kind::Bool, out, false);
}

DWORD CqemOptionsClient::GetBoolAndScope(DWORD id, bool& value, DWORD& usage) noexcept {
  if (id == qem::options::kFileModeSwitch) {
    // Answered here: the switch lives only in the script.
    usage = 0;
    // Current connects if need be. The answer is a success even when that connection failed, since
    // only the mode is asked for.
    value = Current().fileMode;
    return QEM_S_OK;
  }
  Outputs out;
  out.boolean = &value;
  out.usage = &usage;
  return Read(id, Kind::Bool, out, true);
}

DWORD CqemOptionsClient::GetDwordAndScope(DWORD id, DWORD& value, DWORD& usage) noexcept {
  Outputs out;
  out.number = &value;
  out.usage = &usage;
  return Read(id, Kind::Number, out, true);
}

DWORD CqemOptionsClient::GetStringAndScope(DWORD id, CqemString& value, DWORD& usage) noexcept {
  Outputs out;
  out.text = &value;
  out.usage = &usage;
  return Read(id, Kind::Text, out, true);
}
#endif

// ---------------------------------------------------------------- writes

DWORD CqemOptionsClient::Write(DWORD id, const VARIANT& value) noexcept {
  const Connection c = Current();
  // The script is read only, so writes in file mode give 0, the same answer as without a
  // connection.
  if (c.fileMode || c.state < 1) return 0;
  LONG result = 0;
  ComPtr<IDispatch> server;
  // The cache is not touched here: the server raises its count for the change, and that makes the
  // kept answers stale in every client.
  const Outcome outcome = CallServer(c.server, c.serverClass, server, [&](IDispatch* s) {
    return qem::options::CallSetOption(s, id, value, result);
  });
  if (outcome == Outcome::Failed) return QEM_E_EXCEPTION;
  if (outcome == Outcome::RepeatFailed) return 0;
  return static_cast<DWORD>(result);
}

DWORD CqemOptionsClient::SetOption(DWORD id, DWORD value) noexcept {
  OwnedVariant v;
  // The DWORD's bits travel as VT_I4: 0x80000000 is sent as -2147483648, and ConvertValue turns it
  // back when it is read.
  v.Get().vt = VT_I4;
  v.Get().lVal = static_cast<LONG>(value);
  return Write(id, v.Get());
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemOptionsClient::SetBool(DWORD id, bool value) noexcept {
  OwnedVariant v;
  v.Get().vt = VT_BOOL;
  // VARIANT_TRUE is -1, so a C++ true, which is 1, must not be stored directly.
  v.Get().boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return Write(id, v.Get());
}

DWORD CqemOptionsClient::SetString(DWORD id, const char* text) noexcept {
  OwnedVariant v;
  SetTextValue(text, v.Get());
  return Write(id, v.Get());
}

// Shared by load and save, which differ only in the call made. As with Write, file mode or no
// connection gives 0, and otherwise the server's result is returned.
DWORD CqemOptionsClient::ServerRequest(bool save) noexcept {
  const Connection c = Current();
  if (c.fileMode || c.state < 1) return 0;
  LONG result = 0;
  ComPtr<IDispatch> server;
  const Outcome outcome = CallServer(c.server, c.serverClass, server, [&](IDispatch* s) {
    return save ? qem::options::CallSaveOptions(s, result)
                : qem::options::CallLoadOptions(s, result);
  });
  if (outcome == Outcome::Failed) return QEM_E_EXCEPTION;
  if (outcome == Outcome::RepeatFailed) return 0;
  return static_cast<DWORD>(result);
}

DWORD CqemOptionsClient::LoadOptions() noexcept { return ServerRequest(false); }

DWORD CqemOptionsClient::SaveOptions() noexcept { return ServerRequest(true); }
#endif

// ---------------------------------------------------------------- folders

DWORD CqemOptionsClient::FolderOption(DWORD id, CqemString& path) noexcept {
  DWORD rc = GetString(id, path);
  // The folder is created only for a path that was really read; from then on the result is that of
  // the creation, not of the read.
  if (CqemSucceeded(rc)) rc = CqemEnsureFolder(path);
  AppendSeparator(path);
  return rc;
}

DWORD CqemOptionsClient::GetCrlFolder(CqemString& path) noexcept {
  return FolderOption(qem::options::kCrlFolder, path);
}

DWORD CqemOptionsClient::GetPkdFolder(CqemString& path) noexcept {
  return FolderOption(qem::options::kPkdFolder, path);
}

DWORD CqemOptionsClient::GetTrustListFolder(CqemString& path) noexcept {
  return FolderOption(qem::options::kTrustListFolder, path);
}

#ifndef QEM_CONNECTOR_BUILD
DWORD CqemOptionsClient::DocumentsFolderOption(DWORD id, const char* fallback,
                                               CqemString& path) noexcept {
  const DWORD rc = GetString(id, path);
  // A failed read and an empty option both lead to the default, for example
  // "/home/u/Documents/AttributeCertificates/". If the documents folder is unknown too, only the
  // relative fallback name remains.
  if (!CqemSucceeded(rc) || path.IsEmpty()) {
    path.Free();
    // The documents folder even when it does not exist yet: it is created with the subfolder.
    char documents[MAX_PATH + 1] = {};
    const HRESULT hr =
        SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents);
    if (SUCCEEDED(hr)) path.SetText(documents);
    // No separator in front of an unknown folder: that would name the file system's root.
    if (!path.IsEmpty()) AppendSeparator(path);
    path.Append(fallback);
  } else {
    AppendSeparator(path);
  }
  // After a failed read the caller gets the failure code together with the default path, but
  // nothing is created on disk. An empty option was read successfully, so its default folder is
  // created.
  if (!CqemSucceeded(rc)) return rc;
  return CqemEnsureFolder(path);
}

DWORD CqemOptionsClient::GetAttributeCertificateFolder(CqemString& path) noexcept {
  return DocumentsFolderOption(qem::options::kAttributeCertificateFolder, "AttributeCertificates/",
                               path);
}

DWORD CqemOptionsClient::GetVerificationProtocolFolder(CqemString& path) noexcept {
  return DocumentsFolderOption(qem::options::kVerificationProtocolFolder, "VerificationProtocols/",
                               path);
}
#endif

CqemOptionsClient& CqemGetOptionsClient() noexcept {
  // Built on the first call, which C++ makes thread-safe, and shared by the callers in this
  // library. Construction does not connect; the first operation does, and the destructor
  // disconnects at exit.
  static CqemOptionsClient client;
  return client;
}
