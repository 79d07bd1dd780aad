// The reader, card, certificate and PIN pages of the reader sheet.
#include "kernel/dialogs/reader_pages.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "core/cert/certificate.h"
#include "kernel/base/wrap_iqem_job.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/module_list.h"
#include "kernel/cards/token_entry.h"
#include "kernel/dialogs/cert_viewer.h"
#include "kernel/dialogs/dialog_texts.h"
#include "kernel/pin/card_pin.h"

namespace {

constexpr LONG kPinGivenDirectly = 1006;
constexpr LONG kCheckFlags = 0x20000000;
// The PIN's operations by button: check, verify, activate, change, unblock.
struct PinButton {
  UINT text;
  const char* fallback;
  int id;
  DWORD operation;
};
constexpr PinButton kPinButtons[] = {{5225, "Freischalten", 532, 0x10},
                                     {5226, "Ändern", 4, 0x02},
                                     {5227, "Prüfen", 534, 0x04},
                                     {5228, "Entsperren", 5, 0x08},
                                     {5229, "Verifizieren", 533, 0x01}};

// A value field shows its whole value from its start (a line edit given a text shows its end),
// up to a limit beyond which it scrolls.
constexpr int kLongestValueChars = 96;
constexpr int kValueFieldFrame = 16;  // the field's frame and text margins

QLineEdit* ReadOnlyEdit(QWidget* parent, const char* id, const QString& text) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(id);
  edit->setReadOnly(true);
  edit->setCursorPosition(0);
  const QFontMetrics metrics(edit->font());
  edit->setMinimumWidth(
      std::min(metrics.horizontalAdvance(text), metrics.averageCharWidth() * kLongestValueChars) +
      kValueFieldFrame);
  return edit;
}

QString CertText(CqemCertificate& certificate, DWORD kind) {
  CqemString text;
  static_cast<void>(certificate.BuildStatusText(kind, text));
  return CqemToQString(text);
}

std::string Line(UINT number, const char* fallback, const std::string& value) {
  return "\r\n" + CqemDialogText(number, fallback).toStdString() + ": " + value;
}

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace

std::string CqemShownPinName(const CqemPinEntry& pin) {
  std::string name(pin.m_strName.GetText(), pin.m_strName.GetLength());
  while (!name.empty() && name.back() == ';') name.pop_back();
  return name;
}

std::string CqemPinDescription(const CqemPinEntry& pin, bool diagnostics) {
  std::string text = CqemShownPinName(pin);
  if (pin.m_lMinLength != -1 && pin.m_lMinLength != 0)
    text += Line(5230, "Minimale L\xC3\xA4nge", std::to_string(pin.m_lMinLength));
  if (pin.m_lMaxLength != -1 && pin.m_lMaxLength != 0)
    text += Line(5231, "Maximale L\xC3\xA4nge", std::to_string(pin.m_lMaxLength));
  if (!diagnostics) return text;
  if (pin.m_lPinType != -1) text += Line(5232, "PIN-Type", std::to_string(pin.m_lPinType));
  if (pin.m_lStoredLength != -1)
    text += Line(5233, "Stored Length", std::to_string(pin.m_lStoredLength));
  text += Line(5234, "PIN-Fkt", Hex8(pin.m_dwPinFunctions));
  text += Line(5235, "Key", pin.m_strCardReference.GetText());
  text += Line(5236, "KeyPUK", pin.m_strPukName.GetText());
  text += Line(5237, "APDUs", pin.m_preparation.Text().GetText());
  text += Line(5238, "Reference", pin.m_strReferenceId.GetText());
  text += Line(5239, "Format", std::to_string(pin.m_lFormat));
  std::string restrict;
  for (const LONG use : pin.m_lUseLimits) restrict += Hex8(static_cast<DWORD>(use)) + " ";
  text += Line(5240, "RestrictUsage", restrict);
  return text;
}

CqemDlgPpPropSct::CqemDlgPpPropSct(const CqemTokenEntry& entry, QWidget* parent)
    : QWidget(parent) {
  setObjectName("CqemDlgPpPropSct");
  setWindowTitle(CqemDialogText(5215, "Kartenleser"));
  auto* layout = new QFormLayout(this);
  m_name = ReadOnlyEdit(this, "449", CqemToQString(entry.m_strDisplayName));
  // The access method from the reader's kind flags; bit 4 is the PIN pad.
  const LONG flags = entry.m_lCapabilities;
  QString access;
  if (flags & 0x02) {
    access = CqemDialogText((flags & 0x10) ? 5062 : 5063);
  } else if (flags & 0x01) {
    access = CqemDialogText((flags & 0x10) ? 5064 : 5065);
  } else if (flags & 0x04) {
    access = CqemToQString(entry.m_strCapabilities);
  }
  m_access = ReadOnlyEdit(this, "450", access);
  layout->addRow(CqemDialogText(4831, "Name"), m_name);
  layout->addRow(CqemDialogText(4832, "Zugriff"), m_access);
}

CqemDlgPpPropSc::CqemDlgPpPropSc(const CqemCardEntry& card, QWidget* parent) : QWidget(parent) {
  setObjectName("CqemDlgPpPropSc");
  setWindowTitle(CqemDialogText(5216, "Karte"));
  auto* layout = new QFormLayout(this);
  QString name = CqemToQString(card.m_strCardName);
  if (name.isEmpty() && card.m_pCardAppModule)
    name = CqemToQString(card.m_pCardAppModule->m_strFileName);
  QString number = CqemToQString(card.m_strSerialData);
  if (number.isEmpty()) number = CqemToQString(card.m_strAtrText);
  const QString os =
      card.m_pCardOsModule ? CqemToQString(card.m_pCardOsModule->m_strFileName) : QString();
  m_name = ReadOnlyEdit(this, "450", name);
  m_number = ReadOnlyEdit(this, "451", number);
  m_os = ReadOnlyEdit(this, "452", os);
  layout->addRow(CqemDialogText(4833, "Karte"), m_name);
  layout->addRow(CqemDialogText(4834, "Nummer"), m_number);
  layout->addRow(CqemDialogText(5187, "Betriebssystem"), m_os);
}

CqemDlgPpPropScCerts::CqemDlgPpPropScCerts(CqemCardEntry& card, QWidget* parent, bool diagnostics)
    : QWidget(parent), m_bDiagnostics(diagnostics) {
  setObjectName("CqemDlgPpPropScCerts");
  setWindowTitle(CqemDialogText(5217, "Zertifikate"));
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName("451");
  m_description = new QPlainTextEdit(this);
  m_description->setObjectName("452");
  m_description->setReadOnly(true);
  m_details = new QPushButton(CqemDialogText(111, "&Details ..."), this);
  m_details->setObjectName("3");
  m_details->setEnabled(false);
  layout->addWidget(m_list);
  layout->addWidget(m_description);
  layout->addWidget(m_details, 0, Qt::AlignRight);
  // Listed from the last entry to the first; entries without a usable certificate are not.
  for (DWORD index = card.m_keys.GetCount(); index-- > 0;) {
    CqemCardKeyEntry* key = card.m_keys.GetAt(index);
    if (!key || key->m_certificate.m_der.IsEmpty() || key->m_lCertificateMark < 0) continue;
    QString line = CertText(key->m_certificate, 102);
    const QString mail = CertText(key->m_certificate, 104);
    if (!mail.isEmpty()) line += "; " + mail;
    m_list->addItem(line);
    m_rows.push_back(key);
  }
  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  connect(m_details, &QPushButton::clicked, this, [this] {
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    CqemCertViewDialog viewer(this);
    viewer.m_pCertificate = &m_rows[static_cast<std::size_t>(row)]->m_certificate;
    static_cast<void>(viewer.DoModal());
  });
}

void CqemDlgPpPropScCerts::OnSelectionChanged() {
  const auto selected = m_list->selectedItems();
  if (selected.isEmpty()) {
    m_description->clear();
    m_details->setEnabled(false);
    return;
  }
  CqemCardKeyEntry& key = *m_rows[static_cast<std::size_t>(m_list->row(selected.front()))];
  QString text = CertText(key.m_certificate, 101);
  if (m_bDiagnostics)
    text += "\r\nContainer: " + CqemToQString(key.m_strContainerName);
  m_description->setPlainText(text.replace("\r\n", "\n"));
  m_details->setEnabled(true);
}

CqemDlgPpPropScPins::CqemDlgPpPropScPins(CqemCardEntry& card, QWidget* parent, bool diagnostics)
    : QWidget(parent), m_card(card), m_bDiagnostics(diagnostics) {
  setObjectName("CqemDlgPpPropScPins");
  setWindowTitle(CqemDialogText(5218, "PINs"));
  auto* layout = new QVBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setObjectName("530");
  m_description = new QPlainTextEdit(this);
  m_description->setObjectName("531");
  m_description->setReadOnly(true);
  layout->addWidget(m_list);
  layout->addWidget(m_description);
  auto* buttons = new QHBoxLayout;
  for (const PinButton& entry : kPinButtons) {
    auto* button = new QPushButton(CqemDialogText(entry.text, entry.fallback), this);
    button->setObjectName(QString::number(entry.id));
    button->setEnabled(false);
    // Check and verify stay hidden.
    button->setVisible(entry.id != 534 && entry.id != 533);
    buttons->addWidget(button);
    m_buttons.push_back(button);
    const int id = entry.id;
    connect(button, &QPushButton::clicked, this, [this, id] { Run(id); });
  }
  layout->addLayout(buttons);
  for (DWORD index = 0; index < m_card.m_pins.GetCount(); ++index)
    if (const CqemPinEntry* pin = m_card.m_pins.GetAt(index))
      m_list->addItem(QString::fromStdString(CqemShownPinName(*pin)));
  connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
}

QPushButton* CqemDlgPpPropScPins::Button(int id) const {
  for (QPushButton* button : m_buttons)
    if (button->objectName() == QString::number(id)) return button;
  return nullptr;
}

void CqemDlgPpPropScPins::OnSelectionChanged() {
  const auto selected = m_list->selectedItems();
  const CqemPinEntry* pin =
      selected.isEmpty() ? nullptr
                         : m_card.m_pins.GetAt(static_cast<DWORD>(m_list->row(selected.front())));
  m_description->setPlainText(
      pin ? QString::fromStdString(CqemPinDescription(*pin, m_bDiagnostics)).replace("\r\n", "\n")
          : QString());
  for (std::size_t i = 0; i < m_buttons.size(); ++i)
    m_buttons[i]->setEnabled(pin && (pin->m_dwPinFunctions & kPinButtons[i].operation) != 0);
}

void CqemDlgPpPropScPins::Run(int id) {
  const auto selected = m_list->selectedItems();
  if (selected.isEmpty()) return;
  CqemPinEntry* pin = m_card.m_pins.GetAt(static_cast<DWORD>(m_list->row(selected.front())));
  if (!pin) return;
  CqemCardPin operation;
  CqemWrapIqemJob job;
  CqemPinEntry* used = pin;
  switch (id) {
    case 534:
      static_cast<void>(
          operation.CheckPin(&job, &m_card, kPinGivenDirectly, nullptr, used, kCheckFlags));
      break;
    case 533:
      static_cast<void>(operation.VerifyPin(&job, &m_card, kPinGivenDirectly, nullptr, &used, 0));
      break;
    case 532:
      static_cast<void>(operation.ActivatePin(&job, &m_card, pin));
      break;
    case 4:
      static_cast<void>(operation.ChangePin(&job, &m_card, pin));
      break;
    case 5:
      static_cast<void>(operation.UnblockPin(&job, &m_card, pin));
      break;
    default:
      break;
  }
}
