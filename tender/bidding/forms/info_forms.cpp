/*
 * Shows the fixed data of a tender: client, award, file format and project. The four forms share
 * one pattern: the constructor creates the rows, then showData reads the controller's file state
 * and puts the values into the fields. Data flows back in one place, the bid date, whose text
 * change runs storeData and writes it into the award. The client form is driven by a table that
 * serves both layout and filling, with the field names as the link between the two.
 */
#include "tender/bidding/forms/info_forms.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/forms/field_looks.h"

namespace tendrix {
namespace {

// One row of the client form: the constructor uses label, caption and field to create it, showData
// uses field and path to fill it.
struct ClientRow {
  const char* label;
  const char* caption;
  const char* field;
  const char* path;  // below OWN
};

// The order is part of the contract. The constructor treats index 5 and 6 as postcode and town on
// one row, and showData trims index 0 to 3, so inserting or moving an entry means adapting those
// indexes too.
constexpr ClientRow kClientRows[] = {
    {"AuftraggeberZeile1Label", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Auftraggeber Zeile 1:"),
     "AuftraggeberZeile1", "Address/Name1"},
    {"AuftraggeberZeile2Label", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Auftraggeber Zeile 2:"),
     "AuftraggeberZeile2", "Address/Name2"},
    {"AuftraggeberZeile3Label", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Auftraggeber Zeile 3:"),
     "AuftraggeberZeile3", "Address/Name3"},
    {"AuftraggeberZeile4Label", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Auftraggeber Zeile 4:"),
     "AuftraggeberZeile4", "Address/Name4"},
    {"StrassePostfachLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Straße/Postfach:"),
     "StrassePostfach", "Address/Street"},
    {"PlzOrtLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "PLZ - Ort:"), "PLZ", "Address/PCode"},
    {nullptr, "", "Ort", "Address/City"},
    {"AnsprechpartnerLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Ansprechpartner:"),
     "Ansprechpartner", "Address/Contact"},
    {"TelefonLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Telefon:"), "Telefon", "Address/Phone"},
    {"textLabel10", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Fax:"), "Fax", "Address/Fax"},
    {"EmailLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Email:"), "Email", "Address/Email"},
    {"DVNummerLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "DV-Nummer:"), "DVNummer", "DPNo"},
    {"VergabeNummerLabel", QT_TRANSLATE_NOOP("TX_Auftraggeber", "Vergabe-Nummer:"), "VergabeNummer",
     "AwardNo"},
};

// Splits the path at its last slash and reads the final name from the element before it:
// "Address/Name1" looks up "Address" below owner and reads "Name1" there. A path without a slash,
// such as "DPNo", is read from owner directly.
QString valueAt(const GaebElement* owner, std::string_view path) {
  const auto slash = path.rfind('/');
  const GaebElement* parent = slash == std::string_view::npos ? owner : pathOf(owner, path.substr(0, slash));
  return textOf(parent, slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

// ---- client

TX_Auftraggeber::TX_Auftraggeber(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Auftraggeber"));
  setWindowTitle(QCoreApplication::translate("TX_Auftraggeber", "Auftraggeber"));
  addHeading(this, "TitelLabel", QCoreApplication::translate("TX_Auftraggeber", "Auftraggeber"));
  // Rows lie 30 apart. Index 0 to 4 take y 50 to 170, index 5 and 6 share 200, and index 7 goes on
  // at 230.
  int y = 50;
  QLineEdit* previous = nullptr;
  for (std::size_t i = 0; i < std::size(kClientRows); ++i) {
    const ClientRow& row = kClientRows[i];
    const QString caption = QCoreApplication::translate("TX_Auftraggeber", row.caption);
    // Postcode and town get their own widths: 60 from x 180 and 210 from x 250. The town passes no
    // label, as the postcode's caption covers both.
    QLineEdit* edit = i == 5   ? addRow(this, row.label, caption, row.field, y, 180, 60)
                      : i == 6 ? addRow(this, nullptr, QString(), row.field, y, 250, 210)
                               : addRow(this, row.label, caption, row.field, y);
    // No step down after the postcode, which keeps the town on the same row.
    if (i != 5) y += 30;
    // Chaining each field to the one before makes the tab order follow the table.
    if (previous) setTabOrder(previous, edit);
    previous = edit;
  }
  resize(QSize(482, 552).expandedTo(minimumSizeHint()));
  showData();
}

// Finds a field by the object name that addRow received from the table; findChild gives null for a
// name that no line edit below this form has.
QLineEdit* TX_Auftraggeber::field(const char* name) const { return findChild<QLineEdit*>(QString::fromLatin1(name)); }

void TX_Auftraggeber::showData() {
  const GaebElement* own = m_controller.fileState().document.Find("Award/OWN");
  for (std::size_t i = 0; i < std::size(kClientRows); ++i) {
    QString text = valueAt(own, kClientRows[i].path);
    // The four name lines are trimmed; the other values are shown as they were read.
    if (i < 4) text = text.trimmed();
    showComputedText(field(kClientRows[i].field), text, false);
  }
}

// ---- award

QString procedureText(const QString& code) {
  // Code and German text side by side. QT_TRANSLATE_NOOP merely marks the texts for extraction,
  // the translation happens on return, so it follows the translator installed at that time.
  static const char* const table[][2] = {
      {"OpenProc", QT_TRANSLATE_NOOP("TX_Vergabe", "Offenes Verfahren")},
      {"ClosedProc", QT_TRANSLATE_NOOP("TX_Vergabe", "Nichtoffenes Verfahren")},
      {"NegProc", QT_TRANSLATE_NOOP("TX_Vergabe", "Verhandlungsverfahren")},
      {"OpenCall", QT_TRANSLATE_NOOP("TX_Vergabe", "Öffentliche Ausschreibung")},
      {"SelectCall", QT_TRANSLATE_NOOP("TX_Vergabe", "Beschränkte Ausschreibung")},
      {"NegCont", QT_TRANSLATE_NOOP("TX_Vergabe", "Freihändige Vergabe")},
      {"IntNATO", QT_TRANSLATE_NOOP("TX_Vergabe", "Intern. NATO - Ausschreibung")}};
  // Upper and lower case don't matter, but surrounding blanks do; showData of the award form
  // therefore trims the code before the call.
  for (const auto& row : table)
    if (code.compare(QLatin1String(row[0]), Qt::CaseInsensitive) == 0)
      return QCoreApplication::translate("TX_Vergabe", row[1]);
  return QCoreApplication::translate("TX_Vergabe", "Unbekanntes Verfahren");
}

TX_Vergabe::TX_Vergabe(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Vergabe"));
  // Hides the inherited tr inside this constructor, so the texts are looked up under the plain
  // context "TX_Vergabe".
  const auto tr = [](const char* text) { return QCoreApplication::translate("TX_Vergabe", text); };
  setWindowTitle(tr("Vergabe"));
  addHeading(this, "textLabel1", tr("Vergabe"));
  Vergabeart = addRow(this, "textLabel2", tr("Vergabeart:"), "Vergabeart", 50);
  Angebotsdatum = addRow(this, "textLabel3", tr("Angebotsdatum:"), "Angebotsdatum", 80);
  // Date and time of the opening share a row: the first field ends at x 315, the second starts at
  // 325.
  Eroeffnungstermin1 = addRow(this, "textLabel4", tr("Eröffnungstermin:"), "Eroeffnungstermin1", 110, 180, 135);
  Eroeffnungstermin2 = addRow(this, nullptr, QString(), "Eroeffnungstermin2", 110, 325, 135);
  EndeZuschlagsfrist = addRow(this, "textLabel5", tr("Ende der Zuschlagsfrist:"), "EndeZuschlagsfrist", 140);
  Abgabeort = addRow(this, "textLabel6", tr("Abgabeort:"), "Abgabeort", 170);
  Ausfuehrungsbeginn = addRow(this, "textLabel7", tr("Ausführungsbeginn:"), "Ausfuehrungsbeginn", 200);
  Ausfuehrungsende = addRow(this, "textLabel8", tr("Ausführungsende:"), "Ausfuehrungsende", 230);
  resize(QSize(482, 350).expandedTo(minimumSizeHint()));
  QWidget* order[] = {Vergabeart, Angebotsdatum, Eroeffnungstermin1, Eroeffnungstermin2, EndeZuschlagsfrist,
                      Abgabeort, Ausfuehrungsbeginn, Ausfuehrungsende};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Bound to the text change rather than to focus loss, so the document holds the bid date after
  // each keystroke.
  connect(Angebotsdatum, &QLineEdit::textChanged, this, &TX_Vergabe::Angebotsdatum_textChanged);
  showData();
}

void TX_Vergabe::showData() {
  const GaebElement* info = m_controller.fileState().document.Find("Award/AwardInfo");
  const auto value = [info](const char* name) { return textOf(info, name); };
  showComputedText(Vergabeart, procedureText(value("Cat").trimmed()), false);
  // The one field here that can be edited, and the bid lock is handed along for it.
  showEditableText(Angebotsdatum, value("BidDate"), false, m_controller.lockedBid());
  showComputedText(Eroeffnungstermin1, value("OpenDate"), false);
  showComputedText(Eroeffnungstermin2, value("OpenTime"), false);
  showComputedText(EndeZuschlagsfrist, value("EvalEnd"), false);
  showComputedText(Abgabeort, value("SubmLoc"), false);
  showComputedText(Ausfuehrungsbeginn, value("CnstStart"), false);
  showComputedText(Ausfuehrungsende, value("CnstEnd"), false);
}

// Writes the bid date and nothing else, since the other fields are display only. The file is
// marked as modified directly here; the controller's nodeChanged is not called.
void TX_Vergabe::storeData() {
  if (GaebElement* info = m_controller.fileState().document.Find("Award/AwardInfo"))
    storeText(*info, "BidDate", Angebotsdatum->text().toStdString());
  m_controller.fileState().modified = true;
}

// ---- GAEB file

QString gaebKindText(int format) {
  // The numbers are those of GaebFormat, which showData casts to int; renumbering that enum would
  // change the texts shown.
  switch (format) {
    case 1: return QStringLiteral("GAEB 90");
    case 2: return QStringLiteral("GAEB 2000");
    case 3: return QStringLiteral("GAEB XML");
    default: return {};
  }
}

TX_GAEB_Datei::TX_GAEB_Datei(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_GAEB_Datei"));
  const auto tr = [](const char* text) { return QCoreApplication::translate("TX_GAEB_Datei", text); };
  setWindowTitle(tr("GAEB-Datei"));
  addHeading(this, "textLabel1", tr("GAEB-Datei"));
  Version = addRow(this, "textLabel2", tr("Version:"), "Version", 50, 200);
  DP = addRow(this, "textLabel3", tr("Datenart:"), "DP", 80, 200, 40);
  // Sits beside the data kind on the same row: that field ends at x 240, this one starts at 250.
  DP_Text = addRow(this, nullptr, QString(), "DP_Text", 80, 250, 230);
  G2K_Version = addRow(this, "textLabel4", tr("Version GAEB 2000:"), "G2K_Version", 110, 200);
  G2K_VersMonat = addRow(this, "textLabel5", tr("Versionsmonat GAEB 2000:"), "G2K_VersMonat", 140, 200);
  G2K_VersJahr = addRow(this, "textLabel6", tr("Versionsjahr GAEB 2000:"), "G2K_VersJahr", 170, 200);
  addRow(this, "textLabel4_2", tr("Version GAEB 2000 XML:"), "FirmennameZeile3_2", 200, 200);
  addRow(this, "textLabel5_2", tr("Versionsmonat GAEB 2000 XML:"), "FirmennameZeile4_2", 230, 200);
  addRow(this, "textLabel6_2", tr("Versionsjahr GAEB 2000 XML:"), "StrassePostfach_2", 260, 200);
  resize(QSize(482, 399).expandedTo(minimumSizeHint()));
  // The tab order departs from the layout: the two data kind fields stand in the second row but
  // are reached last.
  QWidget* order[] = {Version, G2K_Version, G2K_VersMonat, G2K_VersJahr, DP, DP_Text};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  showData();
}

void TX_GAEB_Datei::showData() {
  const TX_FileState& state = m_controller.fileState();
  showComputedText(Version, gaebKindText(static_cast<int>(state.bidFormat)), false);
  showComputedText(DP, QString(), false);
  showComputedText(DP_Text, QString(), false);
  showComputedText(G2K_Version, state.bidVersion, false);
  showComputedText(G2K_VersMonat, state.bidVersionDate, false);
  showComputedText(G2K_VersJahr, state.bidVersionYear, false);
}

// ---- project

TX_Projekt::TX_Projekt(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Projekt"));
  const auto tr = [](const char* text) { return QCoreApplication::translate("TX_Projekt", text); };
  setWindowTitle(tr("Projekt"));
  addHeading(this, "textLabel1", tr("Projekt"));
  Projektname = addRow(this, "textLabel1_2", tr("Projektname:"), "Projektname", 50);
  Bezeichnung = addRow(this, "textLabel1_2_2", tr("Bezeichnung:"), "Bezeichnung", 80);
  // Built by hand because the description needs a multi-line text edit, while addRow yields a line
  // edit.
  auto* label = new QLabel(this);
  label->setObjectName(QStringLiteral("textLabel1_2_3"));
  label->setGeometry(10, 110, 165, 20);
  label->setText(tr("Beschreibung:"));
  Beschreibung = new QTextEdit(this);
  Beschreibung->setObjectName(QStringLiteral("Beschreibung"));
  // Left edge as in the rows above, but 150 high, so it ends at y 260.
  Beschreibung->setGeometry(180, 110, 280, 150);
  resize(QSize(482, 315).expandedTo(minimumSizeHint()));
  setTabOrder(Projektname, Bezeichnung);
  showData();
}

void TX_Projekt::showData() {
  const GaebElement* project = m_controller.fileState().document.Find("PrjInfo");
  showComputedText(Projektname, textOf(project, "NamePrj"), false);
  showComputedText(Bezeichnung, textOf(project, "LblPrj"), false);
  // The description is structured text, so its plain text is shown; without the element the field
  // is emptied.
  const GaebElement* description = childOf(project, "Descrip");
  showComputedCell(Beschreibung, description ? QString::fromStdString(description->PlainText()) : QString());
}

}  // namespace tendrix
