// The recipient dialog's widgets over CqemRecipientSelection.
#include "kernel/dialogs/recipient_dialog.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/cert/certificate.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/dialogs/address_book_sheet.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

using Side = CqemRecipientSelection::Side;

// A file chosen with "aus Datei...": %1 the file, %2 the system's reason.
constexpr UINT kTextRecipientFileUnreadable = 10451;
constexpr UINT kTextRecipientFileNoCertificate = 10452;
constexpr UINT kTextRecipientFileNotForEncryption = 10453;

QString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(kind, text));
  return CqemToQString(text);
}

}  // namespace

CqemRecipientDialog::CqemRecipientDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_detailsText(new CqemTextEdit("243", this)),
      m_prompt(new CqemStatic("241", "", this)),
      m_modeLabel(new CqemStatic("525", "Modus:", this)),
      m_cipherLabel(new CqemStatic("523", "Algorithmus:", this)),
      m_mode(new QComboBox(this)),
      m_cipher(new QComboBox(this)),
      m_fromFile(new CqemButton("547", CqemDialogText(5433, "aus Datei..."), this)),
      m_more(new CqemButton("457", "&weitere...", this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)),
      m_ok(new CqemButton("IDOK", "OK", this)),
      m_remove(new CqemButton("458", "<< &Entfernen", this)),
      m_add(new CqemButton("454", CqemDialogText(117, "&Hinzufügen >>"), this)),
      m_details(new CqemButton("3", "&Details ...", this)),
      m_lists{new QTreeWidget(this), new QTreeWidget(this)} {
  QString title = CqemDialogText(4120, "%s - Empfänger auswählen");
  m_strTitle = CqemFromQString(title.replace(QStringLiteral("%s"), QStringLiteral("Varentek Quillbox")));
  m_mode->setObjectName(QStringLiteral("524"));
  m_cipher->setObjectName(QStringLiteral("522"));
  m_lists[CqemRecipientSelection::kCandidates]->setObjectName(QStringLiteral("455"));
  m_lists[CqemRecipientSelection::kRecipients]->setObjectName(QStringLiteral("456"));
  for (QTreeWidget* list : m_lists) {
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prompt);
  auto* lists = new QGridLayout;
  lists->addWidget(Candidates(), 0, 0, 4, 1);
  lists->addWidget(m_add, 1, 1);
  lists->addWidget(m_remove, 2, 1);
  lists->addWidget(Recipients(), 0, 2, 4, 1);
  layout->addLayout(lists, 3);
  layout->addWidget(m_detailsText, 1);
  auto* choice = new QHBoxLayout;
  for (QWidget* widget : std::initializer_list<QWidget*>{m_cipherLabel, m_cipher, m_modeLabel, m_mode})
    choice->addWidget(widget);
  layout->addLayout(choice);
  auto* buttons = new QHBoxLayout;
  for (CqemButton* button : {m_details, m_fromFile, m_more}) buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);

  for (const Side side : {CqemRecipientSelection::kCandidates, CqemRecipientSelection::kRecipients}) {
    connect(m_lists[side], &QTreeWidget::itemSelectionChanged, this, [this, side] {
      if (!m_bFilling && !m_lists[side]->selectedItems().isEmpty()) Clicked(side);
    });
    connect(m_lists[side], &QTreeWidget::itemDoubleClicked, this, [this, side](QTreeWidgetItem* item) {
      const int row = m_lists[side]->indexOfTopLevelItem(item);
      if (row >= 0 && m_selection.DoubleClick(side, static_cast<std::size_t>(row))) Fill();
    });
  }
  connect(m_cipher, &QComboBox::activated, this, [this](int index) {
    m_selection.SelectCipher(static_cast<std::size_t>(index));
    Refresh();
  });
  connect(m_mode, &QComboBox::activated, this, [this](int index) {
    m_selection.SelectMode(static_cast<std::size_t>(index));
  });
  connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(m_remove, &QPushButton::clicked, this, [this] { OnRemove(); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(m_fromFile, &QPushButton::clicked, this, [this] { OnFromFile(); });
  connect(m_more, &QPushButton::clicked, this, [this] { OnAddressBook(); });
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
}

bool CqemRecipientDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  {
    CqemCtlTextEnabler enabled;
    SetWindowText(CqemToQString(m_strTitle));
    static_cast<void>(CqemSetLanguageText(m_prompt, 4121));
    const struct {
      QWidget* control;
      UINT text;
    } kTexts[] = {{m_more, 116},    {m_add, 117},        {m_remove, 118},     {m_ok, 112},
                  {m_cancel, 102},  {m_details, 111},    {m_fromFile, 5433},  {m_cipherLabel, 848},
                  {m_modeLabel, 860}};
    for (const auto& t : kTexts) static_cast<void>(CqemSetLanguageText(t.control, t.text));
  }
  const QStringList headers = {CqemDialogText(303, "Zertifikat"), CqemDialogText(304, "E-Mail")};
  for (QTreeWidget* list : m_lists) {
    list->setColumnCount(2);
    list->setHeaderLabels(headers);
    list->setColumnWidth(0, 100);
    list->setColumnWidth(1, 100);
    list->clear();
  }
  m_cipher->clear();
  for (const auto& entry : CqemRecipientSelection::Ciphers())
    m_cipher->addItem(CqemDialogText(entry.text, nullptr), static_cast<qulonglong>(entry.id));
  m_mode->clear();
  for (const auto& entry : CqemRecipientSelection::Modes())
    m_mode->addItem(CqemDialogText(entry.text, nullptr), static_cast<qulonglong>(entry.id));
  const bool loaded = m_selection.Load(m_sources);
  Fill();
  // Without the component and without a recipient, a file is the only source.
  if (!loaded && !m_selection.OkEnabled()) return true;
  if (m_selection.ClosesAtOnce()) OnOK();
  return true;
}

void CqemRecipientDialog::Fill() {
  m_bFilling = true;
  for (const Side side : {CqemRecipientSelection::kCandidates, CqemRecipientSelection::kRecipients}) {
    QTreeWidget* list = m_lists[side];
    list->clear();
    const auto& rows = m_selection.Rows(side);
    for (std::size_t row = 0; row < rows.size(); ++row) {
      auto* item = new QTreeWidgetItem(list, {CertText(*rows[row], 102), CertText(*rows[row], 104)});
      item->setSelected(m_selection.Selection(side).count(row) != 0);
    }
  }
  m_bFilling = false;
  Refresh();
}

void CqemRecipientDialog::Refresh() {
  CqemCertificate* detailed = m_selection.Detailed();
  static_cast<void>(CqemSetTextEnabled(m_detailsText, detailed ? CertText(*detailed, 101) : QString()));
  m_details->setEnabled(detailed != nullptr);
  m_add->setEnabled(m_selection.AddEnabled());
  m_remove->setEnabled(m_selection.RemoveEnabled());
  m_ok->setEnabled(m_selection.OkEnabled());
  m_cipher->setCurrentIndex(static_cast<int>(m_selection.CipherIndex()));
  m_mode->setCurrentIndex(static_cast<int>(m_selection.ModeIndex()));
  m_mode->setEnabled(m_selection.ModeEnabled());
}

void CqemRecipientDialog::Clicked(Side side) {
  std::set<std::size_t> rows;
  QTreeWidget* list = m_lists[side];
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    if (list->topLevelItem(row)->isSelected()) rows.insert(static_cast<std::size_t>(row));
  m_selection.Select(side, rows);
  m_bFilling = true;
  m_lists[side == CqemRecipientSelection::kCandidates ? 1 : 0]->clearSelection();
  m_bFilling = false;
  Refresh();
}

void CqemRecipientDialog::OnDetails() {
  if (CqemCertificate* certificate = m_selection.Detailed()) CqemShowCertificate(*certificate, this);
}

void CqemRecipientDialog::OnAdd() {
  if (m_selection.Add()) Fill();
}

void CqemRecipientDialog::OnRemove() {
  if (m_selection.Remove()) Fill();
}

void CqemRecipientDialog::OnFromFile() {
  const QByteArray filter = (CqemDialogText(303, "Zertifikat") + QStringLiteral(" (*.cer)|*.cer||")).toUtf8();
  CqemKernelFileDialog dialog(WindowHandle(), true, "cer", nullptr, filter.constData(), this);
  if (dialog.DoModal() != kDialogOk) return;
  static_cast<void>(AddFile(dialog.GetPathName()));
}

bool CqemRecipientDialog::AddFile(const QString& path) {
  const auto say = [&path](UINT number, const QString& reason) {
    const QString text = CqemDialogText(number).replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), reason);
    static_cast<void>(CqemKernelMessageBox(text.toUtf8().constData(), 0, nullptr));
    return false;
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return say(kTextRecipientFileUnreadable, file.errorString());
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return say(kTextRecipientFileUnreadable, file.errorString());
  CqemString content;
  if (!bytes.isEmpty() && content.SetBytes(bytes.constData(), static_cast<DWORD>(bytes.size())) != 1)
    return say(kTextRecipientFileUnreadable, QString());
  switch (m_selection.AddFromFile(content)) {
    case CqemRecipientSelection::FileOutcome::kNoCertificate:
      return say(kTextRecipientFileNoCertificate, QString());
    case CqemRecipientSelection::FileOutcome::kNotForEncryption:
      return say(kTextRecipientFileNotForEncryption, QString());
    case CqemRecipientSelection::FileOutcome::kAdded:
      break;
  }
  Fill();
  return true;
}

void CqemRecipientDialog::OnAddressBook() {
  CqemAddressBookSheet sheet(this);
  static_cast<void>(sheet.DoModal());
}

DWORD CqemRecipientDialog::AddRecipients(CqemCertList& list) {
  const DWORD added = m_selection.AddRecipients(list);
  Fill();
  return added;
}

void CqemRecipientDialog::OnOK() {
  m_result = m_selection.Finish();
  EndDialog(kDialogOk);
}
