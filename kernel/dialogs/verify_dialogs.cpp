// The verification result and detail dialogs.
#include "kernel/dialogs/verify_dialogs.h"

#include <atomic>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTabBar>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/cert/certificate.h"
#include "core/cms/signer_info.h"
#include "core/der/time_value.h"
#include "core/timestamp/time_stamp_token.h"
#include "core/cms/time_stamp_token_list.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/ocsp_query_dialog.h"
#include "kernel/dialogs/tsp_sheet.h"
#include "kernel/kernel_texts.h"
#include "kernel/signer.h"
#include "kernel/verify_job.h"
#include "kernel/wrap_iqem_job.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

// The kernel-wide mark of an open result dialog.
std::atomic<bool> g_resultOpen{false};

QString CertificateText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  return static_cast<LONG>(certificate.BuildStatusText(kind, text)) > 0 ? CqemToQString(text) : QString();
}

QString TimeText(const CqemTime& time) {
  CqemString text;
  return CqemSucceeded(time.Format(text, "")) ? CqemToQString(text) : QString();
}

// The job's caption, else the product's name; then " - " and text 4150 when there is one.
QString Title(CqemWrapIqemJob* job, UINT suffix) {
  QString title = QStringLiteral("Varentek Quillbox");
  if (job) {
    const CqemString caption = job->GetCaption();
    if (!caption.IsEmpty()) title = CqemToQString(caption);
  }
  QString text;
  if (CqemFindDialogText(suffix, text)) title += QStringLiteral(" - ") + text;
  return title;
}

CqemSignerInfo* SignerAt(CqemSigner* signer, DWORD n) {
  return signer ? signer->m_signedData.m_signerInfos.GetSigner(n) : nullptr;
}

CqemCertificate* CertificateOf(CqemSignerInfo* signer) {
  return signer && !signer->m_signerCertificate.m_der.IsEmpty() ? &signer->m_signerCertificate : nullptr;
}

}  // namespace

std::vector<CqemVerifyDetailItem> CqemVerifyDetailItems(CqemSigner& verified, DWORD n) {
  std::vector<CqemVerifyDetailItem> items;
  CqemSignerInfo* signer = SignerAt(&verified, n);
  if (!signer) return items;
  CqemCertificate* own = CertificateOf(signer);
  const auto failed = [](const CqemCertificate& certificate) {
    return (certificate.m_dwDetailFlags & 1) && certificate.m_dwStatusWord >= 0xC0000000u;
  };
  if (own) {
    CqemVerifyDetailItem item;
    item.kind = 4 | (failed(*own) ? CqemVerifyDetailItem::kFailed : 0);
    item.name = CertificateText(*own, 102);
    item.value = CqemDialogText(5506, "Signaturzertifikat");
    item.text = CertificateText(*own, 112);
    if (item.text.isEmpty()) item.text = CertificateText(*own, 101);
    items.push_back(item);
  }
  CqemCertList& certificates = verified.m_signedData.m_certificates;
  for (DWORD i = 0; i < certificates.GetCount(); ++i) {
    CqemCertificate* certificate = certificates.GetAt(i);
    if (!certificate || (own && certificate->m_der.IsEqual(own->m_der) == QEM_S_OK)) continue;
    CqemVerifyDetailItem item;
    item.kind = 3 | (failed(*certificate) ? CqemVerifyDetailItem::kFailed : 0);
    item.name = CertificateText(*certificate, 102);
    item.value = CertificateText(*certificate, 1);
    item.text = CertificateText(*certificate, 101);
    item.index = i;
    items.push_back(item);
  }
  CqemTimeStampTokenList& tokens = signer->GetTimeStampTokens();
  for (DWORD i = 0; i < tokens.GetCount(); ++i) {
    CqemTimeStampToken* token = tokens.GetAt(i);
    if (!token) continue;
    CqemVerifyDetailItem item;
    const bool verifiedToken = (token->m_dwStatusBits & CqemTimeStampToken::kVerified) != 0;
    item.kind = 16 | (verifiedToken ? 0 : CqemVerifyDetailItem::kFailed);
    item.name = CqemDialogText(5119, "Zeitstempel");
    CqemTime time;
    if (CqemSucceeded(token->GetTime(time))) item.value = TimeText(time);
    CqemString report;
    if (CqemSucceeded(token->AppendReport(report))) item.text = CqemToQString(report);
    item.index = i;
    items.push_back(item);
  }
  return items;
}

int CqemVerifyDetailImage(LONG kind) noexcept {
  const LONG plain = kind & ~CqemVerifyDetailItem::kFailed;
  switch (plain) {
    case 4:
      return 1;
    case 16:
      return 5;
    case 48:
      return 4;
    case 256:
      return 2;
    default:
      return (kind & CqemVerifyDetailItem::kFailed) ? 0 : 3;
  }
}

// ---------------------------------------------------------------- result dialog

CqemVerifyResultDialog::CqemVerifyResultDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_tabs(new QTabBar(this)),
      m_text(new CqemTextEdit("243", this)),
      m_details(new CqemButton("143", "&Details ...", this)),
      m_showData(new CqemButton("144", "Daten anzeigen", this)),
      m_online(new CqemButton("470", "Online-Status", this)),
      m_report(new CqemButton("570", "Bericht", this)),
      m_close(new CqemButton("IDCANCEL", "Schließen", this)) {
  m_tabs->setObjectName(QStringLiteral("tab"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(m_text, 1);
  auto* buttons = new QHBoxLayout;
  for (CqemButton* button : {m_details, m_showData, m_online, m_report}) buttons->addWidget(button);
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(560, 420);
  connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) { OnSelChangeTab(index); });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(m_online, &QPushButton::clicked, this, [this] { OnOnlineStatus(); });
  connect(m_report, &QPushButton::clicked, this, [this] { OnReport(); });
  connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
}

CqemVerifyResultDialog::~CqemVerifyResultDialog() = default;

void CqemVerifyResultDialog::OnReport() {
  if (!m_pJob || !m_pSigner || !m_report->isEnabled()) return;
  CqemReportVerification(*m_pJob, *m_pSigner, CqemFromQString(m_strDataFile));
}

int CqemVerifyResultDialog::DoModal() {
  bool expected = false;
  if (!g_resultOpen.compare_exchange_strong(expected, true)) {
    const CqemString text = CqemKernelText(900);
    static_cast<void>(CqemKernelMessageBox(text.GetText(), 0, "Varentek Quillbox"));
    return kDialogCancel;
  }
  struct Clear {
    ~Clear() { g_resultOpen = false; }
  } clear;
  return CqemCaptionDialog::DoModal();
}

CqemCertificate* CqemVerifyResultDialog::SignerCertificate(int signer) const {
  return signer < 0 ? nullptr : CertificateOf(SignerAt(m_pSigner, static_cast<DWORD>(signer)));
}

bool CqemVerifyResultDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  CqemSetLanguageText(m_close, 101);
  CqemSetLanguageText(m_details, 111);
  CqemSetLanguageText(m_showData, 5105);
  CqemSetLanguageText(m_online, 4109);
  CqemSetLanguageText(m_report, 5444);
  SetWindowText(Title(m_pJob, 4150));

  const QSignalBlocker quiet(m_tabs);
  m_tabs->addTab(CqemDialogText(4097, "Zusammenfassung"));
  CqemString summary;
  if (m_pSigner && m_pSigner->BuildReportText(0, summary) == QEM_S_OK) {
    m_strSummary = CqemToQString(summary);
    const DWORD count = m_pSigner->m_signedData.m_signerInfos.GetCount();
    for (DWORD n = 0; n < count; ++n) {
      CqemCertificate* certificate = SignerCertificate(static_cast<int>(n));
      const QString title = certificate ? CertificateText(*certificate, 102) : QString();
      m_tabs->addTab(title.isEmpty() ? CqemDialogText(5506, "Unbekannter Unterzeichner") : title);
    }
  } else {
    m_strSummary = CqemDialogText(4107, "Kein Prüfergebnis vorhanden.");
  }
  m_tabs->setCurrentIndex(0);
  OnSelChangeTab(0);
  // The shown data is confirmed by the viewer's own check, which this dialog does not run.
  m_showData->setEnabled(false);
  // A report the job did not ask for is offered when the installation has the report module.
  CqemString marker;
  const bool asked = m_pJob && CqemSucceeded(m_pJob->GetString(0x80008000u, marker)) && !marker.IsEmpty();
  const bool offer = m_pJob && m_pSigner && !asked && CqemVerifyReportModuleAvailable();
  m_report->setVisible(offer);
  m_report->setEnabled(offer);
  return true;
}

void CqemVerifyResultDialog::OnSelChangeTab(int index) {
  CqemCtlTextEnabler enabled;
  if (index <= 0) {
    m_pCurrent = nullptr;
    m_details->setVisible(false);
    m_online->setVisible(false);
    m_text->SetText(m_strSummary);
    return;
  }
  const DWORD signer = static_cast<DWORD>(index - 1);
  CqemString report;
  QString text;
  if (m_pSigner && m_pSigner->BuildReportText(signer + 1, report) == QEM_S_OK) text = CqemToQString(report);
  m_pCurrent = SignerCertificate(index - 1);
  const bool online = m_pCurrent && m_pOcspModule && m_pCurrent->m_issuers.GetCount() > 0;
  if (m_pCurrent) {
    text += CertificateText(*m_pCurrent, 112) + QStringLiteral("\r\n");
    if (online) text += QStringLiteral("\t") + CqemDialogText(4174) + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
  }
  m_online->setVisible(online);
  m_details->setVisible(true);
  m_text->SetText(text);
}

void CqemVerifyResultDialog::OnDetails() {
  const int index = m_tabs->currentIndex();
  if (index < 1 || !m_pSigner) return;
  CqemVerifyDetailDialog details(this, WindowHandle());
  details.m_pSigner = m_pSigner;
  details.m_pJob = m_pJob;
  details.m_dwSigner = static_cast<DWORD>(index - 1);
  static_cast<void>(details.DoModal());
}

void CqemVerifyResultDialog::OnOnlineStatus() {
  if (!m_pCurrent || !m_pOcspModule) return;
  static_cast<void>(CqemRunOcspQuery(this, WindowHandle(), m_pCurrent, m_pOcspModule, m_nOcspPollMs));
}

// ---------------------------------------------------------------- detail dialog

CqemVerifyDetailDialog::CqemVerifyDetailDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_list(new QTreeWidget(this)),
      m_text(new CqemTextEdit("243", this)),
      m_hint(new CqemStatic("582", "", this)),
      m_details(new CqemButton("3", "&Details ...", this)),
      m_close(new CqemButton("IDCANCEL", "Schließen", this)) {
  m_list->setObjectName(QStringLiteral("242"));
  m_list->setRootIsDecorated(false);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addWidget(m_text, 1);
  layout->addWidget(m_hint);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_details);
  buttons->addStretch(1);
  buttons->addWidget(m_close);
  layout->addLayout(buttons);
  resize(520, 420);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (m_details->isEnabled()) OnDetails();
  });
  connect(m_details, &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
}

CqemVerifyDetailDialog::~CqemVerifyDetailDialog() = default;

bool CqemVerifyDetailDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  m_details->setEnabled(false);
  CqemSetLanguageText(m_close, 108);
  CqemSetLanguageText(m_details, 111);
  SetWindowText(Title(m_pJob, 4150));
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({CqemDialogText(301, "Name"), CqemDialogText(302, "Wert")});
  m_list->setColumnWidth(0, 160);
  m_list->setColumnWidth(1, 160);
  if (m_pSigner) m_items = CqemVerifyDetailItems(*m_pSigner, m_dwSigner);
  for (size_t i = 0; i < m_items.size(); ++i) {
    auto* row = new QTreeWidgetItem(m_list, {m_items[i].name, m_items[i].value});
    row->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    row->setData(0, Qt::UserRole + 1, CqemVerifyDetailImage(m_items[i].kind));
  }
  return true;
}

int CqemVerifyDetailDialog::RowImage(int row) const {
  const QTreeWidgetItem* item = m_list->topLevelItem(row);
  return item ? item->data(0, Qt::UserRole + 1).toInt() : -1;
}

const CqemVerifyDetailItem* CqemVerifyDetailDialog::Selected() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return nullptr;
  const size_t index = static_cast<size_t>(selected.front()->data(0, Qt::UserRole).toULongLong());
  return index < m_items.size() ? &m_items[index] : nullptr;
}

void CqemVerifyDetailDialog::OnSelectionChanged() {
  CqemCtlTextEnabler enabled;
  const CqemVerifyDetailItem* item = Selected();
  const LONG kind = item ? item->kind & ~CqemVerifyDetailItem::kFailed : 0;
  m_text->SetText(item ? item->text : QString());
  QString hint;
  bool opens = false;
  if ((kind >= 1 && kind <= 5) || kind == 16 || kind == 48) {
    opens = true;
  } else if (kind == 512 || kind == 1024) {
    hint = CqemDialogText(5496).replace(QStringLiteral("%1"), QStringLiteral("Varentek Quillbox Viewer"));
    opens = true;
  } else if (kind == 768) {
    hint = CqemDialogText(5060).replace(QStringLiteral("%1"), QStringLiteral("Varentek Quillbox Viewer"));
  }
  m_hint->SetText(hint);
  m_details->setEnabled(opens);
}

void CqemVerifyDetailDialog::OnDetails() {
  const CqemVerifyDetailItem* item = Selected();
  if (!item || !m_pSigner) return;
  CqemSignerInfo* signer = SignerAt(m_pSigner, m_dwSigner);
  switch (item->kind & ~CqemVerifyDetailItem::kFailed) {
    case 3:
      if (CqemCertificate* certificate = m_pSigner->m_signedData.m_certificates.GetAt(item->index))
        static_cast<void>(CqemShowCertificate(*certificate, this));
      break;
    case 4:
      if (CqemCertificate* certificate = CertificateOf(signer)) static_cast<void>(CqemShowCertificate(*certificate, this));
      break;
    case 16:
      if (signer)
        if (CqemTimeStampToken* token = signer->GetTimeStampTokens().GetAt(item->index)) {
          CqemTspSheet sheet(*token, this, WindowHandle());
          static_cast<void>(sheet.DoModal());
        }
      break;
    default:  // objects this dialog does not list open nothing
      break;
  }
}

void CqemShowVerifyResult(DWORD parentWindow, const CqemString& dataFile, CqemSigner& verified) {
  if (!QApplication::instance() || QApplication::instance()->thread() != QThread::currentThread()) return;
  CqemVerifyResultDialog dialog(nullptr, reinterpret_cast<HWND>(static_cast<UINT_PTR>(parentWindow)));
  dialog.m_pSigner = &verified;
  dialog.m_pJob = verified.m_pJob;
  dialog.m_strDataFile = CqemToQString(dataFile);
  static_cast<void>(dialog.DoModal());
}
