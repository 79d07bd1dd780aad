// The frame every card-OS module shares: the job record, the seven exports' checks, the data
// ids, the host's token interface, the format-2 PIN block, the status-word tables and the card
// serial number. A module is its names, order key, ATR table and job types as data, plus the
// command sequences of its DoJob (CqemCardOsModule::run).
//
// Job handles live in the process's handle table (guarded, so two readers' identification
// threads may open jobs at once); a handle of another card-OS module's job is unknown here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/config/module.h"
#include "modules/cardos/card_channel.h"
#include "platform/os/handles.h"
#include "platform/os/types.h"

struct CqemCardOsModule;

class CqemCardOsJob final : public platform::HandleObject {
 public:
  ~CqemCardOsJob() override;  // wipes the PIN texts

  const CqemCardOsModule* m_pModule = nullptr;
  DWORD m_dwType = 0;
  DWORD m_dwToken = 0;         // item 0xF0020002
  LONG m_lPinFormat = 0;       // 1 plain, 5 format-2 block
  LONG m_lNumber = 0;          // stored, not read
  std::string m_pinReference;  // hex, its low byte is P2
  std::string m_text;          // stored, not read
  std::string m_pin;           // "*": entry at the reader's PIN pad
  std::string m_newPin;
  std::string m_container;  // stored, not read
  std::vector<BYTE> m_certificate;  // DER, decoded from the Base64 item
  std::string m_input;              // Base64, decoded by the job
  std::string m_output;             // Base64 of the card's response data
  std::string m_signMode;
  std::string m_signCommand;  // stored, not read
  std::string m_signPreCommands;
  std::string m_decipherMode;
  std::string m_decipherCommand;  // stored, not read
  std::string m_decipherPreCommands;
  std::string m_preCommands;
  // The larger record (CqemCardOsModule::largeRecord); numbers start at -1 there.
  LONG m_lPinField[3] = {-1, -1, -1};  // items 0x80001480, 0x80001490 (field length), 0x800014A0
  LONG m_lPinPadding = -1;             // item 0x800014C0
  LONG m_lKeyDigest = 0;               // item 0x80005020, a suite digest id
  std::string m_keyPadding;            // item 0x80005040
  std::string m_digestAlgorithm;       // item 0x80000300, a digest name
  std::string m_padding;               // item 0x80000310, a padding name
};

// What a module is to the frame.
struct CqemCardOsModule {
  const char* fileName;     // "qem1spk35.dll"
  const char* description;  // "STARCOS 3.5"
  DWORD order;              // written into dwOrder
  const CqemAtrEntry* atrs;
  std::size_t atrCount;
  const DWORD* jobTypes;
  std::size_t jobTypeCount;
  // The job's command sequence: DoJob's result; the job status goes to *status.
  DWORD (*run)(CqemCardOsJob& job, CqemCardChannel& channel, LONG* status);
  // Optional: the card serial number (null: ReadSerialNumber), and whether "none found" answers
  // 0xE100FFFF rather than 0.
  std::string (*serial)(CqemCardChannel& channel) = nullptr;
  bool serialMissingFails = false;
  // The job record with the PIN-field numbers and the signature-algorithm texts (no container).
  bool largeRecord = false;
  // DoJob's answer to a null status out-parameter.
  DWORD nullStatusResult = 0xE100FFFCu;
  // Optional: runs once in initialize (settings files).
  void (*onInitialize)() = nullptr;
  // Optional: card recognition by SetData(0, token handle): 0x21000001 when the card in the
  // channel is this module's, 0 otherwise (null: the id is not taken).
  DWORD (*recognise)(CqemCardChannel& channel) = nullptr;
  // Optional: host queries (GetData with the host flag) besides the serial number; false when
  // the request is not one of them (0xE100FFFC); an empty text answers 0 and no value.
  bool (*hostQuery)(DWORD request, CqemCardChannel& channel, std::string& text) = nullptr;
  // SetData(0, ATR): any byte array is accepted (0x21000001) when the module recognises its
  // card by the token handle alone.
  bool anyAtr = false;
};

namespace qem::cardos {

DWORD Initialize(const CqemCardOsModule& module, tagSqemModuleInfo* pInfo);
DWORD SetJob(const CqemCardOsModule& module, VARIANT vJob, LONG* plJob, LONG* plResult);
DWORD DoJob(const CqemCardOsModule& module, LONG lJob, LONG* plResult);
DWORD CloseJob(const CqemCardOsModule& module, LONG lJob);
DWORD SetData(const CqemCardOsModule& module, LONG lJob, const VARIANT& vKey,
              const VARIANT& vValue);
DWORD GetData(const CqemCardOsModule& module, LONG lJob, const VARIANT& vKey, LONG lFlags,
              VARIANT* pvValue, LONG* plResult);

// The module's host token interface (null before the host bound it).
CqemModule* TokenInterface();

// The 8-byte ISO 9564-1 format-2 block of a PIN of 4 to 12 characters; false otherwise.
bool PinBlock(const std::string& pin, BYTE block[8]);

// Status-word tables of the STARCOS family, by job column.
enum class StatusColumn { PinStatus, Verify, ChangeOrSign };
DWORD MapStatus(StatusColumn column, BYTE sw1, BYTE sw2);

// The card's serial number from EF 2F02 (tag 5A content as upper-case hex, "8949…" cut to 19
// digits); empty when the card gave none.
std::string ReadSerialNumber(CqemCardChannel& channel);

// Base64 of bytes, and bytes of Base64 text (CR and LF skipped).
std::string Base64Of(const BYTE* data, std::size_t length);
std::vector<BYTE> BytesOfBase64(const std::string& text);

// Length in bytes of the RSA modulus of a DER certificate (without its sign byte); 0 when the
// certificate carries none that can be read.
DWORD ModulusLength(const std::vector<BYTE>& certificate);

// The modulus length of the job's certificate; `fallback` when no certificate was given, 0 for
// one whose key cannot be read.
inline DWORD KeyLength(const CqemCardOsJob& job, DWORD fallback) {
  return job.m_certificate.empty() ? fallback : ModulusLength(job.m_certificate);
}

}  // namespace qem::cardos

// The seven exports of a card-OS module over its description.
#define QEM_CARD_OS_EXPORTS(moduleInfo)                                                        \
  extern "C" {                                                                                 \
  DWORD initialize(tagSqemModuleInfo* pInfo) { return qem::cardos::Initialize(moduleInfo, pInfo); } \
  DWORD finalize() { return QEM_S_OK; }                                                        \
  DWORD SetJob(VARIANT vJob, LONG, LONG* plJob, LONG* plResult) {                              \
    return qem::cardos::SetJob(moduleInfo, vJob, plJob, plResult);                             \
  }                                                                                            \
  DWORD DoJob(LONG lJob, VARIANT, LONG, LONG* plResult) {                                      \
    return qem::cardos::DoJob(moduleInfo, lJob, plResult);                                     \
  }                                                                                            \
  DWORD CloseJob(LONG lJob, LONG, LONG*) { return qem::cardos::CloseJob(moduleInfo, lJob); }   \
  DWORD SetData(LONG lJob, VARIANT vKey, VARIANT vValue, LONG, LONG*) {                        \
    return qem::cardos::SetData(moduleInfo, lJob, vKey, vValue);                               \
  }                                                                                            \
  DWORD GetData(LONG lJob, VARIANT vKey, LONG lFlags, VARIANT* pvValue, LONG* plResult) {      \
    return qem::cardos::GetData(moduleInfo, lJob, vKey, lFlags, pvValue, plResult);            \
  }                                                                                            \
  }
