/*
 * Turns a catalogue file into a tree of XML nodes and back. load reads the bytes and hands them to
 * loadBytes, which parses them, refuses unusable trees and sets m_latin1, the flag by which
 * toDisplay and fromDisplay convert texts. updateOverview and appendTextElement change the tree in
 * place. save and isModified both start from text, the serialised tree, so what is compared with
 * the file on disk is exactly what save would write.
 */
#include "tender/qacatalog/qa_document.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <fstream>
#include <iterator>
#include <vector>

#include "tender/qacatalog/catalogue_names.h"

namespace qacatalog {

namespace xml = tenmark::xml;

namespace {

// Binary mode keeps line endings as stored, which the byte-for-byte comparison in isModified
// depends on. An empty file counts as read and leaves out empty.
bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The value of the declaration's encoding pseudo-attribute; "" without one.
std::string declaredEncoding(const std::string& text) {
  // For version="1.0" encoding = 'latin1' the scan starts behind the word "encoding", passes the
  // blanks around the equals sign, remembers the single quote and returns latin1. A missing equals
  // sign, opening quote or matching closing quote gives "".
  const std::size_t at = text.find("encoding");
  if (at == std::string::npos) return {};
  std::size_t p = at + 8;
  auto blanks = [&] {
    while (p < text.size() && static_cast<unsigned char>(text[p]) <= ' ') ++p;
  };
  blanks();
  if (p >= text.size() || text[p] != '=') return {};
  ++p;
  blanks();
  if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return {};
  const char quote = text[p++];
  const std::size_t end = text.find(quote, p);
  return end == std::string::npos ? std::string() : text.substr(p, end - p);
}

// ISO 8859-1 and the names that stand for it; anything else is read as UTF-8.
bool declaresLatin1(const xml::Node* declaration) {
  const xml::Data* data = declaration ? declaration->asData() : nullptr;
  if (!data) return false;
  // Lower-casing first makes the comparison ignore case, so "ISO-8859-1" matches too. No
  // declaration, or one without an encoding, means UTF-8.
  const QString name = QString::fromStdString(declaredEncoding(data->value())).toLower();
  return name == QLatin1String("iso-8859-1") || name == QLatin1String("iso8859-1") ||
         name == QLatin1String("latin1") || name == QLatin1String("latin-1") ||
         name == QLatin1String("iso_8859-1") || name == QLatin1String("iso-8859-15") ||
         name == QLatin1String("windows-1252") || name == QLatin1String("cp1252");
}

// One counter of FileOverview: its first value child replaced by a new one at the end.
void setCounter(const NodePtr& overview, const char* name, int value) {
  const long index = nodeChildIndex(overview, name);
  // A counter that FileOverview lacks is skipped, not created; updateOverview goes on with the
  // others and still returns true.
  if (index < 0 || static_cast<std::size_t>(index) >= nodeChildCount(overview)) return;
  const NodePtr counter = nodeChild(overview, static_cast<std::size_t>(index));
  xml::Element* element = counter->asElement();
  const std::size_t old = element->findChild(names::kValue);
  element->removeChild(old);
  QADocument::appendTextElement(counter, names::kValue, std::to_string(value));
}

// An element without a name ("<>", or a markup declaration read as a tag) would be written as
// "</>", which no reader takes back: such a file is no catalogue.
bool hasNamelessElement(const xml::Element& root) {
  std::vector<const xml::Element*> open{&root};
  // The open elements wait in a vector instead of on the call stack, so a deeply nested file
  // cannot exhaust it. The pointers do not own anything; the tree must stay unchanged during the
  // walk.
  while (!open.empty()) {
    const xml::Element* element = open.back();
    open.pop_back();
    if (element->name().empty()) return true;
    for (const auto& child : element->children())
      if (const xml::Element* e = child->asElement()) open.push_back(e);
  }
  return false;
}

}  // namespace

QADocument::LoadResult QADocument::load(const std::string& path) {
  std::string bytes;
  // Cleared first so that an older error is not reported as the reason; if the failed read sets no
  // code, EIO stands in.
  errno = 0;
  if (!readWhole(path, bytes)) {
    const int code = errno;
    return {LoadResult::kUnreadable, std::strerror(code ? code : EIO)};
  }
  return loadBytes(bytes);
}

QADocument::LoadResult QADocument::loadBytes(const std::string& bytes) {
  std::string error;
  LoadResult result;
  if (!xml::parse(bytes, m_document, error)) result = {LoadResult::kNotXml, error};
  // A document type would become the root here (the reader knows no DTD); such a catalogue
  // is refused rather than half-read.
  if (m_document.root && hasNamelessElement(*m_document.root)) {
    // The declaration goes with the root, so declaresLatin1 below finds none and m_latin1 becomes
    // false. The new result also replaces an error the parser may have reported.
    m_document.root.reset();
    m_document.declaration.reset();
    result = {LoadResult::kNotXml, "<!DOCTYPE"};
  }
  if (result.kind == LoadResult::kLoaded && !m_document.root) result = {LoadResult::kNotXml, "no element found"};
  m_latin1 = declaresLatin1(m_document.declaration.get());
  return result;
}

std::string QADocument::text() const {
  std::string out;
  m_document.toString(out);
  return out;
}

bool QADocument::save(const std::string& path) const {
  const std::string bytes = text();
  if (bytes.empty()) return false;
  const QString name = QFile::decodeName(path.c_str());
  const QFileInfo info(name);
  // A catalogue marked read-only stays as it is, although its folder would let a new file take
  // its place (and also for a user whom the system lets write anything).
  if (info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner))) return false;
  // QSaveFile collects the bytes in a temporary file and only commit puts it in the target's
  // place, so each early return from here on leaves the old catalogue as it was.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool QADocument::isEmpty() const { return text().empty(); }

bool QADocument::isModified() const {
  // Without an application object or a file argument there is nothing to compare with, and the
  // document counts as modified; so does one whose file cannot be read.
  const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
  if (arguments.size() < 2) return true;
  return isModified(QFile::encodeName(arguments.at(1)).toStdString());
}

bool QADocument::isModified(const std::string& path) const {
  std::string bytes;
  if (!readWhole(path, bytes)) return true;
  return bytes != text();
}

bool QADocument::updateOverview(const FolderStatistics& s) {
  const NodePtr top = root();
  const long index = nodeChildIndex(top, names::kFileOverview);
  if (index < 0 || static_cast<std::size_t>(index) >= nodeChildCount(top)) return false;
  const NodePtr overview = nodeChild(top, static_cast<std::size_t>(index));
  setCounter(overview, names::kKOUnanswered, s.koUnanswered);
  setCounter(overview, names::kKONotFulfilled, s.koNotMet);
  setCounter(overview, names::kKOFulfilled, s.koMet);
  // The total is derived from koAnswered, which must equal met plus not met: with 2 met, 1 not met
  // and 4 unanswered it is 3 + 4 = 7.
  setCounter(overview, names::kKOCriteria, s.koAnswered + s.koUnanswered);
  setCounter(overview, names::kQUnanswered, s.unanswered);
  setCounter(overview, names::kQAnswered, s.answered);
  setCounter(overview, names::kTotalOfQuestions, s.answered + s.unanswered);
  return true;
}

QString QADocument::toDisplay(const std::string& bytes) const {
  return m_latin1 ? QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()))
                  : QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string QADocument::fromDisplay(const QString& text) const {
  return m_latin1 ? text.toLatin1().toStdString() : text.toUtf8().toStdString();
}

int QADocument::numberOf(const NodePtr& element) {
  if (!nodeHasChild(element, names::kNumber)) return -1;
  return decimalNumber(nodeText(nodeFirstChild(element, names::kNumber)));
}

ItemKind QADocument::questionTypeOf(const NodePtr& element) {
  const xml::Element* e = element ? element->asElement() : nullptr;
  if (!e) return kUnknown;
  const std::string type = xml::nodeAttribute(e->attributes(), names::kType);
  if (type == "singleselect") return kSingleSelect;
  if (type == "boolean") return kBoolean;
  if (type == "multiselect") return kMultiSelect;
  if (type == "text") return kText;
  // buildTree leaves a question of this kind out of the tree, though its element stays in the
  // document and is saved with it.
  return kUnknown;
}

void QADocument::appendTextElement(const NodePtr& parent, const std::string& name, const std::string& value) {
  xml::Element* target = parent ? parent->asElement() : nullptr;
  if (!target) return;
  const pelmo::RefPtr<xml::Element> element = xml::Element::create(name);
  target->insertChild(target->children().size(), element.get());
  // The value goes in as a CDATA section, so characters such as & and < need no escaping. An empty
  // value still creates the element.
  element->insertChild(0, xml::Data::createDataSection(value).get());
}

}  // namespace qacatalog
