// The certificate viewer.
#include "kernel/dialogs/cert_viewer.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/base/string_table.h"
#include "core/cert/certificate.h"
#include "core/config/module.h"
#include "core/config/ocsp_request.h"
#include "core/trust/trust_anchors.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/dialogs/cert_collection.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/field_list_page.h"
#include "kernel/dialogs/kernel_file_dialog.h"
#include "kernel/dialogs/ocsp_query_dialog.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"
#include "platform/ui/qt/message_box.h"

// Shows one certificate on three tabs and lets the user save it, query its online status and open
// its issuers. The constructor builds the controls and connects their signals; OnInitDialog then
// looks for missing issuers and calls FillPages, so the certificate must be set before DoModal.
// Tree rows lead back to the data: a details row holds the index of its record in m_records, a
// path row a plain pointer to its certificate. The selection handlers read these to fill the text
// fields below the trees. Opening an issuer runs a second dialog of the same class on top of the
// first.
struct CqemCertViewDialog::Detail {
  QString name;
  QString value;
  QString text;
};

namespace {

// Lies one above Qt::UserRole, under which the details rows keep their record index, so the two
// kinds of row data stay apart.
constexpr int kRoleCertificate = Qt::UserRole + 1;
constexpr UINT kTextNotWritten = 9620;  // the image could not be saved

// The kind picks the text: 102 fills the subject field and the path labels, 103 the issuer field,
// 106 the purposes and 101 the description below the path. The result code is dropped, so after a
// failure the page shows whatever the text holds, without a message.
QString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(kind, text));
  return CqemToQString(text);
}

QString TimeText(const CqemTime& time) {
  CqemString text;
  static_cast<void>(time.Format(text, ""));
  return CqemToQString(text);
}

// The path's name of an issuer, by its kind.
QString IssuerKindText(BYTE kind) {
  switch (kind) {
    case CqemCertificate::kRootIssued:
      return CqemDialogText(404, "Wurzelzertifikat (Root)");
    case CqemCertificate::kSelfIssued:
      return CqemDialogText(405, "Selbst ausgestelltes Zertifikat");
    case CqemCertificate::kCaCertificate:
      return CqemDialogText(403, "CA-Zertifikat");
    default:
      return CqemDialogText(401, "Zertifikat");
  }
}

// Must mirror the storing side: FillPages and AddIssuers write the pointer as void*, so it has to
// be read back as void* before the cast. A null item gives null, which the callers test.
CqemCertificate* CertificateOf(QTreeWidgetItem* item) {
  return item ? static_cast<CqemCertificate*>(item->data(0, kRoleCertificate).value<void*>())
              : nullptr;
}

}  // namespace

CqemCertViewDialog::CqemCertViewDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_tabs(new QTabWidget(this)),
      m_subject(new CqemEdit("539", this)),
      m_issuer(new CqemEdit("540", this)),
      m_validFrom(new CqemEdit("572", this)),
      m_validUntil(new CqemEdit("571", this)),
      m_purposes(new CqemTextEdit("243", this)),
      m_keyHint(new CqemStatic("414", "", this)),
      m_save(new CqemButton("421", CqemDialogText(4870, "Speichern"), this)),
      m_online(new CqemButton("427", "Online-Status", this)),
      m_show(new QComboBox(this)),
      m_details(new QTreeWidget(this)),
      m_detailText(new CqemTextEdit("419", this)),
      m_path(new QTreeWidget(this)),
      m_pathDetails(new CqemTextEdit("423", this)),
      m_pathView(new CqemButton("422", CqemDialogText(4108, "Zertifikat anzeigen"), this)) {
  m_tabs->setObjectName(QStringLiteral("401"));
  for (CqemEdit* edit : {m_subject, m_issuer, m_validFrom, m_validUntil}) edit->setReadOnly(true);

  auto* general = new QWidget;
  general->setObjectName(QStringLiteral("402"));
  auto* grid = new QGridLayout(general);
  grid->addWidget(m_purposes, 0, 0, 1, 2);
  grid->addWidget(new CqemStatic("405", CqemDialogText(4879, "Ausgestellt für"), general), 1, 0);
  grid->addWidget(m_subject, 1, 1);
  grid->addWidget(new CqemStatic("406", CqemDialogText(4880, "Ausgestellt von"), general), 2, 0);
  grid->addWidget(m_issuer, 2, 1);
  grid->addWidget(new CqemStatic("407", CqemDialogText(4881, "Gültig ab"), general), 3, 0);
  grid->addWidget(m_validFrom, 3, 1);
  grid->addWidget(new CqemStatic("408", CqemDialogText(844, "bis"), general), 4, 0);
  grid->addWidget(m_validUntil, 4, 1);
  grid->addWidget(m_keyHint, 5, 0, 1, 2);
  auto* generalButtons = new QHBoxLayout;
  generalButtons->addStretch(1);
  generalButtons->addWidget(m_online);
  generalButtons->addWidget(m_save);
  grid->addLayout(generalButtons, 6, 0, 1, 2);
  m_save->setParent(general);
  m_online->setParent(general);

  auto* details = new QWidget;
  auto* detailsLayout = new QVBoxLayout(details);
  m_show->setObjectName(QStringLiteral("418"));
  detailsLayout->addWidget(m_show);
  CqemSetUpFieldColumns(m_details);
  detailsLayout->addWidget(m_details, 3);
  detailsLayout->addWidget(m_detailText, 1);

  auto* path = new QWidget;
  auto* pathLayout = new QVBoxLayout(path);
  m_path->setObjectName(QStringLiteral("420"));
  m_path->setHeaderHidden(true);
  m_path->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pathLayout->addWidget(m_path, 3);
  pathLayout->addWidget(m_pathDetails, 1);
  pathLayout->addWidget(m_pathView, 0, Qt::AlignRight);

  // This order fixes the tab positions 0, 1 and 2, which OnInitDialog and OnTabChanged use as
  // plain numbers; a tab put in between means changing both.
  m_tabs->addTab(general, QStringLiteral("Allgemein"));
  m_tabs->addTab(details, QStringLiteral("Details"));
  m_tabs->addTab(path, QStringLiteral("Zertifizierungspfad"));
  // Every tab's name whole: the dialog is as wide as its tabs, none hidden behind scroll arrows.
  m_tabs->setElideMode(Qt::ElideNone);
  m_tabs->setUsesScrollButtons(false);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  auto* close = new CqemButton("IDOK", "OK", this);
  layout->addWidget(close, 0, Qt::AlignRight);

  connect(close, &QPushButton::clicked, this, [this] { EndDialog(kDialogOk); });
  // The first addTab has already made tab 0 current before this connection exists, so OnTabChanged
  // does not run while the dialog is being built.
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int i) { OnTabChanged(i); });
  connect(m_details, &QTreeWidget::itemSelectionChanged, this,
          [this] { OnDetailSelectionChanged(); });
  connect(m_path, &QTreeWidget::itemSelectionChanged, this, [this] { OnPathSelectionChanged(); });
  // Collapsing is refused: the path stays open.
  connect(m_path, &QTreeWidget::itemCollapsed, this,
          [](QTreeWidgetItem* item) { item->setExpanded(true); });
  connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
  connect(m_online, &QPushButton::clicked, this, [this] { OnOnlineStatus(); });
  connect(m_pathView, &QPushButton::clicked, this, [this] { OnViewPathCertificate(); });
}

CqemCertViewDialog::~CqemCertViewDialog() = default;

// The order matters: the issuer search comes before FillPages, which draws the path from
// m_issuers, and before the online check, which needs at least one issuer. All steps read
// m_pCertificate, so without one the set-up ends with false.
bool CqemCertViewDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog() || !m_pCertificate) return false;
  CqemCtlTextEnabler enabled;
  SetWindowText(CqemDialogText(4884, "Zertifikat"));
  QString text;
  // Where a text is not found, the control keeps the label that the constructor gave it.
  if (CqemFindDialogText(201, text)) m_tabs->setTabText(0, text);
  if (CqemFindDialogText(202, text)) m_tabs->setTabText(1, text);
  if (CqemFindDialogText(4110, text)) m_tabs->setTabText(2, text);
  if (CqemFindDialogText(4870, text)) m_save->SetText(text);
  if (CqemFindDialogText(4109, text)) m_online->SetText(text);
  if (CqemFindDialogText(4882, text)) m_keyHint->SetText(text);
  // The hint appears just for a certificate that has a container name.
  m_keyHint->setVisible(!m_pCertificate->m_containerName.IsEmpty());
  m_pathView->setEnabled(false);
  m_online->setVisible(false);

  // A missing issuer is looked for among the anchors and the cards; a self-issued
  // certificate is its own issuer.
  if (m_pCertificate->m_issuers.GetCount() == 0 &&
      !m_pCertificate->m_issuerName.IsEqual(m_pCertificate->m_subjectName)) {
    // Both sources are gathered in m_candidates before FindIssuers searches it. The results are
    // dropped on purpose of display: if one source gives nothing, the search goes on with the
    // other, and if no issuer turns up, the path shows the certificate alone.
    static_cast<void>(CqemInitTrustAnchors(m_candidates, 0));
    static_cast<void>(CollectCardCertificates(m_candidates, 0xFFFFFFFFu));
    static_cast<void>(m_pCertificate->FindIssuers(&m_candidates));
  }
  FillPages();
  // The online status only when the OCSP front module can give one for this certificate.
  if (m_pOcspModule && m_pOcspModule->m_bLoaded && m_pCertificate->m_issuers.GetCount() > 0) {
    CqemOcspRequest request(m_pOcspModule, 0);
    // Only the success of the request counts here; the status itself is not kept. m_bOnline
    // remembers the outcome so that OnTabChanged can show the button again without a new request.
    m_bOnline = CqemSucceeded(request.RequestStatus(m_pCertificate->m_der));
    m_online->setVisible(m_bOnline);
  }
  return true;
}

void CqemCertViewDialog::OnOnlineStatus() {
  // The flag is set only after OnInitDialog found a loaded module and a certificate with an
  // issuer, so it also vouches for the two pointers passed on.
  if (m_bOnline)
    CqemRunOcspQuery(this, WindowHandle(), m_pCertificate, m_pOcspModule, m_nOcspPollMs);
}

// The lists, the records and the path are cleared before they are filled, so a further call would
// replace the rows and not double them.
void CqemCertViewDialog::FillPages() {
  CqemCertificate& cert = *m_pCertificate;
  m_subject->SetText(CertText(cert, 102));
  m_issuer->SetText(CertText(cert, 103));
  m_validFrom->SetText(TimeText(cert.m_notBefore));
  m_validUntil->SetText(TimeText(cert.m_notAfter));
  // A value longer than its field shows its beginning (the local time before the UTC part).
  for (CqemEdit* edit : {m_subject, m_issuer, m_validFrom, m_validUntil}) edit->setCursorPosition(0);
  QString purposes = CertText(cert, 106);
  CqemStringTable attributes;
  // The heading is added only when the listing succeeds and has rows, so it does not stand above
  // an empty list. The value is taken from column 2; a missing cell still gives a line, holding
  // just the tab.
  if (cert.HasAttributes() && CqemSucceeded(cert.ListAttributes(attributes)) &&
      attributes.GetCount() > 0) {
    purposes += CqemDialogText(5224, "Hinweis zu Attributen") + QStringLiteral(":\r\n");
    for (DWORD i = 0; i < attributes.GetCount(); ++i) {
      const CqemString* value = attributes.GetCell(i, 2);
      purposes += QStringLiteral("\t") + (value ? CqemToQString(*value) : QString()) +
                  QStringLiteral("\r\n");
    }
  }
  m_purposes->SetText(purposes);

  m_show->clear();
  // This is the box's one entry, and the box is disabled below: the rows are listed without a
  // filter.
  m_show->addItem(CqemDialogText(4113, "<Alle>"));
  m_show->setCurrentIndex(0);
  m_show->setEnabled(false);
  CqemStringTable rows;
  static_cast<void>(cert.DescribeFields(rows));
  m_records.clear();
  m_details->clear();
  for (DWORD i = 0; i < rows.GetCount(); ++i) {
    // Rows of caption, title, value on one line, detail.
    const auto cell = [&](DWORD c) {
      const CqemString* s = rows.GetCell(i, c);
      return s ? CqemToQString(*s) : QString();
    };
    // The title wins over the caption: cells "Subject", "Owner" are listed as "Owner", while
    // "Subject" with an empty title is listed as "Subject".
    Detail record{cell(1).isEmpty() ? cell(0) : cell(1), cell(2), cell(3)};
    auto* item = new QTreeWidgetItem(m_details, {record.name, record.value});
    // Taken before push_back, the size is the index that the new record will get: 0 for the first
    // row, 1 for the second. The records must keep their order as long as the rows exist.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(m_records.size()));
    m_records.push_back(std::move(record));
  }

  m_path->clear();
  auto* root = new QTreeWidgetItem(
      m_path, {CqemDialogText(401, "Zertifikat") + QStringLiteral(": ") + CertText(cert, 102)});
  // The row borrows the certificate; neither the tree nor its rows free it, so it has to live as
  // long as the dialog.
  root->setData(0, kRoleCertificate, QVariant::fromValue<void*>(&cert));
  AddIssuers(root, cert);
  root->setExpanded(true);
}

// Works depth first: each issuer becomes a child of the certificate it issued, and its own issuers
// go below it. A certificate issued by A, which was issued by B, gives three nested rows; two
// issuers of one certificate become siblings. The recursion stops at a certificate whose issuer
// list is empty.
void CqemCertViewDialog::AddIssuers(QTreeWidgetItem* parent, const CqemCertificate& certificate) {
  for (DWORD i = 0; i < certificate.m_issuers.GetCount(); ++i) {
    CqemCertificate* issuer = certificate.m_issuers.GetAt(i);
    if (!issuer) continue;
    auto* item = new QTreeWidgetItem(
        parent, {IssuerKindText(issuer->m_bKind) + QStringLiteral(": ") + CertText(*issuer, 102)});
    item->setData(0, kRoleCertificate, QVariant::fromValue<void*>(issuer));
    AddIssuers(item, *issuer);
    parent->setExpanded(true);
    item->setExpanded(true);
  }
}

// The online button is tied to tab 0 and to the outcome stored by OnInitDialog. On the details tab
// the first row is selected if none is, which runs OnDetailSelectionChanged and so fills the text
// field; a selection made earlier is kept.
void CqemCertViewDialog::OnTabChanged(int index) {
  m_online->setVisible(index == 0 && m_bOnline && m_pCertificate &&
                       m_pCertificate->m_issuers.GetCount() > 0);
  if (index == 1 && m_details->topLevelItemCount() > 0 && m_details->selectedItems().isEmpty())
    m_details->topLevelItem(0)->setSelected(true);
}

// With no single selected row, or an index beyond the records, an empty text is passed on, so the
// text of an earlier row is not handed over again.
void CqemCertViewDialog::OnDetailSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_details->selectedItems();
  QString text;
  if (selected.size() == 1) {
    const auto index = selected.front()->data(0, Qt::UserRole).toULongLong();
    if (index < m_records.size()) text = m_records[index].text;
  }
  CqemSetTextEnabled(m_detailText, text);
}

void CqemCertViewDialog::OnPathSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_path->selectedItems();
  CqemCertificate* node = selected.isEmpty() ? nullptr : CertificateOf(selected.front());
  CqemSetTextEnabled(m_pathDetails, node ? CertText(*node, 101) : QString());
  // The root row stands for the certificate already on view, so the button is enabled for its
  // issuers but not for the root itself.
  m_pathView->setEnabled(node && node != m_pCertificate);
}

// Repeats the button's condition, so a call without a usable selection does nothing. The inner
// dialog is given the certificate but no OCSP module, hence it offers no online status. DoModal
// returns before the local viewer is destroyed, and this dialog stays open beneath it.
void CqemCertViewDialog::OnViewPathCertificate() {
  const QList<QTreeWidgetItem*> selected = m_path->selectedItems();
  CqemCertificate* node = selected.isEmpty() ? nullptr : CertificateOf(selected.front());
  if (!node || node == m_pCertificate) return;
  CqemCertViewDialog viewer(this, WindowHandle());
  viewer.m_pCertificate = node;
  viewer.DoModal();
}

// The ending is appended before the clean-up and counts towards the limit: a subject of 255
// characters plus ".cer" gives exactly 259, provided that the clean-up keeps the length. Without a
// certificate the name is empty.
QString CqemCertViewDialog::ProposedFileName() const {
  if (!m_pCertificate) return {};
  CqemString name;
  static_cast<void>(m_pCertificate->BuildStatusText(102, name));
  name.Append(".cer");
  static_cast<void>(name.MakeFileNameSafe());
  return CqemToQString(name).left(259);
}

void CqemCertViewDialog::OnSave() {
  if (!m_pCertificate) return;
  // The name and the filter are kept in local arrays because the dialog is given bare pointers
  // into them; temporaries would be gone before DoModal runs.
  const QByteArray proposed = ProposedFileName().toUtf8();
  const QByteArray filter =
      (CqemDialogText(4119, "Zertifikate (*.cer)") + QStringLiteral("|*.cer||")).toUtf8();
  CqemKernelFileDialog dialog(WindowHandle(), false, "cer", proposed.constData(),
                              filter.constData(), this);
  if (dialog.DoModal() != 1) return;
  // The result can be dropped because SaveTo reports a failure to the user itself.
  static_cast<void>(SaveTo(dialog.GetPathName()));
}

// Needs a certificate, which OnSave has checked. The conditions run in order: open, write with the
// full length confirmed, then commit. QSaveFile puts the data under the final name only at commit,
// so a failure before that leaves a file already there as it was.
DWORD CqemCertViewDialog::SaveTo(const QString& path) {
  QSaveFile file(path);
  const CqemString& der = m_pCertificate->m_der;
  if (file.open(QIODevice::WriteOnly) &&
      file.write(reinterpret_cast<const char*>(der.GetData()), der.GetLength()) ==
          static_cast<qint64>(der.GetLength()) &&
      file.commit())
    return 0x21000001u;
  file.cancelWriting();
  const QByteArray message =
      (CqemDialogText(kTextNotWritten, "Die Datei konnte nicht geschrieben werden:\n") + path)
          .toUtf8();
  static_cast<void>(CqemKernelMessageBox(message.constData(), MB_ICONERROR, nullptr));
  return 0;
}

// The certificate is borrowed for the length of the modal call. No OCSP module is set, so the
// online button stays hidden in this viewer.
int CqemShowCertificate(CqemCertificate& certificate, QWidget* parent) {
  CqemCertViewDialog viewer(parent);
  viewer.m_pCertificate = &certificate;
  return viewer.DoModal();
}
