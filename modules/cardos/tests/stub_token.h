// The stub token interface the card-OS module tests drive the staged modules through: it
// records every command and answers from a script (default 90 00), or card commands from a
// simulated card when one is set, and a table runner for the APDU bytes of one job per case.
// Each test file includes it once and has a stub of its own.
#pragma once

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/byte_string.h"
#include "core/config/module.h"
#include "core/config/module_token.h"
#include "modules/cardos/card_channel.h"
#include "modules/cardos/card_os_frame.h"
#include "modules/cardos/card_os_ids.h"
#include "platform/automation/bstr.h"
#include "platform/automation/owned_variant.h"
#include "platform/automation/safe_array.h"
#include "platform/automation/variant.h"
#include "testing/cardsim/card_engine.h"
#include "testing/files.h"
#include "testing/pki/test_pki.h"
#include "testing/variants.h"

namespace fs = std::filesystem;
using namespace qem::testing;

namespace {

// ---- the stub token interface: records each command, answers from a script (default 90 00) or,
// when a simulated card is set, card commands from that card

struct Sent {
  // Copied from the job number the module passes to StubSetData; RunCases tells the two kinds
  // apart by it.
  DWORD command;  // 0x4201 card, 0x4203 reader
  std::string hex;
};
struct Answer {
  std::string hex;  // response data and status bytes
  // Example: hex "6A82" with this default gives the status 0x6A * 256 + 0x82 = 0x6A82, while an
  // explicit status replaces that and leaves the response bytes as they are.
  static constexpr LONG kFromBytes = 0x7FFFFFFF;  // status from the last two bytes
  LONG status = kFromBytes;  // out status of SetData
  int delayMs = 0;           // the time the answer takes (a PIN pad waiting)
};
// Shared by the stub callbacks and the tests, since the callbacks are plain functions without an
// object of their own. A command fills pending in StubSetData and the following StubGetData hands
// it out.
struct Stub {
  std::vector<Sent> sent;
  // Used up from the front, one entry for each command sent, so the order must be that of the
  // commands.
  std::deque<Answer> script;
  std::vector<BYTE> pending;
  bool hasPending = false;
  // Not owned: the engine must live as long as modules send commands, and the pointer has to be
  // reset before it goes.
  qem::cardsim::CardEngine* card = nullptr;
} g_stub;

// Upper-case digits without separators; the expected commands in JobCase are compared as text and
// must be written the same way.
std::string HexOf(const BYTE* data, std::size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t i = 0; i < n; ++i) {
    hex += digits[data[i] >> 4];
    hex += digits[data[i] & 15];
  }
  return hex;
}

// Empty text skips the decoder and gives an empty vector, which is how an answer without bytes is
// scripted.
std::vector<BYTE> BytesOfHex(const std::string& hex) {
  std::vector<BYTE> out(hex.size() / 2);
  DWORD n = 0;
  if (!hex.empty()) {
    EXPECT_TRUE(qemCardHexDecode(hex, out.data(), static_cast<DWORD>(out.size()), &n)) << hex;
  }
  return out;
}

// Each UTF-16 unit is cut to one char, so this suits ASCII text such as Base64 or hex. A null BSTR
// gives an empty string.
std::string Narrow(BSTR b) { return b ? std::string(b, b + SysStringLen(b)) : std::string(); }

// The caller owns the returned BSTR; here it goes into a VARIANT whose VariantClear frees it.
BSTR Wide(const std::string& text) {
  const std::u16string w(text.begin(), text.end());
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// The value must be a BSTR holding the command in Base64: bstrVal is read without looking at vt.
DWORD StubSetData(LONG lJob, VARIANT, VARIANT vValue, LONG, LONG* plResult) {
  const std::vector<BYTE> apdu = qem::cardos::BytesOfBase64(Narrow(vValue.bstrVal));
  g_stub.sent.push_back({static_cast<DWORD>(lJob), HexOf(apdu.data(), apdu.size())});
  // The entry is copied out before pop_front destroys it.
  Answer a = g_stub.script.empty() ? Answer{"9000"} : g_stub.script.front();
  if (!g_stub.script.empty()) g_stub.script.pop_front();
  // The simulated card replaces the whole scripted answer, its status and delay included, yet the
  // script entry has already been taken. Reader commands still get theirs from the script.
  if (g_stub.card && static_cast<DWORD>(lJob) == QEMJOB_JOB_SC_TRANSMIT_APDU)
    a = Answer{qem::cardsim::ToHex(g_stub.card->Transmit(std::string(apdu.begin(), apdu.end())))};
  if (a.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(a.delayMs));
  g_stub.pending = BytesOfHex(a.hex);
  g_stub.hasPending = true;
  // Fewer than two bytes hold no status word, so the derived status is then 0.
  const std::size_t n = g_stub.pending.size();
  *plResult = a.status != Answer::kFromBytes ? a.status
                            : (n >= 2 ? g_stub.pending[n - 2] * 256 + g_stub.pending[n - 1] : 0);
  return 0;
}

DWORD StubGetData(LONG, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  *plResult = 0;
  // An answer can be fetched once: without a new command, or after an empty answer, the result
  // stays 0 and the caller's variant is left untouched.
  if (g_stub.hasPending && !g_stub.pending.empty()) {
    VariantClear(pvValue);
    pvValue->vt = VT_BSTR;
    pvValue->bstrVal = Wide(qem::cardos::Base64Of(g_stub.pending.data(), g_stub.pending.size()));
    *plResult = 1;
  }
  g_stub.hasPending = false;
  return 0;
}

CqemModule g_tokenInterface;
// Made by the first CardOsModule and kept until the process ends; being non-null also marks the
// stub tables as filled.
CqemModuleToken* g_tokenInterfaceToken = nullptr;

// The host job interface answers the token interface's number to 0xF0010002.
DWORD HostGetData(LONG lJob, VARIANT, LONG, VARIANT* pvValue, LONG* plResult) {
  // The comma expression sets the result to 0, meaning no value, and then returns 0.
  if (static_cast<DWORD>(lJob) != QEMJOB_NP_HOST_TOKENINTERFACE) return *plResult = 0, 0;
  VariantClear(pvValue);
  pvValue->vt = VT_UI4;
  pvValue->ulVal = g_tokenInterfaceToken->Get();
  *plResult = 1;
  return 0;
}
CqemModule g_host;

using qem::testing::I4;

// The caller owns the SAFEARRAY in the returned variant and must clear it.
VARIANT Bytes(const std::vector<BYTE>& bytes) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_UI1;
  v.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  SafeArrayAccessData(v.parray, &data);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(v.parray);
  return v;
}

std::string Base64(const std::vector<BYTE>& bytes) {
  return qem::cardos::Base64Of(bytes.data(), bytes.size());
}

// QEM_STAGE_DIR must be set, as a path cannot be built from a null pointer. "qem1dhba" becomes
// qem1dhba.so in that folder.
fs::path Staged(const char* name) {
  return fs::path(std::getenv("QEM_STAGE_DIR")) / (std::string(name) + ".so");
}

// One staged module bound through the binder and given the stub host.
class CardOsModule {
 public:
  // A string literal is taken as a staged module's bare name; an fs::path is loaded as given.
  explicit CardOsModule(const char* name) : CardOsModule(Staged(name)) {}
  explicit CardOsModule(const fs::path& file) {
    EXPECT_EQ(m_module.Load(file.string().c_str()), QEM_S_OK) << file;
    if (!g_tokenInterfaceToken) {
      g_tokenInterface.SetData = StubSetData;
      g_tokenInterface.GetData = StubGetData;
      // Set by hand because no library is loaded behind these function pointers.
      g_tokenInterface.m_bLoaded = 1;
      g_tokenInterfaceToken = new CqemModuleToken(g_tokenInterface);
      g_host.GetData = HostGetData;
      g_host.m_bLoaded = 1;
      static CqemModuleToken hostToken(g_host);
      m_hostToken = hostToken.Get();
    }
    // Initialised once, from the first instance's m_hostToken. Later instances skip the block
    // above and keep 0 in their member, so the token must be read from this static.
    static DWORD hostToken = m_hostToken;
    VARIANT host;
    VariantInit(&host);
    host.vt = VT_UI4;
    host.ulVal = hostToken;
    EXPECT_EQ(m_module.SetData(0, I4(QEMJOB_NP_HOST_INTERFACE), host, 0, nullptr), QEM_S_OK);
  }
  CqemModule& operator*() { return m_module; }
  CqemModule* operator->() { return &m_module; }

  // The handle 7 is arbitrary to the stub, which ignores it, but SerialOf passes the same one. The
  // caller closes the job.
  LONG Open(DWORD type) {
    LONG job = 0, status = 0;
    EXPECT_EQ(m_module.SetJob(I4(type), 0, &job, &status), QEM_S_OK);
    EXPECT_EQ(m_module.SetData(job, I4(QEMJOB_NP_TOKEN_HANDLE), I4(7), 0, nullptr), QEM_S_OK);
    return job;
  }
  void Text(LONG job, DWORD id, const std::string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = Wide(text);
    EXPECT_EQ(m_module.SetData(job, I4(id), v, 0, nullptr), QEM_S_OK) << std::hex << id;
    VariantClear(&v);
  }
  void Number(LONG job, DWORD id, LONG value) {
    EXPECT_EQ(m_module.SetData(job, I4(id), I4(static_cast<DWORD>(value)), 0, nullptr), QEM_S_OK);
  }
  // A missing output and an empty one both read as an empty string.
  std::string Output(LONG job) {
    VARIANT out;
    VariantInit(&out);
    LONG status = 0;
    EXPECT_EQ(m_module.GetData(job, I4(QEMJOB_NP_OUTPUTDATA), 0, &out, &status), QEM_S_OK);
    const std::string text = out.vt == VT_BSTR ? Narrow(out.bstrVal) : std::string();
    VariantClear(&out);
    return text;
  }

 private:
  CqemModule m_module;
  DWORD m_hostToken = 0;
};

std::string GetText(CqemModule& m, LONG job, DWORD id, LONG flags, VARIANT key, LONG* status,
                    DWORD* rc) {
  VARIANT out;
  VariantInit(&out);
  *rc = m.GetData(job == 0 && !flags ? 0 : job, key, flags, &out, status);
  const std::string text = out.vt == VT_BSTR ? Narrow(out.bstrVal) : std::string("<none>");
  VariantClear(&out);
  static_cast<void>(id);
  return text;
}


struct Item {
  DWORD id;
  std::string text;  // number items: decimal text
};
struct JobCase {
  const char* name;
  DWORD type;
  std::vector<Item> items;
  std::vector<Answer> answers;
  std::vector<std::string> sent;  // hex; "R:" prefix for reader commands
  DWORD result;
  DWORD status;
};

// The cases share one loaded module and run in order, each in a job of its own.
void RunCases(const fs::path& module, const std::vector<JobCase>& cases) {
  CardOsModule m(module);
  for (const JobCase& c : cases) {
    const LONG job = m.Open(c.type);
    for (const Item& i : c.items) {
      // These three go in as VT_I4-style numbers through Number, so their text must be decimal:
      // std::stol throws on anything it cannot parse.
      if (i.id == QEMJOB_NP_PIN_FORMAT || i.id == QEMJOB_NP_PIN_LENGTH || i.id == QEMJOB_NP_PIN_PADDING)
        m.Number(job, i.id, std::stol(i.text));
      else
        m.Text(job, i.id, i.text);
    }
    // Cleared after the items are set, so just the commands from DoJob on are compared; assigning
    // the script also drops answers an earlier case left over.
    g_stub.sent.clear();
    g_stub.script.assign(c.answers.begin(), c.answers.end());
    // A start value that shows up in the comparison when DoJob leaves the status unwritten.
    LONG status = 0x77;
    EXPECT_EQ(m->DoJob(job, I4(0), 0, &status), c.result) << c.name;
    EXPECT_EQ(static_cast<DWORD>(status), c.status) << c.name;
    std::vector<std::string> sent;
    for (const Sent& s : g_stub.sent) sent.push_back((s.command == 0x4203 ? "R:" : "") + s.hex);
    // Compares number, order and bytes of the commands at once.
    EXPECT_EQ(sent, c.sent) << c.name;
    LONG discard = 0;
    m->CloseJob(job, 0, &discard);
  }
}

std::string Repeat(const std::string& hex, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += hex;
  return out;
}

[[maybe_unused]] const std::string kHash = Repeat("AB", 32);
// 19 header bytes and the 32 of kHash make 51. kHash must be defined first, as these strings are
// initialised in the order they stand.
[[maybe_unused]] const std::string kSha256Info = "3031300D060960864801650304020105000420" + kHash;
[[maybe_unused]] const std::string kSha1Hash = Repeat("CD", 20);
[[maybe_unused]] const std::string kSha1Info = "3021300906052B0E03021A05000414" + kSha1Hash;

// The bytes are copied out because the CqemString holding them ends with the call.
[[maybe_unused]] std::vector<BYTE> Der(const std::string& name) {
  CqemString file;
  EXPECT_EQ(file.LoadFile((fs::path(PkiDir()) / name).string().c_str()), 1u);
  return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// A module-level answer: GetData(0x80001230) with the host flag, the token handle 7.
[[maybe_unused]] std::string SerialOf(CardOsModule& m, DWORD* rc) {
  // Here the item's id takes the place of the job number and the token handle that of the key, the
  // reverse of a job's GetData.
  VARIANT out;
  VariantInit(&out);
  LONG status = 0;
  *rc = m->GetData(static_cast<LONG>(QEMJOB_NP_SC_NAME), I4(7), kQemHostCallFlag, &out,
                   &status);
  const std::string text = out.vt == VT_BSTR ? Narrow(out.bstrVal) : std::string();
  VariantClear(&out);
  return text;
}

// SetData(0, 0x80001220) with the ATR's bytes.
[[maybe_unused]] DWORD AtrAnswer(CardOsModule& m, const std::string& atrHex) {
  // Bytes leaves the array to its caller, so the OwnedVariant takes it over for the length of the
  // call.
  platform::OwnedVariant atr = platform::OwnedVariant::Adopt(Bytes(BytesOfHex(atrHex)));
  return m->SetData(0, I4(QEMJOB_NP_SC_ATR), atr.Get(), 0, nullptr);
}

[[maybe_unused]] std::string ModuleText(CardOsModule& m, DWORD id) {
  DWORD rc = 0;
  LONG status = 0;
  return GetText(*m, 0, 0, 0, I4(id), &status, &rc);
}

}  // namespace
