// The exchange file between the signing application and the bidding application: what is
// written before the bidding application starts, and the results read back from it.
#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace tenmark {

class GaebResultSummary;

class GaebExchange {
 public:
  // The exchange document (ISO-8859-1 declared) for the request and bid files; paths are
  // written with "/". isNew marks a bid file that does not exist yet.
  static QString write(const QString& requestPath, const QString& bidPath, bool isNew);
  // The document's bytes in ISO-8859-1, characters beyond it as character references.
  static QByteArray latin1Bytes(const QString& text);
  // The exchange file as the package keeps it: the request and bid paths reduced to their file
  // names, so no folder of this computer travels with the bid; every other byte as it was.
  static QByteArray withoutFolders(const QByteArray& bytes);
  static QDomElement fileElement(QDomDocument& document, const QString& tag, const QString& path,
                                 bool isNew);
  // Parses the bidding application's results into the summary; true when at least three result
  // attributes had a value. A document that does not parse leaves its message in errorText.
  static bool readResults(GaebResultSummary& summary, const QByteArray& bytes);
};

}  // namespace tenmark
