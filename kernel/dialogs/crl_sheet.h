// CqemCrlSheet: a revocation list in two pages, its fields (with the issuer's certificate) and
// its revocation entries, sortable by serial number or date.
#pragma once

#include <vector>

#include <QString>

#include "kernel/dialogs/field_list_page.h"
#include "platform/suite/ctl/property_sheet.h"
#include "platform/ui/ui_types.h"

class CqemCrl;
class CqemTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

// One revoked entry as the entries page holds it.
struct CqemCrlEntryRecord {
  QString serial;
  QString date;
  QByteArray extensions;  // DER of the entry's Extensions, may be empty
  QByteArray dateKey;     // "%04d%02d%02d%02d%02d%02d" when the date text parses, else empty
};

// The date text's sort key ("d.m.y h:m:s", all six fields): year first, 14 digits; empty when
// the text does not parse that way.
QByteArray CqemCrlDateKey(const QString& date);
// The rule of the date column: both keys made, the keys compared, else the texts byte-wise.
// Negative, 0 or positive.
int CqemCompareCrlDates(const CqemCrlEntryRecord& a, const CqemCrlEntryRecord& b);
// The description of an entry as the entries page shows it (serial, date, each extension;
// the reason code by its language text).
QString CqemDescribeCrlEntry(const CqemCrlEntryRecord& entry);

class CqemCrlFieldsPage final : public CqemFieldListPage {
 public:
  CqemCrlFieldsPage(CqemCrl& crl, QWidget* parent);
  void OnShowIssuer();

 private:
  CqemCrl& m_crl;
};

class CqemCrlEntriesPage final : public QWidget {
 public:
  CqemCrlEntriesPage(CqemCrl& crl, QWidget* parent);
  ~CqemCrlEntriesPage() override;
  // Rows of every entry in file order (the first selected).
  void Fill();
  // Column 0 serial text byte-wise, 1 the date rule, others leave the order. Stable.
  void SortBy(int column);
  void OnSelectionChanged();

  QTreeWidget* List() const noexcept { return m_list; }
  CqemTextEdit* Description() const noexcept { return m_description; }
  const std::vector<CqemCrlEntryRecord>& Entries() const noexcept { return m_entries; }

 private:
  void Show();
  CqemCrl& m_crl;
  std::vector<CqemCrlEntryRecord> m_entries;
  std::vector<std::size_t> m_order;       // row -> entry
  std::vector<QTreeWidgetItem*> m_items;  // entry -> its row (the page's while out of the list)
  QTreeWidget* m_list;
  CqemTextEdit* m_description;
};

class CqemCrlSheet final : public CqemPropertySheet {
 public:
  CqemCrlSheet(CqemCrl& crl, QWidget* parent, HWND parentWindow = nullptr);
  CqemCrlFieldsPage* FieldsPage() const noexcept { return m_fields; }
  CqemCrlEntriesPage* EntriesPage() const noexcept { return m_entries; }

 protected:
  void OnInitSheet() override;

 private:
  CqemCrlFieldsPage* m_fields;
  CqemCrlEntriesPage* m_entries;
};
