// What an item proxy tells the information panel about its entry: label and value rows in the
// order added, a help text and the entry's comment.
#pragma once

#include <QString>

#include <vector>

struct ItemInfo {
  struct Row {
    QString label;
    QString value;
    int number = 0;  // kept for the proxies; the panel does not read it
  };

  // Skips a row whose label or value is empty.
  void addRow(const QString& label, const QString& value, int number = 0) {
    if (label.isEmpty() || value.isEmpty()) return;
    rows.push_back({label, value, number});
  }

  std::vector<Row> rows;
  QString help;
  // The help text is markup (a translated heading): the panel shows it as rich text, every other
  // help text as it stands.
  bool helpIsRichText = false;
  QString description;
  // True: every row keeps its computed height; false: rows grow and the box takes the free height.
  bool fixedRows = true;
};
