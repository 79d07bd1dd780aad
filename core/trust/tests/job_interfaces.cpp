// In-process job interfaces for the tests.
#include "core/trust/tests/job_interfaces.h"

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "platform/automation/variant.h"
#include "testing/pki/test_pki.h"
#include "testing/command.h"

namespace trust_test {

namespace {

// Gives a module whose entry points are plain functions, which reach their state through two
// function-local static pointers: the active script and the active module. ScriptedModule's
// constructor sets both and installs the functions, and its destructor clears them, so the entry
// points work only while an instance lives. Each job function records its call as text in the
// script and answers through Store, as return value and through plResult. What SetData leaves in
// items is what the script's doJob callback reads later.
JobScript*& Active() {
  static JobScript* script = nullptr;
  return script;
}

CqemModule*& ActiveModule() {
  static CqemModule* module = nullptr;
  return module;
}

std::string Text(const VARIANT& v) {
  if (v.vt == VT_I4 || v.vt == VT_UI4) return std::to_string(v.lVal);
  if (v.vt == VT_BSTR) {
    CqemString text;
    VARIANT copy;
    VariantInit(&copy);
    // SetFromBstr takes the BSTR over, so it gets a copy and the caller's variant keeps its own.
    if (FAILED(VariantCopy(&copy, &v))) return "?";
    (void)text.SetFromBstr(copy.bstrVal);  // frees the copy's BSTR
    return text.GetLength() ? std::string(text.GetText(), text.GetLength()) : std::string();
  }
  // Other types show only their number, so an empty variant reads "vt0".
  return "vt" + std::to_string(v.vt);
}

DWORD Store(LONG* plResult, DWORD status) {
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

DWORD TestInitialize(tagSqemModuleInfo*) { return QEM_S_OK; }
DWORD TestFinalize() { return QEM_S_OK; }

DWORD TestSetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {
  JobScript& s = *Active();
  s.calls.push_back("SetJob " + Text(vJob));
  // On failure the caller's handle is left untouched.
  if (CqemSucceeded(s.setJobResult)) *plJob = s.jobHandle;
  return Store(plResult, s.setJobResult);
}

DWORD TestSetData(LONG, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  JobScript& s = *Active();
  const std::string value = Text(vValue);
  // The cast keeps ids with the high bit positive: 0x80002250 is recorded as 2147492432.
  s.calls.push_back("SetData " + std::to_string(static_cast<DWORD>(vKey.lVal)) + "=" + value);
  s.items.emplace_back(vKey.lVal, value);
  // Call and item are recorded first, so the script still shows the SetData that unloaded the
  // module.
  if (s.unloadAfterSetData) ActiveModule()->m_bLoaded = 0;
  return Store(plResult, QEM_S_OK);
}

DWORD TestDoJob(LONG, VARIANT, LONG lFlags, LONG* plResult) {
  JobScript& s = *Active();
  s.calls.push_back("DoJob " + std::to_string(static_cast<DWORD>(lFlags)));
  if (s.unloadBeforeDoJob) {
    ActiveModule()->m_bLoaded = 0;
    return Store(plResult, QEM_E_NOT_SUPPORTED);
  }
  // Without a callback the job simply succeeds.
  return Store(plResult, s.doJob ? s.doJob(s.items, lFlags) : QEM_S_OK);
}

DWORD TestGetData(LONG, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  JobScript& s = *Active();
  s.calls.push_back("GetData " + std::to_string(static_cast<DWORD>(vKey.lVal)));
  if (static_cast<DWORD>(vKey.lVal) != 0x80002250u || !s.hasResultWord)
    return Store(plResult, QEM_E_INVALID_PARAMETER);
  // Releases what the caller's variant held before its type is overwritten, so it must come in
  // initialised.
  VariantClear(pvValue);
  pvValue->vt = VT_I4;
  pvValue->lVal = static_cast<LONG>(s.resultWord);
  return Store(plResult, QEM_S_OK);
}

DWORD TestCloseJob(LONG, LONG, LONG* plResult) {
  Active()->calls.push_back("CloseJob");
  return Store(plResult, QEM_S_OK);
}

}  // namespace

// Only the script's address is kept, so the script must outlive the module.
ScriptedModule::ScriptedModule(JobScript& script) {
  Active() = &script;
  ActiveModule() = this;
  initialize = TestInitialize;
  finalize = TestFinalize;
  SetJob = TestSetJob;
  SetData = TestSetData;
  DoJob = TestDoJob;
  GetData = TestGetData;
  CloseJob = TestCloseJob;
  m_bLoaded = 1;
}

ScriptedModule::~ScriptedModule() {
  m_bLoaded = 0;  // nothing to finalise: no library behind the entry points
  Active() = nullptr;
  ActiveModule() = nullptr;
}

// The first entry wins when an id was set twice.
std::string Item(const JobScript& script, LONG id) {
  for (const auto& [key, value] : script.items)
    if (key == id) return value;
  return {};
}

DWORD OpensslVerdict(const std::string& file) {
  const qem::testing::CommandResult result = qem::testing::RunCommand(
      {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", file, "-CAfile",
       qem::testing::PkiFile(qem::testing::kRootRsaCert), "-purpose", "any", "-out", "/dev/null"});
  // Any non-zero exit counts as a failed verification, an unreadable file included.
  return result.exitCode == 0 ? 0x21002FFFu : 0xE1002003u;
}

}  // namespace trust_test
