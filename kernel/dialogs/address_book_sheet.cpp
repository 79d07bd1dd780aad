// The address book wizard's widgets over CqemAddressBook.
#include "kernel/dialogs/address_book_sheet.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "core/cert/certificate.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/recipient_dialog.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

// Shows the address book as a wizard of two pages on a property sheet whose tabs are hidden. Both
// pages work on the one CqemAddressBook of the sheet: the search page fills it, and the result
// page redraws its rows from it whenever it becomes active. Checks and selection are made in the
// list widget, copied into the book, and the buttons are then enabled by what the book answers.
// Page changes must go through SetActivePage, since that is what calls the page's OnSetActive.
constexpr const char* kProduct = "Varentek Quillbox";
constexpr int kSearchPage = 0, kResultPage = 1;

// The kind picks the text: 102 and 104 fill the two columns of the result list, 101 the details
// field.
QString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(kind, text));
  return CqemToQString(text);
}

// The product name replaces each %s, in the language text and in the fallback alike; a text
// without %s stays unchanged.
QString ProductTitle(UINT number, const char* fallback) {
  return CqemDialogText(number, fallback).replace(QStringLiteral("%s"), QLatin1String(kProduct));
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

// ---------------------------------------------------------------- search page

CqemAddressBookSearchPage::CqemAddressBookSearchPage(CqemAddressBookSheet& sheet,
                                                     CqemAddressBook& book)
    : m_sheet(sheet),
      m_book(book),
      m_mail(new CqemEdit("461", this)),
      m_name(new CqemEdit("459", this)),
      m_labels{new CqemStatic("477", "Verzeichnisdienst:", this), new CqemStatic("476", "", this),
               new CqemStatic("475", "E-Mail-Adresse:", this), new CqemStatic("474", "Name:", this),
               new CqemStatic("473", "", this)},
      m_start(new CqemButton("468", "&Starten", this)),
      m_directories(new QComboBox(this)) {
  setObjectName(QString::number(kTemplate));
  m_directories->setObjectName(QStringLiteral("469"));
  auto* layout = new QGridLayout(this);
  // The labels are addressed by their order in the constructor's list: 4 and 1 span both columns,
  // while 3, 2 and 0 stand before the name, mail and directory fields.
  layout->addWidget(m_labels[4], 0, 0, 1, 2);
  layout->addWidget(m_labels[3], 1, 0);
  layout->addWidget(m_name, 1, 1);
  layout->addWidget(m_labels[2], 2, 0);
  layout->addWidget(m_mail, 2, 1);
  layout->addWidget(m_labels[0], 3, 0);
  layout->addWidget(m_directories, 3, 1);
  layout->addWidget(m_labels[1], 4, 0, 1, 2);
  layout->addWidget(m_start, 5, 1, Qt::AlignRight);
  connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
}

void CqemAddressBookSearchPage::OnInitDialog() {
  m_book.m_directories.Build();
  m_directories->clear();
  for (std::size_t i = 0; i < m_book.m_directories.GetCount(); ++i) {
    CqemLdapDirectory* directory = m_book.m_directories.GetAt(i);
    // The directory's position in the book travels as the item's data, and OnStart looks the
    // directory up by it. Rebuilding m_directories therefore means refilling this box as well.
    m_directories->addItem(CqemToQString(directory->m_strName), static_cast<qulonglong>(i));
  }
  if (m_directories->count() > 0) m_directories->setCurrentIndex(0);
  CqemCtlTextEnabler enabled;
  const struct {
    QWidget* control;
    UINT text;
  } kTexts[] = {{m_start, 4875},     {m_labels[4], 4888}, {m_labels[0], 4889},
                {m_labels[3], 4890}, {m_labels[2], 4891}, {m_labels[1], 4892}};
  for (const auto& t : kTexts) static_cast<void>(CqemSetLanguageText(t.control, t.text));
}

void CqemAddressBookSearchPage::OnSetActive() {
  m_sheet.SetWizardButtons(CqemAddressBookSheet::kNext);
  m_start->setDefault(true);
  m_sheet.SetPageTitle(kSearchPage,
                       ProductTitle(4898, "%s Verzeichnis Client: Welches Zertifikat suchen Sie?"));
  // Once the page is shown, the start button takes the focus and the Enter key.
  QTimer::singleShot(0, m_start, [start = m_start] {
    start->setFocus();
    start->setDefault(true);
  });
}

void CqemAddressBookSearchPage::OnStart() {
  const int index = m_directories->currentIndex();
  // An empty box has the current index -1, which gives a null directory; Start answers that with a
  // message and false.
  const CqemLdapDirectory* directory =
      index >= 0 ? m_book.m_directories.GetAt(m_directories->itemData(index).toULongLong())
                 : nullptr;
  // On false the book has already told the user why, so the page just stays as it is.
  if (!m_book.Start(Utf8(m_name->text()), Utf8(m_mail->text()), directory)) return;
  m_sheet.SetActivePage(kResultPage);
}

// ---------------------------------------------------------------- result page

CqemAddressBookResultPage::CqemAddressBookResultPage(CqemAddressBookSheet& sheet,
                                                     CqemAddressBook& book)
    : m_sheet(sheet),
      m_book(book),
      m_detailsText(new CqemTextEdit("466", this)),
      m_detailsLabel(new CqemStatic("474", "Details", this)),
      m_choiceLabel(new CqemStatic("473", "Auswahl", this)),
      m_install(new CqemButton("143", "&Installieren", this)),
      m_delete(new CqemButton("458", CqemDialogText(115, "&Löschen"), this)),
      m_details(new CqemButton("467", "&Details", this)),
      m_list(new QTreeWidget(this)),
      m_takeOver(new CqemButton("464", CqemDialogText(112, "&Auswählen"), this)) {
  setObjectName(QString::number(kTemplate));
  m_list->setObjectName(QStringLiteral("463"));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows may be selected together, but the book then has no selected certificate, and
  // details and install go grey.
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_choiceLabel);
  layout->addWidget(m_list, 2);
  auto* buttons = new QHBoxLayout;
  for (CqemButton* button : {m_takeOver, m_delete, m_details, m_install})
    buttons->addWidget(button);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  layout->addWidget(m_detailsLabel);
  layout->addWidget(m_detailsText, 1);
  // Clearing and filling the list emits these signals too. m_bFilling holds them off, so a
  // half-built list is not copied into the book.
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (!m_bFilling) SelectionChanged();
  });
  connect(m_list, &QTreeWidget::itemChanged, this, [this] {
    if (!m_bFilling) ChecksChanged();
  });
  connect(m_takeOver, &QPushButton::clicked, this, [this] { OnTakeOver(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(m_install, &QPushButton::clicked, this, [this] { OnInstall(); });
}

void CqemAddressBookResultPage::OnInitDialog() {
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({CqemDialogText(303, "Zertifikat"), CqemDialogText(304, "EMail")});
  m_list->setColumnWidth(0, 100);
  m_list->setColumnWidth(1, 100);
  {
    CqemCtlTextEnabler enabled;
    const struct {
      QWidget* control;
      UINT text;
    } kTexts[] = {{m_delete, 115},
                  {m_takeOver, 112},
                  {m_details, 111},
                  {m_install, 119},
                  {m_detailsLabel, 111}};
    for (const auto& t : kTexts) static_cast<void>(CqemSetLanguageText(t.control, t.text));
    // Text 14 is tried only when the call for 5111 returns false.
    if (!CqemSetLanguageText(m_choiceLabel, 5111))
      static_cast<void>(CqemSetLanguageText(m_choiceLabel, 14));
  }
  // Grey until the first Fill, whose closing calls set the buttons from the book.
  for (CqemButton* button : {m_takeOver, m_delete, m_details, m_install}) button->setEnabled(false);
}

void CqemAddressBookResultPage::OnSetActive() {
  m_sheet.SetWizardButtons(CqemAddressBookSheet::kBack | CqemAddressBookSheet::kFinish);
  m_sheet.SetPageTitle(kResultPage, ProductTitle(4897, "%s Verzeichnis Client: Ergebnis"));
  // Must come before Fill: it gives the book one mark per result, and SetChecked ignores rows
  // beyond that number, so checks on fresh results would otherwise be lost.
  m_book.ShowResults();
  Fill();
}

// Row n of the widget has to be certificate n of m_results, because selection and checks are
// passed on by row number alone. The list must therefore not be sorted or filtered on its own.
void CqemAddressBookResultPage::Fill() {
  m_bFilling = true;
  m_list->clear();
  for (DWORD row = 0; row < m_book.m_results.GetCount(); ++row) {
    CqemCertificate& certificate = *m_book.m_results.GetAt(row);
    // Giving the list as parent appends the item and makes the list its owner.
    auto* item =
        new QTreeWidgetItem(m_list, {CertText(certificate, 102), CertText(certificate, 104)});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  m_bFilling = false;
  // The signals were held off, so both handlers are called by hand. They overwrite the book's
  // selection and marks with the cleared state of the new rows and grey the buttons.
  SelectionChanged();
  ChecksChanged();
}

// Hands over the selected rows and reads back what the book counts as selected. With rows 2 and 5
// selected that is nothing: the details text is emptied and both buttons go grey.
void CqemAddressBookResultPage::SelectionChanged() {
  std::set<std::size_t> rows;
  for (int row = 0; row < m_list->topLevelItemCount(); ++row)
    if (m_list->topLevelItem(row)->isSelected()) rows.insert(static_cast<std::size_t>(row));
  m_book.Select(rows);
  CqemCertificate* selected = m_book.Selected();
  static_cast<void>(
      CqemSetTextEnabled(m_detailsText, selected ? CertText(*selected, 101) : QString()));
  m_details->setEnabled(selected != nullptr);
  m_install->setEnabled(selected != nullptr);
}

// Copies the marks of all rows, not just the changed one, so the book matches the widget whatever
// set off the call.
void CqemAddressBookResultPage::ChecksChanged() {
  for (int row = 0; row < m_list->topLevelItemCount(); ++row)
    m_book.SetChecked(static_cast<std::size_t>(row),
                      m_list->topLevelItem(row)->checkState(0) == Qt::Checked);
  const bool any = m_book.AnyChecked();
  m_takeOver->setEnabled(any);
  m_delete->setEnabled(any);
}

void CqemAddressBookResultPage::OnTakeOver() {
  CqemCertList handOver;
  m_book.TakeChecked(handOver);
  // By now the certificates have left the book and exist only in handOver, so the sheet must
  // either pass them on or delete them.
  static_cast<void>(m_sheet.ForwardTakeOver(handOver));
  // ShowResults is not needed before this Fill: TakeChecked removed the marks together with their
  // rows, so the two still have the same length.
  Fill();
}

void CqemAddressBookResultPage::OnDelete() {
  m_book.DeleteChecked();
  Fill();
}

void CqemAddressBookResultPage::OnDetails() {
  // When the book has no selection although the button could be pressed, the details field and the
  // buttons are brought back in line with it.
  if (CqemCertificate* selected = m_book.Selected())
    static_cast<void>(CqemShowCertificate(*selected, this));
  else
    SelectionChanged();
}

void CqemAddressBookResultPage::OnInstall() { static_cast<void>(m_book.Install()); }

// ---------------------------------------------------------------- sheet

CqemAddressBookSheet::CqemAddressBookSheet(CqemRecipientDialog* owner)
    : CqemPropertySheet(QString(), owner),
      m_owner(owner),
      m_ownerTitle(owner ? owner->windowTitle() : QString()),
      m_search(new CqemAddressBookSearchPage(*this, m_book)),
      m_result(new CqemAddressBookResultPage(*this, m_book)),
      m_back(new QPushButton(CqemDialogText(9707, "< &Zurück"))),
      m_next(new QPushButton(CqemDialogText(9708, "&Weiter >"))),
      m_finish(findChild<QPushButton*>(QStringLiteral("IDOK"))),
      m_cancel(new QPushButton(CqemDialogText(102, "Abbrechen"))) {
  setObjectName(QStringLiteral("CqemAddressBookSheet"));
  // The order of the two calls gives the pages their indexes and must match kSearchPage and
  // kResultPage.
  AddPage(m_search, QString());
  AddPage(m_result, QString());
  // Wizard mode: the buttons lead from page to page, there are no tabs.
  Tabs()->tabBar()->hide();
  m_back->setObjectName(QStringLiteral("ID_WIZBACK"));
  m_next->setObjectName(QStringLiteral("ID_WIZNEXT"));
  m_cancel->setObjectName(QStringLiteral("IDCANCEL"));
  // This is the property sheet's own IDOK button, found by its object name and only relabelled, so
  // it keeps what the base class connected to it.
  m_finish->setText(CqemDialogText(9709, "Fertig stellen"));
  auto* box = findChild<QDialogButtonBox*>();
  // The three new buttons were created without a parent; the button box becomes their owner as
  // they are added.
  box->addButton(m_back, QDialogButtonBox::ActionRole);
  box->addButton(m_next, QDialogButtonBox::ActionRole);
  box->addButton(m_cancel, QDialogButtonBox::RejectRole);
  // Cancel needs no click handler of its own: its reject role makes the box emit rejected. Back
  // and Next have the action role, which closes nothing, and are connected one by one below.
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_back, &QPushButton::clicked, this, [this] { SetActivePage(kSearchPage); });
  // Next runs no search; it shows whatever the last successful start left in the book.
  connect(m_next, &QPushButton::clicked, this, [this] { SetActivePage(kResultPage); });
}

void CqemAddressBookSheet::OnInitSheet() {
  {
    CqemCtlTextEnabler enabled;
    SetTitle(CqemDialogText(5415, nullptr));
  }
  // Both pages are set up before one is activated: the search page needs its directories and the
  // result page its columns. Activating the search page also replaces the title set above.
  m_search->OnInitDialog();
  m_result->OnInitDialog();
  SetActivePage(kSearchPage);
}

// Next and Finish take turns, as kFinish shows the one and hides the other. With kNext alone, Back
// is grey, Next is enabled and Finish is hidden; with kBack and kFinish, Back is enabled and
// Finish stands in for Next.
void CqemAddressBookSheet::SetWizardButtons(int buttons) {
  m_back->setEnabled((buttons & kBack) != 0);
  m_next->setEnabled((buttons & kNext) != 0);
  m_next->setVisible((buttons & kFinish) == 0);
  m_finish->setVisible((buttons & kFinish) != 0);
}

// The page is brought to the front before its OnSetActive runs. An index other than kSearchPage is
// treated as the result page.
void CqemAddressBookSheet::SetActivePage(int index) {
  Tabs()->setCurrentIndex(index);
  if (index == kSearchPage)
    m_search->OnSetActive();
  else
    m_result->OnSetActive();
}

int CqemAddressBookSheet::ActivePage() const { return Tabs()->currentIndex(); }

// The text goes to the hidden tab and to the sheet's title, and the title is the one the user
// sees.
void CqemAddressBookSheet::SetPageTitle(int index, const QString& text) {
  CqemCtlTextEnabler enabled;
  SetPageText(index, text);
  SetTitle(text);
}

// Without an owner nobody would take the certificates, so they are deleted here and 0 is returned;
// otherwise the owner's answer is passed back.
DWORD CqemAddressBookSheet::ForwardTakeOver(CqemCertList& list) {
  if (!m_owner) {
    list.DeleteAll();
    return 0;
  }
  return m_owner->AddRecipients(list);
}
