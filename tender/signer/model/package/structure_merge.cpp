// The structure merge over the key table's DOM.
#include "tender/signer/model/package/structure_merge.h"

namespace tenmark {

namespace {

// The text of the last child element of that name; empty without one.
QString lastChildText(const QDomNode& node, const QString& name) {
  QString text;
  for (QDomElement child = node.firstChildElement(name); !child.isNull();
       child = child.nextSiblingElement(name))
    text = child.text();
  return text;
}

}  // namespace

QDomElement structureElement(const QDomDocument& document) {
  return document.documentElement().firstChildElement("structure");
}

QDomElement findStructureFile(const QDomElement& parent, const QString& name) {
  for (QDomElement file = parent.firstChildElement("file"); !file.isNull();
       file = file.nextSiblingElement("file"))
    if (file.firstChildElement("name").text() == name) return file;
  return {};
}

// target is passed by value, but a QDomElement is a handle to a shared node, so the changes reach
// the caller's document.
void mergeStructureFile(QDomElement target, const QDomNode& source) {
  if (target.isNull() || source.nodeName() != "file") return;
  const QString name = lastChildText(source, "name");
  const bool folder = lastChildText(source, "folder") == "true";
  // A source without a name matches nothing and is appended.
  QDomElement existing = name.isEmpty() ? QDomElement() : findStructureFile(target, name);
  QDomDocument document = target.ownerDocument();
  if (existing.isNull()) {
    target.appendChild(document.importNode(source, true));
  } else if (folder) {
    // The existing folder keeps its own properties; only the "file" children are carried over.
    // Merging a folder holding b and c into one of the same name holding a and b keeps a, replaces
    // b and appends c.
    for (QDomElement child = source.firstChildElement("file"); !child.isNull();
         child = child.nextSiblingElement("file"))
      mergeStructureFile(existing, child);
  } else {
    // The source decides the case: a plain file also replaces an existing folder of its name,
    // contents included.
    target.replaceChild(document.importNode(source, true), existing);
  }
}

}  // namespace tenmark
