// qem2probe: a card-application module for tests. When the kernel offers it a card (job 0,
// 0xF0020004, the card's token) it takes the card and runs the script $QEM_PROBE_SCRIPT on the
// card's card-OS module through the kernel's interfaces, appending what happened to
// $QEM_PROBE_OUT:
//   card <name> <ATR hex> <reader token, 0 or 1>      the card interface's answers
//   module <path>                                    load that card-OS module (one per script)
//   job <type hex> <id hex>=<text>|#<number> ...     one job: SetJob, the reader token, the items,
//                                                    DoJob, its output, CloseJob
// Each job writes "job <type hex> <DoJob hex> <status hex> <output Base64 or ->".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/config/module.h"
#include "core/config/module_entry_points.h"
#include "core/config/module_token.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/contract/card_interface_ids.h"
#include "platform/contract/host_calls.h"
#include "platform/contract/item_ids.h"
#include "platform/contract/result_codes.h"
#include "platform/contract/token_ids.h"

namespace {

DWORD g_host = 0;

VARIANT I4(DWORD value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = static_cast<LONG>(value);
  return v;
}

VARIANT Text(const std::string& text) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  const std::u16string wide(text.begin(), text.end());
  v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  return v;
}

std::string Narrow(const VARIANT& v) {
  if (v.vt != VT_BSTR || !v.bstrVal) return {};
  return std::string(v.bstrVal, v.bstrVal + SysStringLen(v.bstrVal));
}

DWORD Number(const VARIANT& v) {
  return v.vt == VT_UI4 || v.vt == VT_I4 ? static_cast<DWORD>(v.ulVal) : 0;
}

std::string HexNumber(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
  return text;
}

// A host GetData with the host flag: job position = the data id, key = the card token.
VARIANT Ask(CqemModule* module, DWORD id, DWORD card) {
  VARIANT answer;
  VariantInit(&answer);
  LONG result = 0;
  if (module && module->m_bLoaded)
    static_cast<void>(module->GetData(static_cast<LONG>(id), I4(card), kQemHostCallFlag, &answer, &result));
  return answer;
}

std::string RunJob(CqemModule& os, std::istringstream& words, DWORD reader) {
  std::string type;
  words >> type;
  const DWORD jobType = static_cast<DWORD>(std::stoul(type, nullptr, 16));
  LONG job = 0, status = 0;
  DWORD rc = os.SetJob(I4(jobType), 0, &job, &status);
  if (static_cast<LONG>(rc) < 0) return "job " + HexNumber(jobType) + " " + HexNumber(rc) + " - -";
  static_cast<void>(os.SetData(job, I4(QEMJOB_NP_TOKEN_HANDLE), I4(reader), 0, nullptr));
  for (std::string item; words >> item;) {
    const std::size_t equals = item.find('=');
    if (equals == std::string::npos) continue;
    const DWORD id = static_cast<DWORD>(std::stoul(item.substr(0, equals), nullptr, 16));
    const std::string value = item.substr(equals + 1);
    VARIANT v = !value.empty() && value[0] == '#'
                    ? I4(static_cast<DWORD>(std::stol(value.substr(1), nullptr, 0)))
                    : Text(value);
    static_cast<void>(os.SetData(job, I4(id), v, 0, nullptr));
    VariantClear(&v);
  }
  status = 0;
  rc = os.DoJob(job, I4(0), 0, &status);
  VARIANT out;
  VariantInit(&out);
  LONG outStatus = 0;
  static_cast<void>(os.GetData(job, I4(QEMJOB_NP_OUTPUTDATA), 0, &out, &outStatus));
  const std::string output = Narrow(out);
  VariantClear(&out);
  LONG closed = 0;
  static_cast<void>(os.CloseJob(job, 0, &closed));
  return "job " + HexNumber(jobType) + " " + HexNumber(rc) + " " +
         HexNumber(static_cast<DWORD>(status)) + " " + (output.empty() ? "-" : output);
}

void RunScript(DWORD card) {
  const char* scriptPath = std::getenv("QEM_PROBE_SCRIPT");
  const char* outPath = std::getenv("QEM_PROBE_OUT");
  if (!scriptPath || !outPath) return;
  std::ofstream out(outPath, std::ios::app);
  CqemModule* host = CqemFindModule(g_host);
  VARIANT number = Ask(host, QEMJOB_NP_HOST_CARDINTERFACE, 0);
  CqemModule* cards = CqemFindModule(Number(number));
  VARIANT reader = Ask(cards, QEMJOB_NP_TOKEN_HANDLE, card), atr = Ask(cards, QEMJOB_NP_SC_ATR, card),
          name = Ask(cards, QEMJOB_NP_SC_NAME, card);
  const DWORD readerToken = Number(reader);
  out << "card " << Narrow(name) << " " << Narrow(atr) << " " << (readerToken ? 1 : 0) << "\n";
  VariantClear(&atr);
  VariantClear(&name);

  // One binder per file for the probe's life: the kernel holds the same library, and the
  // card-OS modules' finalize ends nothing of it.
  static std::map<std::string, std::unique_ptr<CqemModule>> modules;
  CqemModule* os = nullptr;
  std::ifstream script(scriptPath);
  for (std::string line; std::getline(script, line);) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "module") {
      std::string path;
      words >> path;
      std::unique_ptr<CqemModule>& bound = modules[path];
      if (!bound) {
        bound = std::make_unique<CqemModule>();
        static_cast<void>(bound->Load(path.c_str()));
        VARIANT hostNumber;
        VariantInit(&hostNumber);
        hostNumber.vt = VT_UI4;
        hostNumber.ulVal = g_host;
        if (bound->m_bLoaded)
          static_cast<void>(bound->SetData(0, I4(QEMJOB_NP_HOST_INTERFACE), hostNumber, 0, nullptr));
      }
      os = bound->m_bLoaded ? bound.get() : nullptr;
      out << "module " << (os ? "loaded" : "missing") << "\n";
    } else if (verb == "job" && os) {
      out << RunJob(*os, words, readerToken) << "\n";
    }
    out.flush();
  }
}

}  // namespace

extern "C" {

DWORD initialize(tagSqemModuleInfo* pInfo) { return pInfo ? QEM_S_OK : 0xE100FFF9u; }
DWORD finalize() { return QEM_S_OK; }
DWORD SetJob(VARIANT, LONG, LONG*, LONG* plResult) {
  if (plResult) *plResult = static_cast<LONG>(QEM_E_NOT_SUPPORTED);
  return QEM_E_NOT_SUPPORTED;
}
DWORD DoJob(LONG, VARIANT, LONG, LONG* plResult) { return SetJob(VARIANT{}, 0, nullptr, plResult); }
DWORD CloseJob(LONG, LONG, LONG* plResult) { return SetJob(VARIANT{}, 0, nullptr, plResult); }

DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG* plResult) {
  DWORD status = QEM_E_NOT_SUPPORTED;
  if (lJob == 0 && (vKey.vt == VT_I4 || vKey.vt == VT_UI4)) {
    if (static_cast<DWORD>(vKey.lVal) == QEMJOB_NP_HOST_INTERFACE) {
      g_host = Number(vValue);
      status = QEM_S_OK;
    } else if (static_cast<DWORD>(vKey.lVal) == QEMJOB_NP_CARD_REGISTERCERTS) {
      try {
        RunScript(Number(vValue));
      } catch (...) {
      }
      status = QEM_S_OK;
    }
  }
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

DWORD GetData(LONG lJob, VARIANT vKey, LONG, VARIANT* pvValue, LONG* plResult) {
  DWORD status = QEM_E_NOT_SUPPORTED;
  if (pvValue && lJob == 0 && vKey.vt == VT_I4 && static_cast<DWORD>(vKey.lVal) == QEMJOB_NP_MODULE_INFO) {
    VariantClear(pvValue);
    *pvValue = Text("Probe");
    status = QEM_S_OK;
  }
  if (plResult) *plResult = static_cast<LONG>(status);
  return status;
}

}  // extern "C"
