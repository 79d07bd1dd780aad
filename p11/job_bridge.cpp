#include "p11/job_bridge.h"

#include <array>
#include <cctype>

#include "p11/challenge/job_challenge.h"
#include "p11/p11_ids.h"
#include "p11/p11_module.h"
#include "platform/automation/apartment.h"
#include "platform/automation/bstr.h"
#include "platform/automation/class_registry.h"
#include "platform/contract/result_codes.h"
#include "platform/os/library.h"
#include "platform/os/text.h"

namespace p11 {

namespace {

struct CommandName {
  const char* code;
  const char* name;
};
constexpr std::array<CommandName, 19> kCommandNames{{
    {"00A4", "SELECT FILE"},
    {"00B0", "READ BINARY"},
    {"00B2", "READ RECORD"},
    {"00CA", "GET DATA"},
    {"8010", "PHASE CONTROL"},
    {"00E2", "APPEND RECORD"},
    {"00DC", "UPDATE RECORD"},
    {"00E0", "CREATE FILE"},
    {"00D6", "UPDATE BINARY"},
    {"00DA", "PUT DATA"},
    {"00E4", "DELETE FILE"},
    {"logout", "logout"},
    {"6982", "Required access right not granted"},
    {"6986", "no current EF selected"},
    {"6A82", "File not found"},
    {"6A86", "P1 / P2 invalid"},
    {"6A89", "File already exists"},
    {"6D00", "INS invalid"},
    {"9000", "Command execute correctly"},
}};

}  // namespace

HMODULE ModuleHandle() noexcept {
  static const HMODULE module = [] {
    HMODULE found = nullptr;
    (void)GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCSTR>(&ModuleHandle), &found);
    return found;
  }();
  return module;
}

std::string ModuleFolder() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(ModuleHandle(), path, sizeof path);
  std::string folder(path, length < sizeof path ? length : 0);
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

HRESULT CreateJobObject(platform::ComPtr<IqemJob>& out) noexcept { return CqemCreateJobObject(out); }

platform::OwnedVariant TextVariant(std::string_view text) { return CqemTextVariant(text); }

std::string VariantText(const VARIANT& value) { return CqemVariantText(value); }

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    const DWORD chunk = (DWORD{data[i]} << 16) | (left > 1 ? DWORD{data[i + 1]} << 8 : 0) |
                        (left > 2 ? DWORD{data[i + 2]} : 0);
    out += kAlphabet[(chunk >> 18) & 63];
    out += kAlphabet[(chunk >> 12) & 63];
    out += left > 1 ? kAlphabet[(chunk >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[chunk & 63] : '=';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  out.clear();
  DWORD chunk = 0;
  int bits = 0;
  size_t padding = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else if (c == '=') { ++padding; continue; }
    else if (c == '\r' || c == '\n') continue;
    else return false;
    if (padding) return false;
    chunk = (chunk << 6) | static_cast<DWORD>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((chunk >> bits) & 0xFF);
    }
  }
  return padding <= 2;
}

std::string HexText(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool CommandNameOf(const std::string& text, std::string& name, bool command) {
  std::string code;
  if (command)
    code = text.empty() ? "logout" : text.substr(0, 4);
  else
    code = text.size() >= 4 ? text.substr(text.size() - 4) : text;
  for (const CommandName& entry : kCommandNames)
    if (code == entry.code) {
      name = entry.name;
      return true;
    }
  name = code;
  return false;
}

DWORD DoJobTransmit(const VARIANT& reader, std::string& apdu, std::string& response,
                    bool apduIsBinary) {
  if (apduIsBinary) apdu = HexText(apdu);
  const size_t separator = apdu.find(';');
  JobRun job;
  if (separator == std::string::npos || separator == 0) {
    std::string name;
    if (!CommandNameOf(apdu, name, true)) return 0;
    DWORD status = job.Open(QEMJOB_JOB_SC_TRANSMIT);
    if (status == QEM_S_OK) status = job.Put(QEMJOB_NP_SCT_NAME, reader);
    if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_INPUTDATA, apdu);
    if (status == QEM_S_OK) status = job.Run(0);
    std::string answer;
    if (status == QEM_S_OK) status = job.GetText(QEMJOB_NP_OUTPUTDATA, answer);
    if (status == QEM_S_OK) {
      if (!Base64Decode(answer, response)) return QEM_E_EXCEPTION;
      apdu = HexText(response);
    }
    return status;
  }
  DWORD status = job.Open(QEMJOB_JOB_SC_TRANSMITLIST);
  if (status == QEM_S_OK) status = job.Put(QEMJOB_NP_SCT_NAME, reader);
  if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_INPUTDATA, apdu);
  if (status == QEM_S_OK) status = job.Run(0);
  return status;
}

DWORD DoJobVerifyPin(const VARIANT& reader, std::string_view pinReference,
                     std::string_view pinName) {
  JobRun job;
  DWORD status = job.Open(QEMJOB_JOB_VERIFYPIN);
  if (status == QEM_S_OK) status = job.Put(QEMJOB_NP_SCT_NAME, reader);
  if (status == QEM_S_OK && !pinName.empty()) status = job.PutText(QEMJOB_NP_PIN_DISPLAYNAME, pinName);
  if (status == QEM_S_OK) status = job.PutText(QEMJOB_NP_PIN_LIST, pinReference);
  if (status == QEM_S_OK) status = job.Run(0);
  return status;
}

CardTransmit SlotCard(const SlotRecord& slot) {
  return [&slot](const std::string& apdu, std::string& response) {
    std::string command = apdu;
    return DoJobTransmit(slot.readerName.Get(), command, response, true);
  };
}

}  // namespace p11
