// The certificate selection dialog.
#include "kernel/dialogs/cert_select_dialog.h"

#include <algorithm>
#include <memory>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/config/options_client.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/no_usable_certificate.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

constexpr DWORD kOptionTakeSingle = 0x03;
constexpr int kRoleImage = Qt::UserRole + 1;

QString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(kind, text));
  return CqemToQString(text);
}

// The two row icons: a plain certificate (0) and one for qualified signatures (1).
QIcon RowIcon(int image) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  painter.setBrush(image ? QColor(0x41, 0xAF, 0x48) : QColor(Qt::white));
  painter.drawRect(2, 3, 11, 9);
  return QIcon(pixmap);
}

}  // namespace

CqemCertSelectDialog::CqemCertSelectDialog(QWidget* parent, HWND parentWindow,
                                           CqemOptionsClient* options)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_pOptions(options),
      m_prompt(new CqemStatic("241", "", this)),
      m_summary(new CqemTextEdit("243", this)),
      m_list(new QTreeWidget(this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)),
      m_ok(new CqemButton("IDOK", "OK", this)),
      m_details(new CqemButton("3", "&Details ...", this)) {
  m_strTitle = CqemFromQString(QStringLiteral("Varentek Quillbox - ") +
                               CqemDialogText(11, "Zertifikat auswählen"));
  m_list->setObjectName(QStringLiteral("242"));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_prompt);
  layout->addWidget(m_list, 3);
  layout->addWidget(m_summary, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_details);
  buttons->addStretch(1);
  buttons->addWidget(m_ok);
  buttons->addWidget(m_cancel);
  layout->addLayout(buttons);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(m_list, &QTreeWidget::itemClicked, this, [this] { OnSelectionChanged(); });
  connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
}

int CqemCertSelectDialog::DoModal() {
  if (!m_pInput || m_pInput->GetCount() == 0) {
    CqemShowNoUsableCertificate(nullptr);
    return kDialogCancel;
  }
  return CqemCaptionDialog::DoModal();
}

bool CqemCertSelectDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  if (!m_pInput || m_pInput->GetCount() == 0) {
    CqemShowNoUsableCertificate(nullptr);
    EndDialog(kDialogCancel);
    return true;
  }
  CqemOptionsClient& options = m_pOptions ? *m_pOptions : CqemGetOptionsClient();
  bool takeSingle = false;
  if (!CqemSucceeded(options.GetBool(kOptionTakeSingle, takeSingle))) takeSingle = false;
  if (m_pInput->GetCount() == 1 && takeSingle) {
    static_cast<void>(m_output.AddCopyUnique(*m_pInput->GetAt(0)));
    EndDialog(kDialogOk);
    return true;
  }
  CqemCtlTextEnabler enabled;
  QString text;
  if (CqemFindDialogText(112, text)) m_ok->SetText(text);
  if (CqemFindDialogText(102, text)) m_cancel->SetText(text);
  m_list->setSelectionMode(m_bMultiple ? QAbstractItemView::MultiSelection
                                       : QAbstractItemView::SingleSelection);
  m_prompt->SetText(CqemDialogText(m_bMultiple ? 4895 : 4896));
  SetWindowText(CqemToQString(m_strTitle));

  const QString subjectHeader = CqemDialogText(409, "Ausgestellt für");
  const QString mailHeader = CqemDialogText(304, "E-Mail");
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({subjectHeader, mailHeader});
  const QFontMetrics metrics(m_list->font());
  int subjectWidth = metrics.horizontalAdvance(subjectHeader);
  int mailWidth = metrics.horizontalAdvance(mailHeader);
  for (DWORD i = 0; i < m_pInput->GetCount(); ++i) {
    CqemCertificate& certificate = *m_pInput->GetAt(i);
    const QString subject = CertText(certificate, 102);
    const QString mail = CertText(certificate, 104);
    subjectWidth = std::max(subjectWidth, metrics.horizontalAdvance(subject));
    mailWidth = std::max(mailWidth, metrics.horizontalAdvance(mail));
    // Without a key-usage extension a version 1 to 3 certificate counts as non-repudiation.
    const int image = CqemSucceeded(certificate.HasKeyUsage(0x40, 1)) ? 1 : 0;
    auto* item = new QTreeWidgetItem(m_list, {subject, mail});
    item->setIcon(0, RowIcon(image));
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    item->setData(0, kRoleImage, image);
  }
  m_list->setColumnWidth(0, subjectWidth + 40);
  m_list->setColumnWidth(1, mailWidth + 20);
  m_ok->setEnabled(false);
  m_details->setEnabled(false);
  return true;
}

int CqemCertSelectDialog::RowImage(int row) const {
  const QTreeWidgetItem* item = m_list->topLevelItem(row);
  return item ? item->data(0, kRoleImage).toInt() : -1;
}

void CqemCertSelectDialog::OnSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  CqemCertificate* certificate = nullptr;
  if (!selected.isEmpty() && m_pInput)
    certificate =
        m_pInput->GetAt(static_cast<DWORD>(selected.front()->data(0, Qt::UserRole).toULongLong()));
  CqemSetTextEnabled(m_summary, certificate ? CertText(*certificate, 101) : QString());
  m_ok->setEnabled(certificate != nullptr);
  m_details->setEnabled(certificate != nullptr);
}

void CqemCertSelectDialog::OnDetails() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  CqemCertificate* certificate = selected.isEmpty() || !m_pInput
                                     ? nullptr
                                     : m_pInput->GetAt(static_cast<DWORD>(
                                           selected.front()->data(0, Qt::UserRole).toULongLong()));
  if (!certificate) {
    m_ok->setEnabled(false);
    m_details->setEnabled(false);
    return;
  }
  CqemShowCertificate(*certificate, this);
}

void CqemCertSelectDialog::OnOK() {
  for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item->isSelected() || !m_pInput) continue;
    if (const CqemCertificate* certificate =
            m_pInput->GetAt(static_cast<DWORD>(item->data(0, Qt::UserRole).toULongLong())))
      static_cast<void>(m_output.Add(std::make_unique<CqemCertificate>(*certificate)));
  }
  EndDialog(kDialogOk);
}
