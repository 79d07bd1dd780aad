// The data objects' card side: directory format, file commands, life-cycle phase.
//
// Writes go in an order that never leaves the directory naming a missing file: a content file
// is written before the directory names it and deleted only after the directory dropped it; the
// directory is rewritten in place while it fits its file. Every path out of the administration
// phase switches back to the operational one.
#include "p11/p15_data_objects.h"

#include <algorithm>
#include <vector>

#include "platform/contract/result_codes.h"

namespace p11 {

namespace {

// The lengths are spelled out because a string built from the pointer alone ends at the first zero
// byte: 90 00 would shrink to 90.
const std::string kOk{"\x90\x00", 2};
const std::string kNotFound{"\x6A\x82", 2};
const std::string kSecurityNotSatisfied{"\x69\x82", 2};
const std::string kApplicationDf{"\x50\x15", 2};
const std::string kDataDf{"\x50\x15\x44\x44", 4};
const std::string kDirectoryFile{"\x5C\x01", 2};
constexpr char kDirectoryOid[] = "1.3.6.1.4.1.32473.1";
// READ BINARY and UPDATE BINARY pieces; offsets stay below 8000 (bit 7 of P1 names a short id).
constexpr std::size_t kReadPiece = 238;
// The single length byte written by Short holds at most 255. The last piece of a file of
// kLargestFile bytes starts at 128 * 255 = 32640 (7F80), so P1 stays below 80.
constexpr std::size_t kWritePiece = 255;
constexpr std::size_t kLargestFile = 0x7FFF;
// The directory file grows in these steps, so that most changes rewrite it in place.
constexpr std::size_t kDirectoryStep = 128;

std::string Bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out += static_cast<char>(v);
  return out;
}

// The cast keeps bytes from 80 on positive: where char is signed, 90 would otherwise widen to
// FFFFFF90 and spoil shifts and comparisons.
unsigned At(const std::string& s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// DER length, long form from 128 bytes on.
std::string Length(std::size_t n) {
  // 100 gives 64, 200 gives 81 C8 and 300 gives 82 01 2C. Two length bytes are the most written,
  // so a value has to stay below 65536 bytes.
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  if (n < 0x100) return Bytes({0x81, static_cast<unsigned>(n)});
  return Bytes({0x82, static_cast<unsigned>(n >> 8), static_cast<unsigned>(n & 0xFF)});
}

std::string Tlv(unsigned tag, const std::string& value) {
  return std::string(1, static_cast<char>(tag)) + Length(value.size()) + value;
}

// Offsets count from the start of the whole string, not of the parent, so nested elements are read
// from the same string. An element means nothing for another string.
struct Element {
  unsigned tag = 0;
  std::size_t start = 0;  // of the tag
  std::size_t valueAt = 0;
  std::size_t length = 0;
  std::size_t End() const { return valueAt + length; }
};

// One element at `at`, within `end`; false when it runs past it.
bool ReadElement(const std::string& data, std::size_t at, std::size_t end, Element& e) {
  // The tag and the first length byte must both lie before end, otherwise the reads below would
  // leave the element's bounds.
  if (at + 2 > end) return false;
  e.tag = At(data, at), e.start = at;
  std::size_t n = At(data, at + 1), pos = at + 2;
  if (n & 0x80) {
    // Length byte 80, which states no length, and lengths of more than two bytes are refused. For
    // 82 01 2C the loop builds 01 << 8 | 2C = 300.
    const std::size_t bytes = n & 0x7F;
    if (bytes == 0 || bytes > 2 || pos + bytes > end) return false;
    n = 0;
    for (std::size_t i = 0; i < bytes; ++i) n = n << 8 | At(data, pos++);
  }
  e.valueAt = pos, e.length = n;
  return e.End() <= end;
}

// Splits the parent's value into its direct children. A broken child sets ok to false, yet the
// children before it are still returned. Each element takes at least two bytes, so the loop ends.
std::vector<Element> Children(const std::string& data, const Element& parent, bool& ok) {
  std::vector<Element> out;
  ok = true;
  for (std::size_t at = parent.valueAt; at < parent.End();) {
    Element e;
    if (!ReadElement(data, at, parent.End(), e)) {
      ok = false;
      break;
    }
    out.push_back(e);
    at = e.End();
  }
  return out;
}

std::string Value(const std::string& data, const Element& e) {
  return data.substr(e.valueAt, e.length);
}

// The directory's entries (the content of [0]); false when it is not a directory.
bool DirectoryEntries(const std::string& directory, std::string& entries) {
  // Only the outer element is read and bytes after it are ignored, which is what lets
  // WriteDirectory fill the rest of the file with zeros.
  Element outer;
  if (!ReadElement(directory, 0, directory.size(), outer) || outer.tag != 0x30) return false;
  bool ok = false;
  const std::vector<Element> parts = Children(directory, outer, ok);
  if (!ok || parts.empty() || parts[0].tag != 0x06 ||
      Value(directory, parts[0]) != kDirectoryOid)
    return false;
  // A directory without an 80 element counts as empty; of several, the last one counts.
  entries.clear();
  for (const Element& e : parts)
    if (e.tag == 0x80) entries = Value(directory, e);
  return true;
}

std::string DirectoryOf(const std::string& entries) {
  return Tlv(0x30, Tlv(0x06, kDirectoryOid) + Tlv(0x80, entries));
}

// Skips leading zero bytes: 300 becomes 01 2C and 65536 becomes 01 00 00, while 0 becomes an empty
// string.
std::string BigEndian(std::size_t n) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8)
    if (!out.empty() || ((n >> shift) & 0xFF)) out += static_cast<char>((n >> shift) & 0xFF);
  return out;
}

// A wrong status word gives QEM_E_EXCEPTION; a transmission that failed its own result.
DWORD Send(const CardTransmit& card, const std::string& apdu, std::string& response) {
  // On success the response holds only data, as the status word is cut off. On a wrong status word
  // it stays at the end, so a caller can still tell which one came.
  response.clear();
  const DWORD sent = card(apdu, response);
  if (sent != QEM_S_OK) return sent;
  return P15CheckStatusWord(kOk, response, true) ? QEM_S_OK : QEM_E_EXCEPTION;
}

// data may have at most 255 bytes, since its length goes into one byte.
std::string Short(unsigned cla, unsigned ins, unsigned p1, unsigned p2, const std::string& data) {
  return Bytes({cla, ins, p1, p2, static_cast<unsigned>(data.size())}) + data;
}

// Replaces in place instead of adding a second attribute of the type, because Find returns the
// first and would keep giving the old value.
void SetAttribute(ObjectRecord& object, CK_ATTRIBUTE_TYPE type, std::string value) {
  for (Attribute& a : object.attributes)
    if (a.type == type) {
      a.value = std::move(value);
      return;
    }
  object.Add(type, std::move(value));
}

// A missing attribute and an empty one look the same to the caller.
std::string AttributeText(const ObjectRecord& object, CK_ATTRIBUTE_TYPE type) {
  const Attribute* a = object.Find(type);
  return a ? a->value : std::string();
}

// The content file's DF path and id from a path attribute 44 44 5C nn.
bool ContentFile(const std::string& path, std::string& dfPath, std::string& fid) {
  // 44 44 5C 07 gives the DF path 50 15 44 44 and the file id 5C 07. A path of another length,
  // such as the empty one of an object without a file, is refused.
  if (path.size() != 4) return false;
  dfPath = kApplicationDf + path.substr(0, 2);
  fid = path.substr(2);
  return true;
}

// Rounds up to whole steps: 128 stays 128, and 130 gives (130 + 127) / 128 = 2 steps, 256 bytes.
std::size_t DirectoryCapacity(std::size_t size) {
  return (size + kDirectoryStep - 1) / kDirectoryStep * kDirectoryStep;
}

// The directory to 5C01: in place while it fits the file there, else a new file.
DWORD WriteDirectory(const CardTransmit& card, const std::string& directory, bool exists,
                     std::size_t fileSize) {
  std::string response;
  if (exists && directory.size() <= fileSize) {
    DWORD status = P15SelectFile(card, kDataDf + kDirectoryFile, response, false);
    // Zeros overwrite what is left of a longer old directory. A directory of 200 bytes in a file
    // of 256 gets 56 zeros and goes out in pieces of 255 and 1.
    const std::string padded = directory + std::string(fileSize - directory.size(), '\0');
    for (std::size_t at = 0; status == QEM_S_OK && at < padded.size(); at += kWritePiece)
      status = Send(card,
                    Short(0x00, 0xD6, static_cast<unsigned>(at >> 8),
                          static_cast<unsigned>(at & 0xFF), padded.substr(at, kWritePiece)),
                    response);
    return status;
  }
  if (exists) {
    // The larger file takes the same id, so the old one has to go first.
    const DWORD deleted = P15DeleteFile(card, kDataDf, kDirectoryFile);
    if (deleted != QEM_S_OK) return deleted;
  }
  return P15WriteFile(card, kDataDf, kDirectoryFile, directory, false,
                      DirectoryCapacity(directory.size()));
}

}  // namespace

// Compares the last two bytes of the response. One shorter than that, such as the empty response
// of a failed transmission, never matches, and a mismatch leaves the response whole.
bool P15CheckStatusWord(std::string_view statusWord, std::string& response, bool strip) {
  if (statusWord.size() < 2 || response.size() < 2 ||
      response.compare(response.size() - 2, 2, statusWord.substr(statusWord.size() - 2)) != 0)
    return false;
  if (strip) response.resize(response.size() - 2);
  return true;
}

DWORD P15SelectFile(const CardTransmit& card, const std::string& path, std::string& response,
                    bool fci) {
  // With fci the card returns the file's description, handed back without its status word. Without
  // it, a good answer stays in the response as 90 00.
  std::string apdu = Short(0x00, 0xA4, 0x08, fci ? 0x00 : 0x0C, path);
  if (fci) apdu += '\xEE';
  response.clear();
  const DWORD sent = card(apdu, response);
  if (sent != QEM_S_OK) return sent;
  if (!P15CheckStatusWord(kOk, response, fci)) return QEM_E_EXCEPTION;
  return QEM_S_OK;
}

DWORD P15ReadBinary(const CardTransmit& card, const std::string& dfPath, const std::string& fid,
                    std::string& out) {
  std::string fcp;
  DWORD status = P15SelectFile(card, dfPath + fid, fcp, true);
  if (status != QEM_S_OK) {
    // Hands the card's answer back through out, so the caller can look at the status word of a
    // failed read.
    out = fcp;
    return status;
  }
  if (fcp.size() < 6) return QEM_E_EXCEPTION;
  // The size is taken from a fixed place: in 62 nn 80 02 01 00 bytes 4 and 5 give 256.
  // P15WriteFile puts the size element first in the description it creates files with.
  const std::size_t size = At(fcp, 4) << 8 | At(fcp, 5);
  std::string content, response;
  for (std::size_t offset = 0; offset < size; offset += kReadPiece) {
    // A file of 500 bytes is read as 238 at offset 0, 238 at 238 and 24 at 476.
    const std::size_t le = std::min(kReadPiece, size - offset);
    const std::string apdu = Bytes({0x00, 0xB0, static_cast<unsigned>(offset >> 8),
                                    static_cast<unsigned>(offset & 0xFF),
                                    static_cast<unsigned>(le)});
    response.clear();
    status = card(apdu, response);
    if (status == QEM_S_OK && !P15CheckStatusWord(kOk, response, false)) status = QEM_E_EXCEPTION;
    if (status != QEM_S_OK) {
      out = response;
      return status;
    }
    // The status check above made sure of at least two bytes, so the subtraction cannot wrap.
    content += response.substr(0, response.size() - 2);
  }
  out = content;
  return QEM_S_OK;
}

DWORD P15ChangeLifeCyclePhaseTo(const CardTransmit& card, std::uint8_t phase) {
  std::string response;
  DWORD status = Send(card, Bytes({0x00, 0xCA, 0x01, 0x83, 0x01}), response);
  if (status != QEM_S_OK) return status;
  // The switch command below names no phase and is the same for both directions, so it is sent
  // only when the card reports another phase than the wanted one.
  if (!response.empty() && At(response, 0) == phase) return QEM_S_OK;
  return Send(card, Bytes({0x80, 0x10, 0x00, 0x00}), response);
}

DWORD P15DeleteFile(const CardTransmit& card, const std::string& dfPath, const std::string& fid) {
  std::string response;
  // The delete command carries only the file id, so the folder has to be selected before it.
  DWORD status = P15SelectFile(card, dfPath, response, false);
  if (status == QEM_S_OK) status = Send(card, Short(0x00, 0xE4, 0x00, 0x00, fid), response);
  return status;
}

DWORD P15WriteFile(const CardTransmit& card, const std::string& dfPath, const std::string& fid,
                   const std::string& data, bool isPrivate, std::size_t capacity) {
  // capacity reserves room beyond the data; a value smaller than the data has no effect.
  const std::size_t size = std::max(capacity, data.size());
  if (size > kLargestFile || fid.size() != 2) return QEM_E_INVALID_PARAMETER;
  std::string response;
  DWORD status = P15SelectFile(card, dfPath, response, false);
  if (status != QEM_S_OK) return status;
  // Describes the new file by size, then id, then its first access bytes. The size stands first
  // because P15ReadBinary looks for it there.
  const std::string fcp =
      Bytes({0x80, 0x02, static_cast<unsigned>(size >> 8), static_cast<unsigned>(size & 0xFF),
             0x82, 0x01, 0x01, 0x83, 0x02}) +
      fid + Bytes({0x85, 0x01, 0x00, 0x86, 0x09, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF,
                   0xFF});
  status = Send(card, Short(0x00, 0xE0, 0x00, 0x00, Tlv(0x62, fcp)), response);
  // The update commands carry no file id: they go to the file just created, so no other select may
  // come between. Empty data sends none.
  for (std::size_t at = 0; status == QEM_S_OK && at < data.size(); at += kWritePiece)
    status = Send(card,
                  Short(0x00, 0xD6, static_cast<unsigned>(at >> 8),
                        static_cast<unsigned>(at & 0xFF), data.substr(at, kWritePiece)),
                  response);
  if (status != QEM_S_OK) return status;
  // The final access bytes, private or public, are set only after the content is written.
  const std::string security =
      isPrivate ? Bytes({0x01, 0x01, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0xFF, 0xFF})
                : Bytes({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF});
  return Send(card, Short(0x00, 0xDA, 0x01, 0x6F, Tlv(0x86, security)), response);
}

DWORD P15FindFreeFileId(const CardTransmit& card, const std::string& dfPath, std::string& fid) {
  // Starts at 02 because 5C01 is the directory itself. One byte is varied, so the folder has room
  // for 254 content files.
  for (unsigned nn = 0x02; nn <= 0xFF; ++nn) {
    const std::string candidate = Bytes({0x5C, nn});
    std::string response;
    const DWORD status = P15SelectFile(card, dfPath + candidate, response, false);
    // A select that works means the id is taken. Only the answer 6A 82 proves it free; another
    // failure is returned, not read as free.
    if (status == QEM_S_OK) continue;
    if (P15CheckStatusWord(kNotFound, response, false)) {
      fid = candidate;
      return QEM_S_OK;
    }
    return status;
  }
  return QEM_E_EXCEPTION;
}

std::string P15NewDirectory() { return DirectoryOf({}); }

DWORD CqemPKCS15Data::BuildDirectoryEntry(const ObjectRecord* object, std::string& entry) {
  if (!object) return QEM_E_INVALID_PARAMETER;
  // Gathers the object's attributes into one entry, laid out as P15LoadDataObjects reads it back.
  // A flag the object does not have stays 0.
  unsigned flags = 0;
  std::string label, application, value, objectId;
  for (const Attribute& a : object->attributes) {
    const bool set = a.value.size() == 1 && a.value[0] == 1;
    if (a.type == CKA_PRIVATE) flags = set ? flags | 0x80 : flags & ~0x80u;
    if (a.type == CKA_MODIFIABLE) flags = set ? flags | 0x40 : flags & ~0x40u;
    if (a.type == CKA_LABEL) label = a.value;
    if (a.type == CKA_APPLICATION) application = a.value;
    if (a.type == CKA_VALUE) value = a.value;
    if (a.type == CKA_OBJECT_ID) objectId = a.value;
  }
  // The object's own application name wins over the preset one. The name used is kept in the
  // member, from where P15UpdateDataObject copies it into the record.
  if (application.empty()) application = m_applicationName;
  m_applicationName = application;
  // An object whose value was never read keeps the length its entry had.
  const Attribute* knownLength = object->Find(kAttrP15Length);
  // A value of 300 bytes is recorded as 01 2C.
  m_lengthBytes = !object->Find(CKA_VALUE) && knownLength ? knownLength->value
                                                          : BigEndian(value.size());

  std::string common = label.empty() ? std::string() : Tlv(0x0C, label);
  // A bit string whose first byte says that the low 6 bits are unused, which leaves 80 for private
  // and 40 for modifiable: an object with both gets 03 02 06 C0.
  common += Bytes({0x03, 0x02, 0x06, flags});
  if (!objectId.empty()) common += Tlv(0x04, objectId);
  const std::string path = Tlv(0x04, m_directoryFileId + m_pathFileId) +
                           Tlv(0x02, m_pathIndex) + Tlv(0x80, m_lengthBytes);
  const std::string body =
      Tlv(0x30, Tlv(0x30, common) + Tlv(0x30, Tlv(0x0C, application)) + Tlv(0xA1, Tlv(0x30, path)));
  if (m_contentFileId.size() != 2) return QEM_E_INVALID_PARAMETER;
  // The low byte of the content file's id serves as the entry's tag: file 5C07 gives tag 07. That
  // one byte is the reference by which the entry is found again.
  entry = Tlv(At(m_contentFileId, 1), body);
  return QEM_S_OK;
}

DWORD P15ReplaceDirectoryEntry(const std::string& directory, const std::string& entryRef,
                               const std::string& newEntry, std::string& out) {
  std::string entries;
  if (!DirectoryEntries(directory, entries)) return QEM_E_EXCEPTION;
  std::string kept;
  // An empty reference means there is nothing to replace, so the new entry is only added.
  bool found = entryRef.empty();
  for (std::size_t at = 0; at < entries.size();) {
    Element e;
    if (!ReadElement(entries, at, entries.size(), e)) return QEM_E_INVALID_PARAMETER;
    // Drops the first entry with the tag; the others are copied byte for byte in their order.
    if (!found && e.tag == At(entryRef, 0))
      found = true;
    else
      kept += entries.substr(e.start, e.End() - e.start);
    at = e.End();
  }
  // With no such entry, out is left untouched.
  if (!found) return 0;
  // A replaced entry moves to the end. For a deletion newEntry is empty and just the kept entries
  // remain.
  out = DirectoryOf(kept + newEntry);
  return QEM_S_OK;
}

DWORD P15UpdateDataObject(const CardTransmit& card, ObjectRecord& object, P15Mode mode,
                          const CK_ATTRIBUTE* templ, CK_ULONG count, CK_RV& rv,
                          const std::string& applicationName) {
  // Template and count are given together or not at all.
  if ((templ == nullptr) != (count == 0)) return QEM_E_INVALID_PARAMETER;
  // Validation sends nothing.
  if (count > object.attributes.size()) {
    rv = CKR_TEMPLATE_INCONSISTENT;
    return QEM_E_EXCEPTION;
  }
  for (CK_ULONG i = 0; i < count; ++i) {
    // P15LoadDataObjects adds no CKA_VALUE, so a new value is accepted only once
    // P15ReadDataObjectValue has put the old one into the record.
    if (!object.Find(templ[i].type)) {
      rv = CKR_ATTRIBUTE_TYPE_INVALID;
      return QEM_E_EXCEPTION;
    }
    if (templ[i].type == CKA_CLASS || templ[i].type == CKA_TOKEN) {
      rv = CKR_ATTRIBUTE_READ_ONLY;
      return QEM_E_EXCEPTION;
    }
    if (templ[i].ulValueLen && !templ[i].pValue) {
      rv = CKR_ARGUMENTS_BAD;
      return QEM_E_EXCEPTION;
    }
  }
  const Attribute* privateFlag = object.Find(CKA_PRIVATE);
  if (!privateFlag) return QEM_E_EXCEPTION;
  const std::string oldPath = AttributeText(object, kAttrP15Path);
  const std::string entryRef = AttributeText(object, kAttrP15EntryRef);
  // Change and Delete need the one-byte entry tag to find the entry; a Create has none yet.
  if (mode != P15Mode::Create && entryRef.size() != 1) return QEM_E_EXCEPTION;

  // The template applied to a copy: the record changes only once the card holds it.
  ObjectRecord changed = object;
  // Create and Delete always count as changes. A Change counts only what the template really
  // alters, as found in the loop below.
  bool valueChanged = mode != P15Mode::Change, entryChanged = mode != P15Mode::Change;
  for (CK_ULONG i = 0; i < count; ++i) {
    const std::string value(static_cast<const char*>(templ[i].pValue), templ[i].ulValueLen);
    if (AttributeText(changed, templ[i].type) == value) continue;
    SetAttribute(changed, templ[i].type, value);
    (templ[i].type == CKA_VALUE ? valueChanged : entryChanged) = true;
  }
  const std::string value = AttributeText(changed, CKA_VALUE);
  // Find cannot give null here: CKA_PRIVATE was checked above, and the template replaces values
  // but removes none. The comparison is with a single byte of value 1.
  const bool isPrivate = changed.Find(CKA_PRIVATE)->value == std::string(1, 1);
  const bool writeValue = mode != P15Mode::Delete && valueChanged;
  entryChanged = entryChanged || writeValue;  // a new content file changes the entry's path
  if (writeValue && value.size() > kLargestFile) {
    rv = CKR_ATTRIBUTE_VALUE_INVALID;
    return QEM_E_EXCEPTION;
  }
  // A Change that alters nothing ends here, before a command is sent.
  if (!entryChanged && !writeValue) return QEM_S_OK;

  std::string response;
  DWORD status = P15SelectFile(card, kApplicationDf, response, false);
  if (status == QEM_S_OK) status = P15SelectFile(card, kDataDf, response, true);
  if (status != QEM_S_OK) return status;
  status = P15ChangeLifeCyclePhaseTo(card, kPhaseAdministration);
  if (status != QEM_S_OK) return status;

  // Every step below ends in the operational phase again, whatever it answered.
  const auto steps = [&]() -> DWORD {
    std::string directory;
    bool directoryExists = true;
    std::string fcp;
    // This select only tells whether the directory exists. The answer 6A 82 means no object was
    // stored yet and starts an empty directory; another failure ends the work.
    DWORD s = P15SelectFile(card, kDataDf + kDirectoryFile, fcp, true);
    if (s == QEM_S_OK) {
      s = P15ReadBinary(card, kDataDf, kDirectoryFile, directory);
      if (s != QEM_S_OK) return s;
    } else if (P15CheckStatusWord(kNotFound, fcp, false)) {
      directory = P15NewDirectory();
      directoryExists = false;
    } else {
      return s;
    }
    // The length of the whole file with its zero padding, not of the directory inside it: it is
    // the room WriteDirectory has for rewriting in place.
    const std::size_t directorySize = directory.size();

    // Without a new value the entry keeps its file: path 44 44 5C 07 gives 5C 07.
    std::string fileId = oldPath.size() == 4 ? oldPath.substr(2) : std::string();
    if (writeValue) {
      // A new value goes to a fresh file and never over the old one, so the old content stays
      // whole until the directory has switched. The entry's tag changes with the file id.
      s = P15FindFreeFileId(card, kDataDf, fileId);
      if (s == QEM_S_OK)
        s = P15WriteFile(card, kDataDf, fileId, value, isPrivate);
      if (s != QEM_S_OK) return s;
    }
    std::string newEntry;
    CqemPKCS15Data data;
    data.SetFileId(fileId);
    data.SetApplicationName(applicationName);
    if (mode != P15Mode::Delete) {
      if (fileId.size() != 2) return QEM_E_EXCEPTION;
      s = data.BuildDirectoryEntry(&changed, newEntry);
      if (s != QEM_S_OK) return s;
    }
    std::string newDirectory;
    s = P15ReplaceDirectoryEntry(directory, mode == P15Mode::Create ? std::string() : entryRef,
                                 newEntry, newDirectory);
    if (s != QEM_S_OK) return s;
    // When the last object goes, the directory file is deleted instead of being left empty.
    if (newDirectory == P15NewDirectory())
      s = directoryExists ? P15DeleteFile(card, kDataDf, kDirectoryFile) : QEM_S_OK;
    else if (entryChanged)
      s = WriteDirectory(card, newDirectory, directoryExists, directorySize);
    if (s != QEM_S_OK) return s;
    // The directory no longer names the old content file.
    std::string oldDf, oldFid;
    // A new object has no old path, so ContentFile refuses it and nothing is deleted.
    if ((mode == P15Mode::Delete || writeValue) && ContentFile(oldPath, oldDf, oldFid)) {
      s = P15DeleteFile(card, oldDf, oldFid);
      if (s != QEM_S_OK) return s;
    }
    // The record takes over the new path, length and entry tag, without which the next change or
    // deletion would look for the old entry.
    if (mode != P15Mode::Delete) {
      SetAttribute(changed, CKA_APPLICATION, data.applicationName());
      SetAttribute(changed, kAttrP15Path, data.directoryFileId() + fileId);
      SetAttribute(changed, kAttrP15Index, data.pathIndex());
      SetAttribute(changed, kAttrP15Length, data.lengthBytes());
      SetAttribute(changed, kAttrP15EntryRef, fileId.substr(1));
    }
    object.attributes = std::move(changed.attributes);
    return QEM_S_OK;
  };
  const DWORD done = steps();
  const DWORD restored = P15ChangeLifeCyclePhaseTo(card, kPhaseOperational);
  // The first failure counts: the result of switching back is returned only when the steps
  // themselves went well.
  return done != QEM_S_OK ? done : restored;
}

DWORD P15LoadDataObjects(const CardTransmit& card, CK_SLOT_ID slot, Records& records) {
  // Appends one object for each directory entry and leaves the slot's earlier objects in place.
  // Values are not read here.
  std::string response;
  DWORD status = P15SelectFile(card, kApplicationDf, response, false);
  if (status == QEM_S_OK) status = P15SelectFile(card, kDataDf, response, false);
  if (status != QEM_S_OK) return status;
  // A write that was cut off (a card pulled, a process ended) can leave the card application in
  // the administration phase, where the card-OS may grant what the files' access conditions
  // refuse: it goes back to the operational phase before anything is read. A card that keeps no
  // phase (no answer to the query) is read as it is.
  std::string phase;
  // Asked directly and not through P15ChangeLifeCyclePhaseTo, which would turn an unanswered query
  // into a failure.
  if (Send(card, Bytes({0x00, 0xCA, 0x01, 0x83, 0x01}), phase) == QEM_S_OK && !phase.empty() &&
      At(phase, 0) == kPhaseAdministration) {
    status = Send(card, Bytes({0x80, 0x10, 0x00, 0x00}), phase);
    if (status != QEM_S_OK) return status;
  }
  status = P15SelectFile(card, kDataDf + kDirectoryFile, response, false);
  // A card without a directory file simply has no data objects, which is a success.
  if (status != QEM_S_OK) return P15CheckStatusWord(kNotFound, response, false) ? QEM_S_OK : status;
  std::string directory, entries;
  status = P15ReadBinary(card, kDataDf, kDirectoryFile, directory);
  if (status != QEM_S_OK) return status;
  if (!DirectoryEntries(directory, entries)) return QEM_E_EXCEPTION;

  bool ok = true;
  // Stands for the whole entry list as one parent without a header, so Children can walk it from
  // offset 0.
  Element all{0, 0, 0, entries.size()};
  for (const Element& entry : Children(entries, all, ok)) {
    bool childOk = false;
    std::string label, flags, objectId, application, path, index, length;
    const std::vector<Element> inner = Children(entries, entry, childOk);
    if (childOk && !inner.empty() && inner[0].tag == 0x30) {
      const std::vector<Element> parts = Children(entries, inner[0], childOk);
      for (std::size_t p = 0; childOk && p < parts.size(); ++p) {
        bool partOk = false;
        const std::vector<Element> fields = Children(entries, parts[p], partOk);
        if (!partOk) continue;
        for (const Element& f : fields) {
          const std::string v = Value(entries, f);
          // The two 30 parts are told apart by position: the first holds label, flags and object
          // id, a later one the application name, in the order BuildDirectoryEntry writes them.
          if (parts[p].tag == 0x30 && p == 0) {
            if (f.tag == 0x0C) label = v;
            // The first byte counts the unused bits, the second holds the flags: 06 C0 gives C0.
            if (f.tag == 0x03 && v.size() >= 2) flags = v.substr(1, 1);
            if (f.tag == 0x04) objectId = v;
          } else if (parts[p].tag == 0x30) {
            if (f.tag == 0x0C) application = v;
          } else if (parts[p].tag == 0xA1 && f.tag == 0x30) {
            bool pathOk = false;
            for (const Element& g : Children(entries, f, pathOk)) {
              if (g.tag == 0x04) path = Value(entries, g);
              if (g.tag == 0x02) index = Value(entries, g);
              if (g.tag == 0x80) length = Value(entries, g);
            }
          }
        }
      }
    }
    // An entry whose inside cannot be read still becomes an object, with the defaults below and
    // its tag, so it can be named for deletion.
    auto object = std::make_unique<ObjectRecord>();
    // Without flags the object counts as public and modifiable.
    const unsigned bits = flags.empty() ? 0x40 : At(flags, 0);
    object->AddBool(CKA_TOKEN, true);
    object->AddBool(CKA_PRIVATE, bits & 0x80);
    object->AddBool(CKA_MODIFIABLE, bits & 0x40);
    if (!label.empty()) object->Add(CKA_LABEL, label);
    object->AddUlong(CKA_CLASS, CKO_DATA);
    if (!application.empty()) object->Add(CKA_APPLICATION, application);
    if (!objectId.empty()) object->Add(CKA_OBJECT_ID, objectId);
    if (!path.empty()) object->Add(kAttrP15Path, path);
    if (!index.empty()) object->Add(kAttrP15Index, index);
    // Added even when empty: BuildDirectoryEntry falls back on it while the value has not been
    // read.
    object->Add(kAttrP15Length, length);
    object->Add(kAttrP15EntryRef, std::string(1, static_cast<char>(entry.tag)));
    object->handle = records.NextObjectHandle();
    object->slotId = slot;
    records.objects.push_back(std::move(object));
  }
  // For a list that breaks off, the objects before the break stay in the records although the
  // result is a failure.
  return ok ? QEM_S_OK : QEM_E_INVALID_PARAMETER;
}

DWORD P15ReadDataObjectValue(const CardTransmit& card, ObjectRecord& object, CK_RV& rv) {
  std::string dfPath, fid, bytes;
  // bytes receives the content on success and the card's answer on failure, which is what the
  // status check below looks at.
  if (!ContentFile(AttributeText(object, kAttrP15Path), dfPath, fid)) return QEM_E_EXCEPTION;
  const DWORD status = P15ReadBinary(card, dfPath, fid, bytes);
  if (status == QEM_S_OK) {
    SetAttribute(object, CKA_VALUE, bytes);
    return QEM_S_OK;
  }
  // The answer 69 82 means the card refuses the read in its present security state. It gets its
  // own result and sets rv; other failures leave rv alone.
  if (P15CheckStatusWord(kSecurityNotSatisfied, bytes, false)) {
    rv = CKR_INFORMATION_SENSITIVE;
    return kP15NotReadable;
  }
  return QEM_E_EXCEPTION;
}

}  // namespace p11
