// The NetKey key choice.
#include "kernel/dialogs/nks_key_dialog.h"

#include <QRadioButton>
#include <QVBoxLayout>

#include "kernel/dialogs/dialog_texts.h"
#include "platform/suite/ctl/controls.h"
#include "platform/suite/ctl/text_enabler.h"

namespace {

// Lets the user pick one of six key and certificate pairs by radio button and hands back the two
// select lists of that pair. One static table drives it: the constructor builds a button per row,
// and a toggle finds the row again by its id and copies its lists into the two public strings.
// Position i in the button array and in the table means the same row, so both must keep the same
// length and order. The strings are set at the toggle and not at OK, so the caller has to look at
// the dialog's answer as well.
constexpr UINT kTitleText = 10700;

}  // namespace

// Each list selects the NKS application (AID D2 76 00 00 03 01 02, SELECT P1 04 P2 0C), then a
// file by identifier (SELECT P1 02 P2 0C): the key's (C000, C200, C100) or the certificate's.
const std::array<CqemNksKeyChoice, 6>& CqemNksKeyChoices() noexcept {
  // Two rows share each key list and differ in the certificate's file: 496 and 497 both select
  // C200, then 43B1 or 43B2. The id serves as text id and object name too, so changing it also
  // changes which label is looked up.
  static const std::array<CqemNksKeyChoice, 6> kChoices{{
      {494, "NKS, 1. Schlüssel, 1. Zertifikat (nur Signatur)",
       "00A4040C07D2760000030102;00A4020C02C000", "00A4040C07D2760000030102;00A4020C024331"},
      {495, "NKS, 1. Schlüssel, 2 . Zertifikat (nur Signatur)",
       "00A4040C07D2760000030102;00A4020C02C000", "00A4040C07D2760000030102;00A4020C024332"},
      {496, "NKS, 2. Schlüssel, 1. Zertifikat", "00A4040C07D2760000030102;00A4020C02C200",
       "00A4040C07D2760000030102;00A4020C0243B1"},
      {497, "NKS, 2. Schlüssel, 2. Zertifikat", "00A4040C07D2760000030102;00A4020C02C200",
       "00A4040C07D2760000030102;00A4020C0243B2"},
      {498, "NKS, 3. Schlüssel, 1. Zertifikat", "00A4040C07D2760000030102;00A4020C02C100",
       "00A4040C07D2760000030102;00A4020C024371"},
      {499, "NKS, 3. Schlüssel, 2. Zertifikat", "00A4040C07D2760000030102;00A4020C02C100",
       "00A4040C07D2760000030102;00A4020C024372"},
  }};
  return kChoices;
}

CqemNksKeyDialog::CqemNksKeyDialog(QWidget* parent, HWND parentWindow)
    : CqemCaptionDialog(kTemplate, parent, parentWindow),
      m_ok(new CqemButton("IDOK", "OK", this)),
      m_cancel(new CqemButton("IDCANCEL", CqemDialogText(102, "Abbrechen"), this)) {
  auto* layout = new QVBoxLayout(this);
  for (std::size_t i = 0; i < m_choices.size(); ++i) {
    const CqemNksKeyChoice& choice = CqemNksKeyChoices()[i];
    auto* button = new QRadioButton(CqemDialogText(choice.id, choice.label), this);
    button->setObjectName(QString::number(choice.id));
    m_choices[i] = button;
    layout->addWidget(button);
    // toggled also fires for the button that loses its mark. Without the test the old choice's
    // lists could overwrite the new ones.
    connect(button, &QRadioButton::toggled, this, [this, id = choice.id](bool on) {
      if (on) OnChoice(id);
    });
  }
  layout->addWidget(m_ok);
  layout->addWidget(m_cancel);
  connect(m_ok, &QPushButton::clicked, this, [this] { EndDialog(kDialogOk); });
  connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(kDialogCancel); });
}

bool CqemNksKeyDialog::OnInitDialog() {
  if (!CqemCaptionDialog::OnInitDialog()) return false;
  CqemCtlTextEnabler enabled;
  SetWindowText(CqemDialogText(kTitleText, "Zertifikatsanforderung"));
  CqemSetLanguageText(m_cancel, 102);
  return true;
}

// An id outside the table leaves both lists as they were.
void CqemNksKeyDialog::OnChoice(int id) {
  for (const CqemNksKeyChoice& choice : CqemNksKeyChoices()) {
    if (choice.id != id) continue;
    m_strKeySelect.SetText(choice.keySelect);
    m_strCertificateSelect.SetText(choice.certificateSelect);
  }
}

// Null for an id outside the table, so a caller has to test the result.
QRadioButton* CqemNksKeyDialog::Choice(int id) const noexcept {
  for (std::size_t i = 0; i < m_choices.size(); ++i)
    if (CqemNksKeyChoices()[i].id == id) return m_choices[i];
  return nullptr;
}
