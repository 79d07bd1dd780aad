// The revocation-list sheet.
#include "kernel/dialogs/crl_sheet.h"

#include <algorithm>
#include <cstdio>

#include <QHeaderView>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/extension_list.h"
#include "core/ident/oid_names.h"
#include "core/revocation/crl.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

// Shows a revocation list as a sheet of two pages, one for its fields and one for its entries. The
// entries page reads the entries once in Fill and keeps three parallel things: the records, one
// tree row per record, and m_order, the sequence of indices on display. Sorting changes only
// m_order, and Show then puts the existing rows in that sequence. Each row stores its record's
// index, through which a selection reaches CqemDescribeCrlEntry; an entry's extensions are decoded
// only at that point.
constexpr LONG kReasonCodeId = 2021;  // 2.5.29.21 cRLReason

// The ENUMERATED inside the extnValue OCTET STRING; -1 when it is not of that shape.
int ReasonCode(const CqemString& value) {
  const BYTE* p = value.GetData();
  const DWORD n = value.GetLength();
  // The length test comes first, so the fixed positions exist and the unsigned n - 2 and n - 4
  // cannot wrap. For the bytes 04 03 0A 01 01, n is 5, the outer length 3 matches n - 2, the inner
  // length 1 fits n - 4, and the result is 1.
  if (n < 5 || p[0] != 0x04 || p[1] != n - 2 || p[2] != 0x0A || p[3] < 1 || p[3] > n - 4) return -1;
  int reason = 0;
  for (DWORD i = 0; i < p[3]; ++i) reason = reason * 256 + p[4 + i];
  return reason;
}

UINT ReasonText(int reason) {
  switch (reason) {
    case 0:
      return 4986;
    case 1:
      return 4966;
    case 2:
      return 4967;
    case 3:
      return 4968;
    case 4:
      return 4969;
    case 5:
      return 4970;
    case 6:
      return 4971;
    case 8:
      return 4972;
    // Takes what has no text of its own: 7, values above 8, and the -1 that ReasonCode gives for a
    // value of another shape.
    default:
      return 4973;
  }
}

QString Indented(const QString& value) {
  QString text = value;
  // Line ends are first made uniform, since splitting at the line feed alone would leave a
  // carriage return in each line. "a\r\nb" becomes "   a\r\n   b"; an empty value becomes one line
  // of three blanks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split('\n');
  for (QString& line : lines) line.prepend(QStringLiteral("   "));
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace

// Turns the shown date into a key whose text order is the order in time: "03.11.2024 08:05:09"
// gives "20241103080509". All six numbers are required, otherwise the key is empty; text after the
// seconds is ignored.
QByteArray CqemCrlDateKey(const QString& date) {
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  const QByteArray text = date.toUtf8();
  if (std::sscanf(text.constData(), "%d.%d.%d %d:%d:%d", &day, &month, &year, &hour, &minute,
                  &second) != 6)
    return {};
  char key[64];
  std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute,
                second);
  return QByteArray(key);
}

int CqemCompareCrlDates(const CqemCrlEntryRecord& a, const CqemCrlEntryRecord& b) {
  // The keys are needed because the dates start with the day: as plain text, "01.02.2024" would
  // sort before "31.01.2024". If either key is missing, the shown texts are compared instead.
  if (!a.dateKey.isEmpty() && !b.dateKey.isEmpty()) return a.dateKey.compare(b.dateKey);
  return a.date.toUtf8().compare(b.date.toUtf8());
}

QString CqemDescribeCrlEntry(const CqemCrlEntryRecord& entry) {
  QString text = CqemDialogText(411, "Seriennummer") + QStringLiteral(":\r\n   ") + entry.serial +
                 QStringLiteral("\r\n") + CqemDialogText(4964, "Gesperrt seit") +
                 QStringLiteral(":\r\n   ") + entry.date;
  if (entry.extensions.isEmpty()) return text;
  CqemString der;
  static_cast<void>(
      der.SetBytes(entry.extensions.constData(), static_cast<DWORD>(entry.extensions.size())));
  CqemExtensionList extensions;
  // Extensions that cannot be read are left out; the serial number and the date are still
  // returned.
  if (!CqemSucceeded(extensions.ReadDer(der))) return text;
  for (DWORD i = 0; i < extensions.GetCount(); ++i) {
    const CqemExtension* extension = extensions.GetAt(i);
    if (!extension) continue;
    CqemString oidName;
    static_cast<void>(CqemOidName(extension->m_oid, kQemNameLong, oidName));
    const QString name = CqemDialogText(extension->m_lCritical ? 4978 : 4977) +
                         QStringLiteral(": ") + CqemToQString(oidName);
    QString value;
    // The reason code gets a text from the dialog's own table; other extensions describe
    // themselves through GetText.
    if (extension->m_lId == kReasonCodeId) {
      value = CqemDialogText(ReasonText(ReasonCode(extension->m_value)));
    } else {
      CqemString valueText;
      static_cast<void>(extension->GetText(valueText));
      value = CqemToQString(valueText);
    }
    text += QStringLiteral("\r\n") + name + QStringLiteral(":\r\n") + Indented(value);
  }
  return text;
}

// ---------------------------------------------------------------- fields page

CqemCrlFieldsPage::CqemCrlFieldsPage(CqemCrl& crl, QWidget* parent)
    : CqemFieldListPage(QStringLiteral("533"), parent, CqemDialogText(4108, "Zertifikat anzeigen")),
      m_crl(crl) {
  CqemStringTable fields;
  static_cast<void>(m_crl.ListFields(fields));
  AddRecords(fields);
  // The button opens the first issuer, so it is enabled only when there is one; OnShowIssuer still
  // tests the pointer for null.
  Button()->setEnabled(m_crl.m_issuers.GetCount() > 0);
  connect(Button(), &QPushButton::clicked, this, [this] { OnShowIssuer(); });
}

void CqemCrlFieldsPage::OnShowIssuer() {
  if (CqemCertificate* issuer = m_crl.m_issuers.GetAt(0)) CqemShowCertificate(*issuer, this);
}

// ---------------------------------------------------------------- entries page

CqemCrlEntriesPage::CqemCrlEntriesPage(CqemCrl& crl, QWidget* parent)
    : QWidget(parent),
      m_crl(crl),
      m_list(new QTreeWidget(this)),
      m_description(new CqemTextEdit("243", this)) {
  setObjectName(QStringLiteral("534"));
  CqemSetUpFieldColumns(m_list);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 3);
  layout->addWidget(m_description, 1);
  m_list->header()->setSectionsClickable(true);
  connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int c) { SortBy(c); });
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  // A click on the row that is already selected changes no selection, so the click is connected as
  // well and brings the description up again.
  connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnSelectionChanged(); });
}

// The rows are taken out first, so the tree, which is destroyed later as a child widget, has none
// left to free and each is deleted once, here.
CqemCrlEntriesPage::~CqemCrlEntriesPage() {
  // Rows taken out of the list for a new order belong to the page.
  static_cast<void>(m_list->invisibleRootItem()->takeChildren());
  for (QTreeWidgetItem* item : m_items) delete item;
}

// m_items has to be emptied here, because Show makes new rows only when their number differs from
// that of the entries; a reload with an equal count would otherwise show the old rows.
void CqemCrlEntriesPage::Fill() {
  for (QTreeWidgetItem* item : m_items) delete item;
  m_items.clear();
  static_cast<void>(m_list->invisibleRootItem()->takeChildren());
  CqemStringTable rows;
  static_cast<void>(m_crl.ListEntries(rows));
  m_entries.clear();
  m_entries.reserve(rows.GetCount());
  for (DWORD row = 0; row < rows.GetCount(); ++row) {
    const CqemString* serial = rows.GetCell(row, 0);
    const CqemString* date = rows.GetCell(row, 1);
    const CqemString* extensions = rows.GetCell(row, 2);
    CqemCrlEntryRecord entry;
    if (serial) entry.serial = CqemToQString(*serial);
    if (date) entry.date = CqemToQString(*date);
    if (extensions && !extensions->IsEmpty())
      entry.extensions = QByteArray(reinterpret_cast<const char*>(extensions->GetData()),
                                    static_cast<qsizetype>(extensions->GetLength()));
    entry.dateKey = CqemCrlDateKey(entry.date);
    m_entries.push_back(std::move(entry));
  }
  m_order.resize(m_entries.size());
  // Starts with the order in which ListEntries gave the entries.
  for (std::size_t i = 0; i < m_order.size(); ++i) m_order[i] = i;
  Show();
}

void CqemCrlEntriesPage::Show() {
  m_list->setUpdatesEnabled(false);
  // Blocked signals keep each step of the rebuild from running OnSelectionChanged, which is why it
  // is called once by hand at the end.
  const QSignalBlocker quiet(m_list);
  // The rows are made once and only put in the new order afterwards.
  static_cast<void>(m_list->invisibleRootItem()->takeChildren());
  if (m_items.size() != m_entries.size()) {
    for (QTreeWidgetItem* item : m_items) delete item;
    m_items.clear();
    m_items.reserve(m_entries.size());
    for (std::size_t index = 0; index < m_entries.size(); ++index) {
      auto* item = new QTreeWidgetItem({m_entries[index].serial, m_entries[index].date});
      item->setData(0, Qt::UserRole, static_cast<qulonglong>(index));
      m_items.push_back(item);
    }
  }
  QList<QTreeWidgetItem*> ordered;
  ordered.reserve(static_cast<qsizetype>(m_order.size()));
  // m_items stays in record order; with m_order {2, 0, 1} the row of entry 2 comes first and still
  // carries index 2.
  for (const std::size_t index : m_order) ordered.append(m_items[index]);
  m_list->addTopLevelItems(ordered);
  m_list->setUpdatesEnabled(true);
  if (!ordered.isEmpty()) {
    m_list->setCurrentItem(ordered.front());
    ordered.front()->setSelected(true);
  }
  OnSelectionChanged();
}

// Sorting is ascending, and a second click does not reverse it. Being stable, it keeps the former
// order among equals: sorting by serial and then by date leaves entries of one date in serial
// order. Serials are compared as text, so "10" comes before "9". Other columns are ignored.
void CqemCrlEntriesPage::SortBy(int column) {
  if (column == 0) {
    std::stable_sort(m_order.begin(), m_order.end(), [this](std::size_t a, std::size_t b) {
      return m_entries[a].serial.toUtf8() < m_entries[b].serial.toUtf8();
    });
  } else if (column == 1) {
    std::stable_sort(m_order.begin(), m_order.end(), [this](std::size_t a, std::size_t b) {
      return CqemCompareCrlDates(m_entries[a], m_entries[b]) < 0;
    });
  } else {
    return;
  }
  Show();
}

void CqemCrlEntriesPage::OnSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  QString text;
  if (!selected.isEmpty()) {
    const auto index = selected.front()->data(0, Qt::UserRole).toULongLong();
    if (index < m_entries.size()) text = CqemDescribeCrlEntry(m_entries[index]);
  }
  CqemSetTextEnabled(m_description, text);
}

// ---------------------------------------------------------------- sheet

CqemCrlSheet::CqemCrlSheet(CqemCrl& crl, QWidget* parent, HWND)
    : CqemPropertySheet(QString(), parent),
      m_fields(new CqemCrlFieldsPage(crl, nullptr)),
      m_entries(new CqemCrlEntriesPage(crl, nullptr)) {
  setObjectName(QStringLiteral("CqemCrlSheet"));
  AddPage(m_fields, QStringLiteral("CRL Details"));
  AddPage(m_entries, QStringLiteral("CRL Details: Sperrvermerke"));
  // The entries page does not fill itself when constructed, so the sheet has to do it.
  m_entries->Fill();
}

void CqemCrlSheet::OnInitSheet() {
  CqemCtlTextEnabler enabled;
  SetTitle(CqemDialogText(5416, "Sperrliste"));
  QString text;
  // The positions follow the order of the AddPage calls in the constructor; if a text is not
  // found, the page keeps the title given there.
  if (CqemFindDialogText(5247, text)) SetPageText(0, text);
  if (CqemFindDialogText(5248, text)) SetPageText(1, text);
}
