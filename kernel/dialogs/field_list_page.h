// The field list page: a two-column list of an object's field records (name, value) and the
// selected record's description below; the first page of the revocation-list, OCSP and
// time-stamp sheets.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class CqemButton;
class CqemStringTable;
class CqemTextEdit;
class QTreeWidget;
class QVBoxLayout;

struct CqemFieldRecord {
  QString name;
  QString value;
  QString description;
};

class CqemFieldListPage : public QWidget {
 public:
  // buttonText not null: the page has button 143 under the list.
  CqemFieldListPage(const QString& id, QWidget* parent, const QString& buttonText = QString());

  // Rows of a field table (name, value, description; a table of two columns describes a row
  // by its value), appended; the first row is selected when there is one.
  void AddRecords(const CqemStringTable& table);
  // The description of the first selected record into 243, or nothing.
  void OnSelectionChanged();
  // Each column as wide as its widest text (at least 160), and the list at least as wide as
  // both, up to nine tenths of the screen; a text wider than the room left stays cut (the
  // description shows it whole).
  void FitColumns();

  QTreeWidget* List() const noexcept { return m_list; }
  CqemTextEdit* Description() const noexcept { return m_description; }
  CqemButton* Button() const noexcept { return m_button; }
  const std::vector<CqemFieldRecord>& Records() const noexcept { return m_records; }

 protected:
  QVBoxLayout* Layout() const noexcept { return m_layout; }

 private:
  std::vector<CqemFieldRecord> m_records;
  QVBoxLayout* m_layout;
  QTreeWidget* m_list;
  CqemTextEdit* m_description;
  CqemButton* m_button = nullptr;
};

// Sets up a list as the pages have it: full-row selection, headers 301 "Feld" and 302 "Wert",
// 160 wide each (until FitColumns widens them to their texts).
void CqemSetUpFieldColumns(QTreeWidget* list);
