// The application-wide data the key table fills: the cover sheet, the form definition and the
// tender description. Each reflects the last successful read.
#pragma once

#include <QDomElement>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace tenmark {

// The cover sheet: its document and the fields to fill ("HASH_VALUE" and "BID_TIME" mark the
// fields that later receive the package fingerprint and the bid time).
struct MantelbogenData {
  QString file;
  QList<QPair<QString, QString>> fields;
  void clear() { file.clear(); fields.clear(); }
  void addField(const QString& name, const QString& value) { fields.append({name, value}); }
};

// What the PDF form update fills: per GAEB result, PDF field name -> GAEB name.
struct FormDefinition {
  QMap<QString, QMap<QString, QString>> fields;
  QString destination;
  QDomElement format;
  void clear() { fields.clear(); destination.clear(); format = QDomElement(); }
  // The format's numGrouping: anything but "false" (any case) groups.
  bool numGrouping() const;
};

struct TenderInfo {
  QString massnahme_bez1, massnahme_bez2, massnahme_nr, lv_bezeichnung, lv_ort, lv_nr, lv_vergabeverfahren;
};

MantelbogenData& mantelbogenData();
FormDefinition& formDefinition();
TenderInfo& tenderInfo();

}  // namespace tenmark
