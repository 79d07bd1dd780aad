// CqemDownload's auto-configuration script: fetching it, evaluating it, the helper object check.
#include "modules/support/download/download.h"

#include "core/base/guard.h"
#include "modules/support/download/internal/download_log.h"
#include "platform/automation/apartment.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/com_ptr.h"
#include "platform/net/proxy_helper.h"
#include "platform/os/ascii_case.h"
#include "platform/os/file.h"
#include "platform/os/text.h"

#include <cctype>
#include <cstdlib>
#include <string>

using qem::download::Log;

namespace {

// A script is text of a few kilobytes; anything far beyond is no script.
constexpr DWORD kMaxScript = 1u << 20;
// How long one evaluation may run.
constexpr DWORD kScriptTimeLimit = 3000;

// Enters an apartment for the calling thread when it has none, and leaves it again.
class ApartmentScope final {
 public:
  ApartmentScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ApartmentScope() {
    if (SUCCEEDED(m_hr)) CoUninitialize();
  }
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;

 private:
  HRESULT m_hr;
};

}  // namespace

bool CqemDownload::IsProxyHelperAvailable() {
  bool available = false;
  try {
    ApartmentScope apartment;
    const std::u16string progId = platform::Utf8ToUtf16(platform::kProxyHelperProgId);
    CLSID clsid{};
    if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &clsid))) {
      platform::ComPtr<IUnknown> object;
      available = SUCCEEDED(CoCreateInstance(
          clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
          IID_IUnknown, object.PutVoid()));
    }
  } catch (...) {
    qem::NoteCaught(__func__);
    available = false;
  }
  Log(std::string("QemProxyHelperAvail ") + (available ? "true" : "false"));
  return available;
}

DWORD CqemDownload::GetAutoProxyScript(CqemString& script, const CqemString& scriptUrl) {
  Log(std::string("GetAutoProxyScript '") + scriptUrl.GetText() + "'");
  script.Free();
  const std::string url(scriptUrl.GetText(), scriptUrl.GetLength());
  std::string scheme;
  std::string hostPart;
  std::string path;
  const auto separator = url.find("://");
  if (separator != std::string::npos) {
    scheme = url.substr(0, separator);
    scheme = platform::LowerAsciiText(scheme);
    const std::string rest = url.substr(separator + 3);
    const auto slash = rest.find('/');
    hostPart = rest.substr(0, slash);
    path = slash == std::string::npos ? std::string() : rest.substr(slash);
  } else {
    const auto slash = url.size() > 2 ? url.find('/', 2) : std::string::npos;
    hostPart = url.substr(0, slash);
    path = slash == std::string::npos ? std::string() : url.substr(slash);
    const bool drive = hostPart.size() >= 2 &&
                       std::isalpha(static_cast<unsigned char>(hostPart[0])) && hostPart[1] == ':';
    const bool share = hostPart.rfind("//", 0) == 0 || hostPart.rfind("\\\\", 0) == 0;
    scheme = hostPart.size() < 2 ? "http" : (drive || share) ? "file" : "http";
  }

  if (scheme == "file") {
    std::string name = hostPart + path;
    for (char& c : name)
      if (c == '|') c = ':';
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      if (!CqemSucceeded(script.LoadFile(name.c_str(), 0, kMaxScript))) script.Free();
    }
  } else if (scheme == "http") {
    INTERNET_PORT port = 0;
    std::string host = hostPart;
    const auto colon = hostPart.rfind(':');
    if (colon != std::string::npos) {
      port = static_cast<INTERNET_PORT>(std::strtoul(hostPart.c_str() + colon + 1, nullptr, 0));
      host = hostPart.substr(0, colon);
    }
    InternetSlots own;
    if (TryConnect(own, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, CqemString(host.c_str()), port,
                   CqemString(path.c_str()), nullptr, nullptr, 0, false)) {
      DWORD status = 0;
      DWORD size = sizeof status;
      HttpQueryInfoA(own.request.load(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                     &size, nullptr);
      if (status == HTTP_STATUS_OK) {
        BYTE block[2048];
        DWORD got = 0;
        while (InternetReadFile(own.request.load(), block, sizeof block, &got) && got > 0 &&
               script.GetLength() < kMaxScript) {
          if (!CqemSucceeded(script.AppendBytes(block, got))) break;
        }
        if (script.GetLength() >= kMaxScript) script.Free();
      }
    }
    for (std::atomic<HINTERNET>* slot : {&own.request, &own.connection, &own.internet})
      if (HINTERNET handle = slot->exchange(nullptr)) InternetCloseHandle(handle);
  }
  Log(std::string("GetAutoProxyScript, End '") + (script.IsEmpty() ? "(null)" : script.GetText()) +
      "'");
  return script.IsEmpty() ? 0 : QEM_S_OK;
}

void CqemDownload::SayScriptNotEvaluated(const CqemString& scriptUrl, const char* why) {
  Log(std::string("FindProxyForURL: proxy script '") + scriptUrl.GetText() +
      "' not evaluated: " + why);
  ReportToCallback(&m_pfnReport, kReportWarning, "Proxy script '%s' not evaluated: %s",
                   scriptUrl.GetText(), why);
}

bool CqemDownload::FindProxyForURL(CqemString& result, const CqemString& scriptUrl,
                                   const CqemString& url, const CqemString& host) {
  Log("FindProxyForURL ");
  result.Free();
  // A script that is configured but not run changes the road the user chose: said once, in
  // the log and to the owner, never silently.
  if (!IsProxyHelperAvailable()) {
    SayScriptNotEvaluated(scriptUrl, "the proxy helper object cannot be created");
    return false;
  }
  CqemString script;
  if (GetAutoProxyScript(script, scriptUrl) != QEM_S_OK) {
    SayScriptNotEvaluated(scriptUrl, "no script could be read");
    return false;
  }
  std::string answer;
  std::string error;
  const bool ok =
      platform::RunProxyScript(std::string_view(script.GetText(), script.GetLength()),
                               std::string_view(url.GetText(), url.GetLength()),
                               std::string_view(host.GetText(), host.GetLength()),
                               platform::kProxyHelperProgId, kScriptTimeLimit, answer, &error);
  if (ok) {
    result.SetText(answer.c_str());
  } else {
    Log("FindProxyForURL: " + error);
    SayScriptNotEvaluated(scriptUrl, error.empty() ? "the script gave no answer" : error.c_str());
  }
  Log(std::string("FindProxyForURL, End '") + (result.IsEmpty() ? "(null)" : result.GetText()) +
      "'");
  return ok;
}
