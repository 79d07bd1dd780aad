/*
 * Builds both address forms from one table and moves texts between their line edits and a
 * BidderAddress through member pointers. The position in the table is also the index into fields,
 * the tab order and the argument of the settings form's fieldChanged, so row i means the same
 * address part throughout. TX_Bieter writes the whole record into the bid after an edit, while
 * TX_Einstellung_Bieter changes a single member of the settings. Both raise m_filling while they
 * set texts themselves, because textChanged fires for those too.
 */
#include "tender/bidding/forms/bidder_forms.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/forms/field_looks.h"

namespace tendrix {
namespace {

// One line of the table. The label is null where a field has no caption of its own, as for Ort.
// The caption is merely marked for translation here and is translated when a form is built, in
// that form's context. The member pointer lets one loop read or write any address part.
struct AddressRow {
  const char* label;
  const char* caption;
  const char* field;
  QString BidderAddress::*member;
};

// The eleven address rows; PLZ and Ort share one.
constexpr AddressRow kAddressRows[kAddressFields] = {
    {"FirmennameZeile1Label", QT_TR_NOOP("Firmenname Zeile 1:"), "FirmennameZeile1",
     &BidderAddress::name1},
    {"FirmennameZeile2Label", QT_TR_NOOP("Firmenname Zeile 2:"), "FirmennameZeile2",
     &BidderAddress::name2},
    {"FirmennameZeile3Label", QT_TR_NOOP("Firmenname Zeile 3:"), "FirmennameZeile3",
     &BidderAddress::name3},
    {"FirmennameZeile4Label", QT_TR_NOOP("Firmenname Zeile 4:"), "FirmennameZeile4",
     &BidderAddress::name4},
    {"StrassePostfachLabel", QT_TR_NOOP("Straße/Postfach:"), "StrassePostfach",
     &BidderAddress::street},
    {"PlzOrtLabel", QT_TR_NOOP("PLZ - Ort:"), "PLZ", &BidderAddress::postcode},
    {nullptr, "", "Ort", &BidderAddress::town},
    {"AnsprechpartnerLabel", QT_TR_NOOP("Ansprechpartner:"), "Ansprechpartner",
     &BidderAddress::contact},
    {"TelefonLabel", QT_TR_NOOP("Telefon:"), "Telefon", &BidderAddress::phone},
    {"FaxLabel", QT_TR_NOOP("Fax:"), "Fax", &BidderAddress::fax},
    {"EmailLabel", QT_TR_NOOP("Email:"), "Email", &BidderAddress::email},
};

// The rows of both forms; returns the y below the last.
int buildAddress(QWidget* form, const char* context, std::array<QLineEdit*, kAddressFields>& fields) {
  int y = 50;
  for (int i = 0; i < kAddressFields; ++i) {
    const AddressRow& row = kAddressRows[i];
    const QString caption = QCoreApplication::translate(context, row.caption);
    // Rows 5 and 6, PLZ and Ort, stand side by side, so they pass their own measures. Inserting a
    // row above them means changing these indexes.
    if (i == 5) fields[i] = addRow(form, row.label, caption, row.field, y, 180, 60);
    else if (i == 6) fields[i] = addRow(form, nullptr, QString(), row.field, y, 250, 210);
    else fields[i] = addRow(form, row.label, caption, row.field, y);
    // PLZ does not advance y, which puts Ort on the same line. Eleven rows thus take ten lines,
    // and the result is 50 + 10 * 30 = 350.
    if (i != 5) y += 30;
  }
  // Chains each field to its predecessor; this needs the finished array, hence the second loop.
  for (int i = 1; i < kAddressFields; ++i) QWidget::setTabOrder(fields[i - 1], fields[i]);
  return y;
}

}  // namespace

TX_Bieter::TX_Bieter(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Bieter"));
  setWindowTitle(QCoreApplication::translate("TX_Bieter", "Bieter"));
  TitelLabel = addHeading(this, "TitelLabel", QCoreApplication::translate("TX_Bieter", "Bieter"));
  int y = buildAddress(this, "TX_Bieter", fields);
  DVNummer = addRow(this, "DVNummerLabel", QCoreApplication::translate("TX_Bieter", "DV-Nummer:"), "DVNummer", y);
  VergabeNummer = addRow(this, "VergabeNummerLabel", QCoreApplication::translate("TX_Bieter", "Vergabe-Nummer:"),
                         "VergabeNummer", y + 30);
  setTabOrder(fields[kAddressFields - 1], DVNummer);
  setTabOrder(DVNummer, VergabeNummer);
  pushButtonUebernahme = new QPushButton(this);
  pushButtonUebernahme->setObjectName(QStringLiteral("pushButtonUebernahme"));
  pushButtonUebernahme->setGeometry(180, y + 70, 280, 26);
  pushButtonUebernahme->setText(QCoreApplication::translate("TX_Bieter", "Übernahme aus den Einstellungen"));
  resize(QSize(482, 552).expandedTo(minimumSizeHint()));
  connect(pushButtonUebernahme, &QPushButton::clicked, this, &TX_Bieter::fromSettings);
  // Connected before init fills the form; m_filling keeps those first texts from being stored as
  // entries.
  for (QLineEdit* field : fields) connect(field, &QLineEdit::textChanged, this, &TX_Bieter::fieldChanged);
  connect(DVNummer, &QLineEdit::textChanged, this, &TX_Bieter::fieldChanged);
  connect(VergabeNummer, &QLineEdit::textChanged, this, &TX_Bieter::fieldChanged);
  init();
}

// The bid comes first, because isEmpty looks at the fields that fromD84 has just filled. For an
// empty address fromSettings also stores, so showing the form can already change the bid.
void TX_Bieter::init() {
  fromD84();
  if (isEmpty()) fromSettings();
  if (m_controller.lockedBid()) disableButton(pushButtonUebernahme);
}

void TX_Bieter::fromD84() {
  m_filling = true;
  GaebElement* award = m_controller.fileState().document.Find("Award");
  // Without an Award the form shows an empty address.
  const BidderAddress address = award ? readBidderAddress(*award) : BidderAddress{};
  const GaebElement* ctr = childOf(award, "CTR");
  const bool lock = m_controller.lockedBid();
  for (int i = 0; i < kAddressFields; ++i) showEditableText(fields[i], address.*kAddressRows[i].member, false, lock);
  showEditableText(DVNummer, textOf(ctr, "DPNo"), false, lock);
  showEditableText(VergabeNummer, textOf(ctr, "AwardNo"), false, lock);
  m_filling = false;
}

void TX_Bieter::fromSettings() {
  // Blocks fieldChanged during the loop. Otherwise the first setText would already store a mixture
  // of new and old lines. The flag is lowered before the one storeData call that writes the
  // complete address.
  m_filling = true;
  const BidderAddress settings = m_controller.fileOperations().settings().bidder;
  for (int i = 0; i < kAddressFields; ++i) fields[i]->setText(settings.*kAddressRows[i].member);
  m_filling = false;
  storeData();
}

// Looks at the eleven address fields alone: a bid with just a DVNummer still counts as empty and
// takes the settings' address.
bool TX_Bieter::isEmpty() const {
  for (const QLineEdit* field : fields)
    if (!field->text().isEmpty()) return false;
  return true;
}

BidderAddress TX_Bieter::collectData() const {
  BidderAddress address;
  for (int i = 0; i < kAddressFields; ++i) address.*kAddressRows[i].member = fields[i]->text();
  // These two are not part of the table, so the loop does not cover them.
  address.officeNumber = DVNummer->text();
  address.awardNumber = VergabeNummer->text();
  return address;
}

void TX_Bieter::storeData() {
  GaebElement* award = m_controller.fileState().document.Find("Award");
  // Without an Award there is nowhere to write, and the bid is not marked as modified.
  if (!award) return;
  writeBidderAddress(*award, collectData());
  m_controller.fileState().modified = true;
}

void TX_Bieter::fieldChanged() {
  if (!m_filling) storeData();
}

TX_Einstellung_Bieter::TX_Einstellung_Bieter(TenDrix& controller, QWidget* parent, const char* name,
                                             Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Einstellung_Bieter"));
  setWindowTitle(QCoreApplication::translate("TX_Einstellung_Bieter", "Einstellung Bieter"));
  TitelLabel = addHeading(this, "TitelLabel", QCoreApplication::translate("TX_Einstellung_Bieter", "Bieter"));
  const int y = buildAddress(this, "TX_Einstellung_Bieter", fields);
  BeschreibungLabel = new QLabel(this);
  BeschreibungLabel->setObjectName(QStringLiteral("BeschreibungLabel"));
  BeschreibungLabel->setGeometry(10, y + 10, 450, 60);
  BeschreibungLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  BeschreibungLabel->setWordWrap(true);
  BeschreibungLabel->setText(QCoreApplication::translate(
      "TX_Einstellung_Bieter",
      "Geben Sie hier Ihre Adressdaten ein. Diese Daten werden bei einer neuen Ausschreibung automatisch in die "
      "GAEB-Datei eingetragen (soweit dieses möglich ist)."));
  resize(QSize(482, 523).expandedTo(minimumSizeHint()));
  // The index is captured by value, so each connection keeps its own row.
  for (int i = 0; i < kAddressFields; ++i)
    connect(fields[i], &QLineEdit::textChanged, this, [this, i] { fieldChanged(i); });
  showData();
}

void TX_Einstellung_Bieter::showData() {
  m_filling = true;
  // A reference is enough, since m_filling stops fieldChanged from writing to the record during
  // the loop.
  const BidderAddress& settings = m_controller.fileOperations().settings().bidder;
  for (int i = 0; i < kAddressFields; ++i) fields[i]->setText(settings.*kAddressRows[i].member);
  m_filling = false;
}

// Changes the same settings record that TX_Bieter::fromSettings copies from, so a later takeover
// sees the new text.
void TX_Einstellung_Bieter::fieldChanged(int index) {
  if (m_filling) return;
  m_controller.fileOperations().settings().bidder.*kAddressRows[index].member = fields[index]->text();
}

}  // namespace tendrix
