// PKCS#11 data objects kept on the card: files of a small PKCS#15-style directory in DF
// 5015/4444 (directory EF 5C01, one content EF 5C02 ... per object), written and read with plain
// APDUs that the caller's transmit function carries to the card (in the module: kernel job
// 0x4206 over the slot's reader).
#pragma once

#include <p11-kit/pkcs11.h>

#include <cstdint>
#include <functional>
#include <string>

#include "p11/p11_records.h"
#include "platform/os/types.h"

namespace p11 {

// One command APDU (bytes) to the card; response gets the answer with its status word. QEM_S_OK
// when it went, 0 when it could not be sent, else the failing step's code.
using CardTransmit = std::function<DWORD(const std::string& apdu, std::string& response)>;

// The module's attributes (vendor-defined types) that tie a data object to its directory entry.
inline constexpr CK_ATTRIBUTE_TYPE kAttrP15Path = CKA_VENDOR_DEFINED | 2;      // 44 44 5C nn
inline constexpr CK_ATTRIBUTE_TYPE kAttrP15Index = CKA_VENDOR_DEFINED | 3;     // 00
inline constexpr CK_ATTRIBUTE_TYPE kAttrP15Length = CKA_VENDOR_DEFINED | 4;    // big-endian
inline constexpr CK_ATTRIBUTE_TYPE kAttrP15EntryRef = CKA_VENDOR_DEFINED | 5;  // the entry's tag

// Life-cycle phases of the card application.
inline constexpr std::uint8_t kPhaseAdministration = 0x20;
inline constexpr std::uint8_t kPhaseOperational = 0x10;

// P15UpdateDataObject's modes.
enum class P15Mode { Change = 0, Create = 1, Delete = 2 };

// A private object's file could not be read before the PIN: the PKCS#11 code says why. This is
// qemP11's own answer between its data-object reader and C_GetAttributeValue, which reads only
// the PKCS#11 code; it is not the suite's QEM_S_PIN_PAD of the same number and goes no further.
inline constexpr DWORD kP15NotReadable = 0x21000002u;

// The working record one directory entry is built from.
class CqemPKCS15Data {
 public:
  virtual ~CqemPKCS15Data() = default;

  std::string contentFileId() const { return m_contentFileId; }
  std::string directoryFileId() const { return m_directoryFileId; }
  std::string pathFileId() const { return m_pathFileId; }
  std::string pathIndex() const { return m_pathIndex; }
  std::string applicationName() const { return m_applicationName; }
  std::string lengthBytes() const { return m_lengthBytes; }

  void SetFileId(std::string id) { m_contentFileId = m_pathFileId = std::move(id); }
  void SetApplicationName(std::string name) { m_applicationName = std::move(name); }

  // One entry for the object; QEM_E_INVALID_PARAMETER for a null object.
  DWORD BuildDirectoryEntry(const ObjectRecord* object, std::string& entry);

 private:
  std::string m_contentFileId;
  std::string m_directoryFileId{"\x44\x44", 2};
  std::string m_pathFileId;
  std::string m_pathIndex{"\x00", 1};
  std::string m_applicationName;
  std::string m_lengthBytes;
};

// True when response ends in the status word; with strip the status word is cut off.
bool P15CheckStatusWord(std::string_view statusWord, std::string& response, bool strip);
// SELECT by path from the MF; with fci the response is the FCI without the status word.
DWORD P15SelectFile(const CardTransmit& card, const std::string& path, std::string& response,
                    bool fci);
// A transparent file whole; on failure out holds the failing response.
DWORD P15ReadBinary(const CardTransmit& card, const std::string& dfPath, const std::string& fid,
                    std::string& out);
DWORD P15ChangeLifeCyclePhaseTo(const CardTransmit& card, std::uint8_t phase);
DWORD P15DeleteFile(const CardTransmit& card, const std::string& dfPath, const std::string& fid);
// CREATE FILE of data's size (or capacity when larger), UPDATE BINARY in pieces, PUT DATA of
// the final security attributes (readable after the PIN when private).
DWORD P15WriteFile(const CardTransmit& card, const std::string& dfPath, const std::string& fid,
                   const std::string& data, bool isPrivate, std::size_t capacity = 0);
DWORD P15FindFreeFileId(const CardTransmit& card, const std::string& dfPath, std::string& fid);
std::string P15NewDirectory();
// The directory with the entry of entryRef (none for a new object) replaced by newEntry (left
// out when empty). 0 when the entry is not there.
DWORD P15ReplaceDirectoryEntry(const std::string& directory, const std::string& entryRef,
                               const std::string& newEntry, std::string& out);

// Changes (template), creates or deletes the object on the card. rv gets a PKCS#11 code on the
// validation failures, which send nothing.
DWORD P15UpdateDataObject(const CardTransmit& card, ObjectRecord& object, P15Mode mode,
                          const CK_ATTRIBUTE* templ, CK_ULONG count, CK_RV& rv,
                          const std::string& applicationName);
// The card's data objects as token objects of the slot, appended to the records; a card left in
// the administration phase is put back into the operational one first.
DWORD P15LoadDataObjects(const CardTransmit& card, CK_SLOT_ID slot, Records& records);
// Reads CKA_VALUE of the object; a private one before the PIN: kP15NotReadable and
// CKR_INFORMATION_SENSITIVE.
DWORD P15ReadDataObjectValue(const CardTransmit& card, ObjectRecord& object, CK_RV& rv);

}  // namespace p11
