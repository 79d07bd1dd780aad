/*
 * Turns the key table's XML into the model and back. read parses the text, checks for a document
 * type and for bad entry names, and only then clears the shared form, cover sheet and tender data
 * and hands each section to its reader. write works on the current text instead of the parsed
 * model: it drops the old trees and stamps and appends new ones built from the given roots.
 * withoutStamps takes out the same stamps, so that two written texts can be compared. Reader and
 * writer both rely on a file's own values standing before its nested files.
 */
#include "tender/signer/model/package/content_xml.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QDomElement>
#include <QRegularExpression>

#include <log4cxx/logger.h>

#include <cstdlib>

#include "tender/signer/model/package/form_rules.h"
#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/util/internal_log.h"

namespace tenmark {
namespace {

// The value of an element: its first child when that is a text node, else null (unchanged).
QString firstText(const QDomElement& e) {
  // Stops at the first node: "a<!-- x -->b" gives "a", where QDomElement::text() would give "ab".
  const QDomNode first = e.firstChild();
  return first.isText() ? first.toText().data() : QString();
}
// Tells an element without text from one with text, so that callers can leave a value as it is
// instead of overwriting it with an empty one.
bool hasFirstText(const QDomElement& e) { return e.firstChild().isText(); }
// Takes the leading digits and ignores the rest: "12abc" gives 12, and text without a leading
// number gives 0.
int32_t integerOf(const QString& text) { return static_cast<int32_t>(std::atol(text.toUtf8().constData())); }
// Exact and case-sensitive: "True" and "1" both count as false.
bool flagOf(const QString& text) { return text == QLatin1String("true"); }

// A name that is one path component inside the package.
bool safeEntryName(const QString& name) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  // ".." is refused anywhere, so "a..b" fails too, and "C:x" fails by its drive letter. An empty
  // name passes here; readFileElement rejects that entry later.
  return !name.contains('/') && !name.contains('\\') && !name.contains(QLatin1String("..")) &&
         !drive.match(name).hasMatch();
}

// Covers files at any depth, because elementsByTagName descends the whole section. Other elements
// may have a "name" child as well, so only names directly under a "file" are tested.
bool entryNamesSafe(const QDomElement& root) {
  const QDomNodeList names = root.elementsByTagName(QStringLiteral("name"));
  const int count = names.count();
  for (int i = 0; i < count; ++i) {
    const QDomElement name = names.at(i).toElement();
    if (name.parentNode().nodeName() == QLatin1String("file") && !safeEntryName(firstText(name))) return false;
  }
  return true;
}

// Declared ahead because readFileChildren calls it before its definition.
bool readFileElement(const QDomElement& file, ContentNode& node, bool insidePlaceholder);

// Used for the top level of a tree, whose section element is not itself a file. Deeper levels are
// read by readFileElement calling itself.
void readFileChildren(const QDomElement& parent, ContentNode& node, bool insidePlaceholder) {
  for (QDomElement child = parent.firstChildElement(QStringLiteral("file")); !child.isNull();
       child = child.nextSiblingElement(QStringLiteral("file"))) {
    pelmo::RefPtr<ContentNode> childNode(PELMO_NEW ContentNode);
    if (readFileElement(child, *childNode, insidePlaceholder)) node.children.push_back(childNode);
  }
}

// Fills node from one "file" element and its nested files. When a single-valued tag is repeated
// the last one with text wins, while allowed_extension collects its values. The result is false
// for an entry without a name, and the caller then drops the node together with everything nested
// in it.
bool readFileElement(const QDomElement& file, ContentNode& node, bool insidePlaceholder) {
  ContentEntry& e = node.entry;
  e = ContentEntry();
  e.insidePlaceholder = insidePlaceholder;
  // The state handed down to nested files: true once this entry or one above it is a placeholder.
  bool p = insidePlaceholder;
  for (QDomElement c = file.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    const QString tag = c.tagName();
    // An element without text matches the empty branch below and leaves the entry's default in
    // place. "file" is tested before that, since its first child is normally an element and not
    // text.
    const bool has = hasFirstText(c);
    const QString text = firstText(c);
    if (tag == QLatin1String("file")) {
      pelmo::RefPtr<ContentNode> child(PELMO_NEW ContentNode);
      if (readFileElement(c, *child, p)) node.children.push_back(child);
    } else if (!has) {
    } else if (tag == QLatin1String("name")) e.name = text;
    else if (tag == QLatin1String("printed_string")) e.printed_string = text;
    else if (tag == QLatin1String("dattyp")) e.dattyp = integerOf(text);
    else if (tag == QLatin1String("id")) e.id = integerOf(text);
    else if (tag == QLatin1String("folder")) e.folder = flagOf(text);
    else if (tag == QLatin1String("allowed_extension")) e.allowed_extension.insert(text);
    else if (tag == QLatin1String("is_open")) e.is_open = flagOf(text);
    else if (tag == QLatin1String("placeholder")) e.placeholder = flagOf(text);
    else if (tag == QLatin1String("hidden")) e.hidden = flagOf(text);
    else if (tag == QLatin1String("name_83")) e.name_83 = text;
    else if (tag == QLatin1String("name_infoxml")) e.name_infoxml = text;
    else if (tag == QLatin1String("visited")) e.visited = flagOf(text);
    else if (tag == QLatin1String("status")) e.status = text;
    else if (tag == QLatin1String("number")) e.number = text;
    else if (tag == QLatin1String("description")) e.description = text;
    // Takes effect only for nested files that follow the placeholder element, so element order
    // matters. writeEntry keeps to this by writing the flag before the children.
    if (e.placeholder) p = true;
  }
  // Runs after the loop because it needs the final children. An entry with "folder" set to "false"
  // still becomes a folder if one nested file was kept.
  if (e.placeholder || !node.children.empty()) e.folder = true;
  return !e.name.isEmpty();
}

void readModules(const QDomElement& modules) {
  const QDomNodeList list = modules.elementsByTagName(QStringLiteral("module"));
  for (int i = 0; i < list.count(); ++i) {
    const QDomElement m = list.at(i).toElement();
    // A module needs all three attributes; otherwise it is skipped and the remaining ones are
    // still read.
    if (!m.hasAttribute("name") || !m.hasAttribute("required") || !m.hasAttribute("disabled")) continue;
    ContentXml::Key key;
    key.name = m.attribute("name");
    // Unlike flagOf, letter case does not matter here: "TRUE" counts as true, but "1" does not.
    key.required = m.attribute("required").toLower() == QLatin1String("true");
    key.disabled = m.attribute("disabled").toLower() == QLatin1String("true");
    // Keyed by name, so a later module with the same name replaces the earlier one.
    TenMarkFile::instance().modules[key.name] = key;
  }
}

void readFormText(const QDomElement& formText) {
  FormDefinition& form = formDefinition();
  for (QDomElement c = formText.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    // Fields are filed by "gaeb" first and "name" second. A field that repeats both replaces the
    // earlier entry.
    if (c.tagName() == QLatin1String("field"))
      form.fields[c.attribute("gaeb")][c.attribute("name")] = c.attribute("gaeb_name", "BruttoSum");
    else if (c.tagName() == QLatin1String("destination") && hasFirstText(c))
      form.destination = firstText(c);
    else if (c.tagName() == QLatin1String("format"))
      form.format = c;
  }
}

void readTenderDescription(const QDomElement& description) {
  TenderInfo& info = tenderInfo();
  // Pairs each tag with the member it fills; a new value needs only a new row. The pointers lead
  // into the shared TenderInfo, so assigning through them changes it directly.
  const std::pair<const char*, QString*> targets[] = {
      {"massnahme_bez1", &info.massnahme_bez1}, {"massnahme_bez2", &info.massnahme_bez2},
      {"massnahme_nr", &info.massnahme_nr},     {"lv_bezeichnung", &info.lv_bezeichnung},
      {"lv_ort", &info.lv_ort},                 {"lv_nr", &info.lv_nr},
      {"lv_vergabeverfahren", &info.lv_vergabeverfahren}};
  // An element without text leaves its member alone. As read sends two different sections here, a
  // value in the later section replaces the one from the earlier.
  for (QDomElement c = description.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
    for (const auto& [tag, target] : targets)
      if (c.tagName() == QLatin1String(tag) && hasFirstText(c)) *target = firstText(c);
}

// A document type declaration would let the file define entities; the key table has none.
bool declaresDocumentType(const QString& text) { return text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive); }

}  // namespace

bool ContentXml::read(const QString& text) {
  // Tested on the raw text because the parser would already process entity definitions while
  // parsing. The search is plain, so the same characters inside a comment or a CDATA section are
  // refused too.
  if (declaresDocumentType(text)) return false;
  QDomDocument document;
  // Namespace processing is off, which keeps prefixes in the names. FormRules looks up the
  // attribute literally as "xsi:type" and depends on this.
  if (!document.setContent(text, false)) return false;
  if (!document.doctype().name().isEmpty()) return false;
  const QDomElement root = document.documentElement();
  // A separate pass ahead of any change: a bad name in the last section must still leave the model
  // and the shared data untouched. Merging it into the loop below would break that promise.
  for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    if ((c.tagName() == QLatin1String("structure") || c.tagName() == QLatin1String("signature")) &&
        !entryNamesSafe(c))
      return false;
  }
  // From here on nothing returns false. The shared data is emptied first so that no value of a
  // previously read table survives in a section the new one lacks. The fields of this object are
  // not reset: flags, for example, keeps its value when no section sets it.
  mantelbogenData().clear();
  formDefinition().clear();
  tenderInfo() = TenderInfo();
  std::unique_ptr<RuleList>& rules = TenMarkFile::instance().ruleList;
  rules.reset();
  // Sections are applied in document order, and a repeated "structure" or "signature" replaces the
  // tree read before it.
  for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    const QString tag = c.tagName();
    if (tag == QLatin1String("modules")) {
      readModules(c);
    } else if (tag == QLatin1String("structure") || tag == QLatin1String("signature")) {
      // The root stands for the section itself, so its entry stays empty and only its children
      // come from the XML.
      pelmo::RefPtr<ContentNode> tree(PELMO_NEW ContentNode);
      readFileChildren(c, *tree, false);
      (tag == QLatin1String("structure") ? structure : signature) = tree;
    } else if (tag == QLatin1String("common")) {
      readCommon(c);
    } else if (tag == QLatin1String("verfahren")) {
      readVerfahren(c);
    } else if (tag == QLatin1String("formulartext")) {
      readFormText(c);
    } else if (tag == QLatin1String("ausschreibung") || tag == QLatin1String("beschreibung")) {
      readTenderDescription(c);
    } else if (tag == QLatin1String("rules")) {
      // Only the first rule set that builds counts; one without rules is passed over.
      if (!rules && !c.elementsByTagName(QStringLiteral("rule")).isEmpty()) rules = FormRules::instance().read(c);
    }
  }
  // Parsed text counts as read even if no rule set could be built; ruleList is null in that case.
  return true;
}

void ContentXml::readCommon(const QDomElement& common) {
  // Reads the full text of the first element with this tag. The fallback applies only when the
  // element is absent: an empty "no_vat" gives an empty string, not "false".
  const auto whole = [&](const char* tag, const QString& fallback) {
    const QDomElement e = common.firstChildElement(tag);
    return e.isNull() ? fallback : e.text();
  };
  no_vat = whole("no_vat", "false");
  // The number sits in the "value" attribute, not in the text. Both a missing element and a
  // missing attribute give "3".
  const QDomElement precision = common.firstChildElement("num_precision");
  num_precision = precision.isNull() ? QString("3") : precision.attribute("value", "3");
  contract_type = whole("contract_type", QString());
  print_qrcode = whole("print_qrcode", "00000010");
  allow_incomplete_gaeb = whole("allow_incomplete_gaeb", "false");

  // Tags stored as UTF-8 bytes; the table after it holds those stored as strings. A tag that is
  // absent or has no text leaves its member unchanged.
  const std::pair<const char*, QByteArray*> bytes[] = {
      {"tenmark_version_edited", &tenmark_version_edited}, {"tenmark_version_min", &tenmark_version_min},
      {"change_nr", &change_nr}, {"language", &language}, {"no_total_discount", &no_total_discount},
      {"null_is_empty", &null_is_empty}, {"show_csv_export", &show_csv_export}, {"version_nr", &version_nr}};
  const std::pair<const char*, QString*> texts[] = {
      {"dont_check_vat", &dont_check_vat}, {"format_pdf_currencies", &format_pdf_currencies},
      {"http_host", &http_host}, {"import_id", &import_id}, {"lerf_webservice_url", &lerf_webservice_url},
      {"lv_id", &lv_id}, {"upload_endpoint", &upload_endpoint}};
  // Gathered over the whole section: one "true" is enough, and a later "false" does not take it
  // back.
  bool noEncrypt = false, noSign = false;
  for (QDomElement c = common.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    if (!hasFirstText(c)) continue;
    const QString tag = c.tagName(), text = firstText(c);
    for (const auto& [name, target] : bytes)
      if (tag == QLatin1String(name)) *target = text.toUtf8();
    for (const auto& [name, target] : texts)
      if (tag == QLatin1String(name)) *target = text;
    if (tag == QLatin1String("no_encrypt")) noEncrypt = noEncrypt || flagOf(text);
    if (tag == QLatin1String("no_sign")) noSign = noSign || flagOf(text);
  }
  // Clears bits in whatever flags holds at this point. With 3 read earlier from "verfahren",
  // no_sign leaves 1, no_encrypt leaves 2 and both leave 0. A "verfahren" section that comes later
  // sets flags anew.
  if (noSign) flags &= ~2;
  if (noEncrypt) flags &= ~1;
}

void ContentXml::readVerfahren(const QDomElement& verfahren) {
  for (QDomElement c = verfahren.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
    if (c.tagName() == QLatin1String("flag")) {
      // A "flag" element without text therefore means 0, while a missing one leaves flags as it
      // was.
      flags = 0;
      if (hasFirstText(c)) flags = integerOf(firstText(c));
    } else if (c.tagName() == QLatin1String("mantelbogen")) {
      MantelbogenData& sheet = mantelbogenData();
      // Cleared for each "mantelbogen", so the fields of two such elements never mix and the last
      // one counts.
      sheet.clear();
      for (QDomElement m = c.firstChildElement(); !m.isNull(); m = m.nextSiblingElement()) {
        if (m.tagName() == QLatin1String("file") && hasFirstText(m)) {
          sheet.file = firstText(m);
        } else if (m.tagName() == QLatin1String("field")) {
          const QDomElement name = m.firstChildElement("name"), value = m.firstChildElement("value");
          // A field is added even if its name or value is missing; the absent part is passed as a
          // null string.
          sheet.addField(name.isNull() ? QString() : firstText(name), value.isNull() ? QString() : firstText(value));
        }
      }
    }
  }
}

namespace {

void appendText(QDomDocument& document, QDomElement& parent, const char* tag, const QString& text) {
  QDomElement e = document.createElement(tag);
  e.appendChild(document.createTextNode(text));
  parent.appendChild(e);
}

// The counterpart of readFileElement. Name and dattyp are written in every case, the other values
// only when set. insidePlaceholder is left out because the reader derives it from the entries
// above.
void writeEntry(QDomDocument& document, QDomElement& parent, const ContentNode& node) {
  const ContentEntry& e = node.entry;
  QDomElement file = document.createElement("file");
  const QString yes = QStringLiteral("true");
  appendText(document, file, "name", e.name);
  if (!e.printed_string.isEmpty()) appendText(document, file, "printed_string", e.printed_string);
  // Written as unsigned, so -1 appears as 4294967295.
  appendText(document, file, "dattyp", QString::number(static_cast<uint32_t>(e.dattyp)));
  if (e.id != 0) appendText(document, file, "id", QString::number(static_cast<uint32_t>(e.id)));
  if (e.folder) appendText(document, file, "folder", yes);
  for (const QString& extension : e.allowed_extension) appendText(document, file, "allowed_extension", extension);
  if (e.is_open) appendText(document, file, "is_open", yes);
  if (e.placeholder) appendText(document, file, "placeholder", yes);
  if (e.hidden) appendText(document, file, "hidden", yes);
  if (!e.name_83.isEmpty()) appendText(document, file, "name_83", e.name_83);
  if (!e.name_infoxml.isEmpty()) appendText(document, file, "name_infoxml", e.name_infoxml);
  if (e.visited) appendText(document, file, "visited", yes);
  if (!e.status.isEmpty()) appendText(document, file, "status", e.status);
  if (!e.number.isEmpty()) appendText(document, file, "number", e.number);
  if (!e.description.isEmpty()) appendText(document, file, "description", e.description);
  // QDom elements are handles to shared nodes, so children added to file after this call still end
  // up in the document.
  parent.appendChild(file);
  // Nested files come last, after the placeholder flag that the reader must have seen before it
  // reaches them.
  for (const auto& child : node.children) writeEntry(document, file, *child);
}

// Removes direct children only. The search starts again from the parent each time, because a
// removed node no longer leads to its former siblings.
void removeChildElements(QDomElement& parent, const QString& tag) {
  for (QDomElement c = parent.firstChildElement(tag); !c.isNull(); c = parent.firstChildElement(tag))
    parent.removeChild(c);
}

// The in-memory log's lines, as the support desk reads them in the saved package.
QString internalLogText() {
  // The appender may not be attached to this logger, or may be of another type; the log is then
  // empty and the save goes on.
  const auto appender = log4cxx::Logger::getLogger("package")->getAppender(LOG4CXX_STR("__INTERNAL__"));
  const auto internal = log4cxx::cast<InternalAppender>(appender);
  // Joined without a separator, so line breaks appear only where the lines themselves contain
  // them.
  return internal ? internal->lines().join(QString()) : QString();
}

}  // namespace

void ContentXml::entryElement(QDomDocument& document, QDomElement& parent, const ContentNode& node) {
  writeEntry(document, parent, node);
}

bool ContentXml::write(QString& text, const RootItems& roots) {
  QDomDocument document;
  // On failure the caller's text is emptied as well, so a caller that still needs the old table
  // must keep its own copy.
  if (declaresDocumentType(text) || !document.setContent(text, false)) {
    text.clear();
    return false;
  }
  QDomElement root = document.documentElement();
  removeChildElements(root, "structure");
  removeChildElements(root, "signature");
  for (QDomElement common = root.firstChildElement("common"); !common.isNull();
       common = common.nextSiblingElement("common")) {
    // The old stamps go first; otherwise each save would add another version and another log. A
    // table without a "common" element gets no stamps.
    removeChildElements(common, "log");
    removeChildElements(common, "tenmark_version_edited");
    appendText(document, common, "tenmark_version_edited", fileVersionText());
    appendText(document, common, "log", "\n" + internalLogText());
  }
  // The new trees are appended at the end of the root, wherever the old ones stood.
  QDomElement structure = document.createElement("structure");
  root.appendChild(structure);
  for (int i : {0, 1})
    if (roots.roots[i]) writeEntry(document, structure, *roots.roots[i]);
  QDomElement signature = document.createElement("signature");
  root.appendChild(signature);
  for (int i : {2, 3})
    if (roots.roots[i]) writeEntry(document, signature, *roots.roots[i]);

  // The bytes are stored as UTF-8, so the declaration says so.
  QDomNode first = document.firstChild();
  // An existing declaration is replaced, not joined by a second one, since XML allows just one and
  // only at the very start.
  const QDomProcessingInstruction declaration =
      document.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\"");
  if (first.isProcessingInstruction() && first.toProcessingInstruction().target() == QLatin1String("xml"))
    document.replaceChild(declaration, first);
  else
    document.insertBefore(declaration, first);
  // withoutStamps uses the same indent of 1, so layout does not show up as a difference between
  // two tables.
  text = document.toString(1);
  return !text.isEmpty();
}

// Both texts of a comparison must pass through here, as parsing and writing again also evens out
// their layout. Two texts that fail to parse both give an empty string and would look equal, so
// test for empty first.
QString ContentXml::withoutStamps(const QString& text) {
  QDomDocument document;
  if (declaresDocumentType(text) || !document.setContent(text, false)) return QString();
  QDomElement root = document.documentElement();
  for (QDomElement common = root.firstChildElement("common"); !common.isNull();
       common = common.nextSiblingElement("common")) {
    removeChildElements(common, "log");
    removeChildElements(common, "tenmark_version_edited");
  }
  return document.toString(1);
}

QString ContentXml::nebenangebotName(const QString& name) {
  const QByteArray key = name.toUtf8();
  const QString translated = QCoreApplication::translate("tmrk_content", key.constData());
  // translate returns the source text when it finds no translation, so an unchanged result means
  // the name has no entry of its own.
  if (translated != name) return translated;
  static const QString word = QStringLiteral("Nebenangebot");
  // "Nebenangebot 2" becomes the translated word followed by " 2"; the rest is kept exactly,
  // including its leading space.
  if (name.startsWith(word)) return QCoreApplication::translate("tmrk_content", "Nebenangebot") + name.mid(word.size());
  return name;
}

}  // namespace tenmark
