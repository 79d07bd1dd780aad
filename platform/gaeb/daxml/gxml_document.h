// GXML_GAEB: a GAEB DA XML document (the bidding side's working document): its element tree
// under the root GAEB, its message list, reading and writing with options set by keyword,
// the library's check, lookup by ID and the ordinal numbers of the bill.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/messages.h"
#include "platform/os/export.h"

namespace platform::gaeb {

namespace internal {
class FileBytes;
}

class GaebProgress;
class GaebVisitor;

class QEM_PLATFORM_API GXML_GAEB final {
 public:
  GXML_GAEB();
  GXML_GAEB(const GXML_GAEB&) = delete;
  GXML_GAEB& operator=(const GXML_GAEB&) = delete;
  ~GXML_GAEB();

  // Option words, separated by blanks, commas or semicolons, any letter case:
  //   anyObject        element names need not be XML names ("0", "1"): written as _xHHHH_
  //                    escapes and read back to the same names
  //   enableGaebXml31  written as DA XML 3.1 (namespace .../200407, Version 3.1, VersDate
  //                    2009-12); disableGaebXml31 writes the version the document holds
  // An unknown word is ignored with a hint in the message list; false then.
  bool SetOptions(std::string_view words);
  void ResetOptions();
  bool AnyObject() const { return m_anyObject; }

  // Empty document: a root element (GAEB unless renamed) without children, no messages.
  void Clear();
  // Renames the root (documents of other kinds, such as a settings file).
  void SetRootName(std::string_view name);

  // Reads the file (a native path) into the document, which is
  // cleared first; options as for SetOptions. Encoding by the XML declaration or BOM
  // (UTF-8, UTF-16, ISO-8859-1, Windows-1252). A DOCTYPE, broken XML, an unknown encoding
  // or a file over the size limit gives false with an error message at its line and
  // column; the document is then empty. Never reads anything but the file.
  bool Read(const std::string& path, std::string_view options = {}, GaebProgress* progress = nullptr);
  bool Read(std::u16string_view path, std::string_view options = {}, GaebProgress* progress = nullptr);
  // The same from bytes in memory; name is used in messages.
  bool ReadBytes(std::string_view bytes, std::string_view name = {}, GaebProgress* progress = nullptr);

  // Writes the document as UTF-8 through a temporary file beside the target, flushed and
  // renamed over it; on failure the old file stays and false comes with an error message
  // carrying errno (GaebMessageList::LastOsError; errno itself is left set too). An empty
  // path writes nothing (false).
  bool Write(const std::string& path, GaebProgress* progress = nullptr);
  bool Write(std::u16string_view path, GaebProgress* progress = nullptr);
  // The serialised text; false when an element name cannot be written (see anyObject).
  bool Serialize(std::string& out) const;

  // The library's check (level 1 or the word "full" run the same full check): structure,
  // version, exchange phase, unique IDs, numbers, breakdown, elements outside the schema.
  // Findings go to the message list; true when it found no error.
  bool Check(int level = 1);
  bool Check(std::string_view) { return Check(1); }

  // A deep copy of other's tree and options (messages not copied).
  void CopyFrom(const GXML_GAEB& other);

  GaebElement& Root() { return *m_root; }
  const GaebElement& Root() const { return *m_root; }
  // The element along a path of child names ("Award/BoQ/BoQInfo"), first child of each
  // name; null when one is missing. Ensure creates what is missing, at its schema place.
  GaebElement* Find(std::string_view path) const;
  GaebElement* Ensure(std::string_view path);
  // The element whose ID attribute is id; null when none.
  GaebElement* FindById(std::string_view id) const;
  // Walks the whole tree from the root.
  bool Walk(GaebVisitor& visitor);

  // Writes the exchange phase ("83", "84", ...) into Award/DP and into every place of the root
  // that names it: in DA XML 3.2 and later the namespace (".../DA84/3.3") and the schema
  // location name the phase, so a receiver that sorts or validates by them sees the phase
  // written. A namespace without a phase (3.0, 3.1) stays as it is.
  void SetExchangePhase(std::string_view phase);

  // The text of the element "internaldata" under the root (made when missing), written with
  // the document.
  void SetInternalData(std::string_view text);

  // The ordinal number of a BoQCtgy or Item (also MarkupItem): the RNoPart of it and of every
  // BoQCtgy above, each padded to its BoQBkdn Length (right-aligned with blanks where the
  // level's Alignment is right or absent, left-aligned for "left"), the Item's RNoIndex
  // appended; "" for other elements.
  std::string OrdinalNumber(const GaebElement& element) const;

  GaebMessageList& Messages() { return m_messages; }
  const GaebMessageList& Messages() const { return m_messages; }

 private:
  // ReadBytes; with source, the mapped file behind bytes, whose read pages go back early.
  bool ParseBytes(std::string_view bytes, std::string_view name, GaebProgress* progress, internal::FileBytes* source);
  bool Fail(std::string text, int osError = 0);

  std::unique_ptr<GaebElement> m_root;
  GaebMessageList m_messages;
  bool m_anyObject = false;
  bool m_writeXml31 = false;
};

}  // namespace platform::gaeb
