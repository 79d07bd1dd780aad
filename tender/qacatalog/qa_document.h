// The loaded question catalogue: the parsed file, kept as read, changed in place by the tree and
// the answer panels and written back whole. Nothing reaches the disk until save.
#pragma once

#include <string>

#include <QString>

#include "tender/qacatalog/element_access.h"
#include "tender/qacatalog/folder_statistics.h"
#include "tender/signer/xml/xml.h"

namespace qacatalog {

// The kind every tree item carries; Unknown questions get no item.
enum ItemKind : int {
  kFolder = 1,
  kRoot = 2,
  kSingleSelect = 3,
  kBoolean = 4,
  kMultiSelect = 5,
  kText = 6,
  kUnknown = 7,
};

class QADocument {
 public:
  QADocument() = default;
  QADocument(const QADocument&) = delete;
  QADocument& operator=(const QADocument&) = delete;

  // Why a catalogue gave an empty document: its file could not be read (detail: the system's
  // reason), or it is no well-formed XML or carries a document type (detail: what the reader
  // found). kLoaded with an empty detail otherwise.
  struct LoadResult {
    enum Kind { kLoaded, kUnreadable, kNotXml } kind = kLoaded;
    std::string detail;
  };
  // Reads and parses the file. A file that cannot be read, is no XML or carries a document type
  // gives an empty document, and the result says which; the caller tells the user.
  LoadResult load(const std::string& path);
  // The same for the file's bytes.
  LoadResult loadBytes(const std::string& bytes);
  // Writes the document through a temporary file beside the target, flushed and renamed over
  // it; false (the file unchanged) when any step fails or the document is empty.
  bool save(const std::string& path) const;
  bool isEmpty() const;
  // False only when the file named by the program's first argument holds exactly this text.
  bool isModified() const;
  bool isModified(const std::string& path) const;
  // Writes the seven counters into FileOverview; false when the root has none.
  bool updateOverview(const FolderStatistics& statistics);
  NodePtr root() const { return NodePtr(m_document.root.get()); }
  std::string text() const;

  // The declared encoding decides how texts reach the screen and come back: ISO 8859-1 when
  // the declaration names it, else UTF-8.
  bool isLatin1() const { return m_latin1; }
  QString toDisplay(const std::string& bytes) const;
  std::string fromDisplay(const QString& text) const;

  // The element's nr number; -1 without an nr child.
  static int numberOf(const NodePtr& element);
  // The kind from the type attribute, compared exactly; kUnknown for anything else.
  static ItemKind questionTypeOf(const NodePtr& element);
  // Appends <name><![CDATA[value]]></name> as the parent's last child; nothing for a null
  // pointer or no element.
  static void appendTextElement(const NodePtr& parent, const std::string& name, const std::string& value);

 private:
  tenmark::xml::Document m_document;
  bool m_latin1 = false;
};

}  // namespace qacatalog
