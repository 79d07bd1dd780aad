/*
 * Drives the connector library through eight C entry points looked up by name. A successful load
 * binds and initialises them; after that a job is set, fed with data, run, read and closed through
 * thin wrappers that pack their arguments into VARIANTs. All wrappers depend on the module handle
 * and entry table that load fills and release clears, and they answer 0xE100FFFF while nothing is
 * bound. The text and number helpers go through setData and getData.
 */
#include "tender/libs/card/connector_bridge.h"

#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/contract/result_codes.h"
#include "platform/os/text.h"
#include "tender/libs/card/card_support.h"

namespace pelmo::card {

namespace {

constexpr std::int32_t kFail = static_cast<std::int32_t>(0x80004005);
constexpr std::int32_t kNotBound = static_cast<std::int32_t>(0xE100FFFF);
// The order must match the enum below, whose values index both this table and m_entries.
const char* const kNames[8] = {"KAVR_InitializeAPI", "KAVR_SetJob",   "KAVR_SetData",
                               "KAVR_DoJob",         "KAVR_GetData",  "KAVR_CloseJob",
                               "KAVR_ClearData",     "KAVR_ReleaseAPI"};
enum { kInitialize, kSetJob, kSetData, kDoJob, kGetData, kCloseJob, kClearData, kRelease };

using InitializeFn = LONG (*)(const char*);
using SetJobFn = LONG (*)(VARIANT, LONG, LONG*);
using SetDataFn = LONG (*)(VARIANT, VARIANT, LONG, LONG*);
using DoJobFn = LONG (*)(VARIANT, LONG, LONG*);
using GetDataFn = LONG (*)(VARIANT, LONG, VARIANT*, LONG*);
using CloseJobFn = LONG (*)(LONG, LONG*);
using ReleaseFn = LONG (*)();

}  // namespace

std::string ConnectorBridge::installedConnectorPath() {
  const std::string folder = libraryFolder();
  return folder.empty() ? folder : folder + platform::ModuleFile("qemCnn.dll");
}

// Any earlier module is released first, so a bridge can be loaded again. Binding is all or
// nothing: one missing entry point unloads the module and clears the table, so later calls see an
// unbound bridge. A failed initialisation does the same but returns the connector's own code, and
// KAVR_ReleaseAPI is not called for it.
std::int32_t ConnectorBridge::load(const std::string& path) {
  release();
  if (path.empty()) return kFail;
  m_module = LoadLibraryA(path.c_str());
  if (!m_module) return kFail;
  for (int i = 0; i < 8; ++i) {
    m_entries[i] = GetProcAddress(m_module, kNames[i]);
    if (!m_entries[i]) {
      FreeLibrary(m_module);
      m_module = nullptr;
      for (FARPROC& entry : m_entries) entry = nullptr;
      return kFail;
    }
  }
  const std::int32_t result = reinterpret_cast<InitializeFn>(m_entries[kInitialize])(nullptr);
  if (!CqemSucceeded(result)) {
    FreeLibrary(m_module);
    m_module = nullptr;
    for (FARPROC& entry : m_entries) entry = nullptr;
  }
  return result;
}

std::int32_t ConnectorBridge::setJob(std::int32_t jobId, std::int32_t flags) {
  if (!m_module || !m_entries[kSetJob]) return kNotBound;
  // The result comes through the out parameter, and the entry's return value is ignored.
  // Presetting failure means that an entry which leaves the status untouched is not taken for a
  // success; the other wrappers do the same.
  LONG status = kFail;
  reinterpret_cast<SetJobFn>(m_entries[kSetJob])(platform::NumberVariant(jobId), flags, &status);
  return status;
}

std::int32_t ConnectorBridge::setData(std::uint32_t dataId, const VARIANT& value,
                                      std::int32_t flags) {
  if (!m_module || !m_entries[kSetData]) return kNotBound;
  LONG status = kFail;
  reinterpret_cast<SetDataFn>(m_entries[kSetData])(platform::NumberVariant(static_cast<std::int32_t>(dataId)),
                                                   value, flags, &status);
  return status;
}

// A null text is sent as a null BSTR, which by convention means an empty string. If the allocation
// fails, the item goes out as VT_ERROR with the out-of-memory code in place of the text.
std::int32_t ConnectorBridge::setText(std::uint32_t dataId, const char* text) {
  platform::OwnedVariant value;
  value->vt = VT_BSTR;
  value->bstrVal = nullptr;
  if (text) {
    const std::u16string wide = platform::Utf8ToUtf16(text);
    value->bstrVal =
        SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()), static_cast<UINT>(wide.size()));
    if (!value->bstrVal) {
      value->vt = VT_ERROR;
      value->scode = static_cast<SCODE>(0x8007000E);
    }
  }
  return setData(dataId, value.Get(), 0);
}

std::int32_t ConnectorBridge::setNumber(std::uint32_t dataId, std::int32_t value) {
  return setData(dataId, platform::NumberVariant(value), 0);
}

std::int32_t ConnectorBridge::doJob(std::int32_t flags) {
  if (!m_module || !m_entries[kDoJob]) return kNotBound;
  VARIANT empty;
  VariantInit(&empty);
  LONG status = kFail;
  reinterpret_cast<DoJobFn>(m_entries[kDoJob])(empty, flags, &status);
  return status;
}

std::int32_t ConnectorBridge::getData(std::uint32_t dataId, std::int32_t flags, VARIANT* value) {
  if (!m_module || !m_entries[kGetData]) return kNotBound;
  LONG status = kFail;
  reinterpret_cast<GetDataFn>(m_entries[kGetData])(platform::NumberVariant(static_cast<std::int32_t>(dataId)),
                                                   flags, value, &status);
  return status;
}

// The text is cleared whatever the outcome, so no old content survives a failure. A successful
// status with an item that is not a BSTR also leaves it empty. SysStringLen keeps embedded zeros.
std::int32_t ConnectorBridge::getText(std::uint32_t dataId, std::string& text) {
  platform::OwnedVariant value;
  const std::int32_t status = getData(dataId, 0, value.Ptr());
  text.clear();
  if (CqemSucceeded(status) && value->vt == VT_BSTR && value->bstrVal)
    text = platform::Utf16ToUtf8(std::u16string_view(
        reinterpret_cast<const char16_t*>(value->bstrVal), SysStringLen(value->bstrVal)));
  return status;
}

std::int32_t ConnectorBridge::closeJob(std::int32_t flags) {
  if (!m_module || !m_entries[kCloseJob]) return kNotBound;
  LONG status = kFail;
  reinterpret_cast<CloseJobFn>(m_entries[kCloseJob])(flags, &status);
  return status;
}

// KAVR_ReleaseAPI has to run before FreeLibrary, because its code lies in the module. With nothing
// loaded the answer is 0x80004005, which makes a second call harmless.
std::int32_t ConnectorBridge::release() {
  if (!m_module) return kFail;
  const std::int32_t result = reinterpret_cast<ReleaseFn>(m_entries[kRelease])();
  FreeLibrary(m_module);
  m_module = nullptr;
  for (FARPROC& entry : m_entries) entry = nullptr;
  return result;
}

}  // namespace pelmo::card
