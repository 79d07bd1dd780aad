// The signing key's lines of the signature request dialogs.
#include "kernel/dialogs/signer_lines.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>

#include "kernel/base/wrap_iqem_job.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/dialogs/sign_request.h"
#include "platform/suite/ctl/controls.h"

// The id goes in as decimal text, so 4253 becomes the name "4253".
CqemEdit* CqemReadOnlyField(int id, QWidget* parent) {
  auto* field = new CqemEdit(QString::number(id), parent);
  field->setReadOnly(true);
  return field;
}

// C++ runs these initialisers in the order the members are declared, not in the order written
// here. Moving a member in the class therefore changes the order in which the children are made,
// and with it the tab order.
CqemSignerLines::CqemSignerLines(const CqemSignerLineIds& ids, QWidget* parent)
    : m_applicationLabel(new CqemStatic("", "Anwendung", parent)),
      m_application(CqemReadOnlyField(ids.application, parent)),
      m_applicationText(CqemReadOnlyField(ids.applicationText, parent)),
      m_cardLabel(new CqemStatic("", CqemDialogText(407, "Karte"), parent)),
      m_card(CqemReadOnlyField(ids.card, parent)),
      m_cardText(CqemReadOnlyField(ids.cardText, parent)),
      m_readerLabel(new CqemStatic("", CqemDialogText(408, "Kartenleser"), parent)),
      m_reader(CqemReadOnlyField(ids.reader, parent)),
      m_pinLabel(new CqemStatic("", CqemDialogText(5103, "Erforderliche PIN"), parent)),
      m_pin(CqemReadOnlyField(ids.pin, parent)),
      m_certificateLabel(new CqemStatic("", CqemDialogText(5102, "Zertifikat"), parent)),
      m_certificate(CqemReadOnlyField(ids.certificate, parent)),
      m_dataLabel(new CqemStatic("", CqemDialogText(5104, "Daten"), parent)) {}

void CqemSignerLines::Place(QGridLayout& grid, QWidget* data, QWidget* second) const {
  // Shared by the calls of add below, each of which moves it on by one or two rows. With a second
  // data widget the rows are application 0 and 1, card 2 and 3, reader 4, PIN 5, certificate 6,
  // data 7 and 8.
  int row = 0;
  const auto add = [&](CqemStatic* label, QWidget* first, QWidget* below = nullptr) {
    grid.addWidget(label, row, 0);
    grid.addWidget(first, row++, 1);
    if (below) grid.addWidget(below, row++, 1);
  };
  add(m_applicationLabel, m_application, m_applicationText);
  add(m_cardLabel, m_card, m_cardText);
  add(m_readerLabel, m_reader);
  add(m_pinLabel, m_pin);
  add(m_certificateLabel, m_certificate);
  add(m_dataLabel, data, second);
}

// The application label is built with a fixed German text, so this call is what first gives it a
// numbered text; the others repeat the numbers they were built with.
void CqemSignerLines::SetLanguageTexts() const {
  CqemSetLanguageText(m_applicationLabel, 5101);
  CqemSetLanguageText(m_cardLabel, 407);
  CqemSetLanguageText(m_readerLabel, 408);
  CqemSetLanguageText(m_pinLabel, 5103);
  CqemSetLanguageText(m_certificateLabel, 5102);
  CqemSetLanguageText(m_dataLabel, 5104);
}

// The data line is left out because its fields belong to the dialog, which fills them itself.
void CqemSignerLines::Show(const CqemSignRequest& request) const {
  m_application->SetText(CqemToQString(request.m_strApplication));
  m_applicationText->SetText(CqemToQString(request.m_strApplicationText));
  m_card->SetText(CqemToQString(request.m_strCardName));
  m_cardText->SetText(CqemToQString(request.m_strCardText));
  m_reader->SetText(CqemToQString(request.m_strReader));
  m_pin->SetText(CqemToQString(request.m_strPin));
  m_certificate->SetText(CqemToQString(request.m_strCertificate));
}

namespace {

// The boxes' labels in the language chosen.
constexpr UINT kTimeStampText = 10701, kOcspText = 10702, kAttributeCertsText = 10703;

// The id also becomes the Qt object name, so findChild can reach the time stamp box as "568".
QCheckBox* Box(int id, const QString& text, QWidget* parent) {
  auto* box = new QCheckBox(text, parent);
  box->setObjectName(QString::number(id));
  return box;
}

}  // namespace

CqemSignatureOptionBoxes::CqemSignatureOptionBoxes(QWidget* parent)
    : m_timeStamp(Box(kTimeStampId, CqemDialogText(kTimeStampText, "Zeitstempel"), parent)),
      m_ocsp(Box(kOcspId, CqemDialogText(kOcspText, "Online Status"), parent)),
      m_attributeCerts(
          Box(kAttributeCertsId, CqemDialogText(kAttributeCertsText, "Attribut-Zertifikate"), parent)) {}

// The row is made without a parent; it gets its owner when the dialog adds it to its own layout.
QHBoxLayout* CqemSignatureOptionBoxes::Row() const {
  auto* boxes = new QHBoxLayout;
  for (QCheckBox* box : {m_timeStamp, m_ocsp, m_attributeCerts}) boxes->addWidget(box);
  return boxes;
}

// Tick and enabled state are set independently, so a disabled box can still be ticked. Only the
// time stamp can be hidden; the other two can at most be greyed out.
void CqemSignatureOptionBoxes::Show(const CqemSignRequest& request) const {
  m_timeStamp->setChecked(request.m_bTimeStamp);
  m_ocsp->setChecked(request.m_bOcsp);
  m_attributeCerts->setChecked(request.m_bAttributeCerts);
  m_timeStamp->setVisible(request.m_bTimeStampShown);
  m_timeStamp->setEnabled(request.m_bTimeStampEnabled);
  m_ocsp->setEnabled(request.m_bOcspEnabled);
  m_attributeCerts->setEnabled(request.m_bAttributeCertsEnabled);
}

// Reads the ticks whatever the state of the boxes: a hidden or disabled one passes on the value
// Show gave it.
DWORD CqemSignatureOptionBoxes::WriteFormat(const CqemSignRequest& request, CqemWrapIqemJob* job) const {
  return request.WriteFormat(job, m_timeStamp->isChecked(), m_ocsp->isChecked(),
                             m_attributeCerts->isChecked());
}

QHBoxLayout* CqemRequestButtonRow(CqemButton* showData, CqemButton* showCertificate, CqemButton* sign,
                                  CqemButton* cancel) {
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(showData);
  buttons->addWidget(showCertificate);
  // The stretch takes up the spare width and so keeps the two groups at opposite ends of the row.
  buttons->addStretch(1);
  buttons->addWidget(sign);
  buttons->addWidget(cancel);
  sign->setDefault(true);
  return buttons;
}

void CqemSetRequestButtonTexts(CqemButton* showData, CqemButton* showCertificate, CqemButton* sign,
                               CqemButton* cancel) {
  CqemSetLanguageText(showData, 5105);
  CqemSetLanguageText(showCertificate, 4108);
  CqemSetLanguageText(sign, 5106);
  CqemSetLanguageText(cancel, 102);
}

// caption is a copy, so the fallbacks can overwrite it without touching the caller's string. A job
// whose own caption is empty falls through to the fixed name, as does a null job. With no caption
// given and a job called "Angebot", the title becomes "Angebot Signaturanforderung" in German.
QString CqemSignRequestTitle(CqemString caption, CqemWrapIqemJob* job) {
  if (caption.IsEmpty() && job) caption = job->GetCaption();
  if (caption.IsEmpty()) caption.SetText("Varentek Quillbox");
  return CqemToQString(caption) + QLatin1Char(' ') + CqemDialogText(5100, "Signaturanforderung");
}
