// Merging one "structure" tree of a key table into another: files of a new name are appended,
// files of an existing name replaced, folders of an existing name merged file by file.
#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace tenmark {

// The document element's first child "structure"; null when there is none.
QDomElement structureElement(const QDomDocument& document);
// The first child "file" of parent whose "name" has the text; null when none.
QDomElement findStructureFile(const QDomElement& parent, const QString& name);
// Only a "file" source counts; it is deep-copied into target's document.
void mergeStructureFile(QDomElement target, const QDomNode& source);

}  // namespace tenmark
