/*
 * Shows and edits one priced entry of the bill: an item, a markup item or a sub-description, with
 * remarks and other text nodes as display only. showData takes the controller's current node into
 * m_shownNode, and the storing methods then write to that node, not to whatever the tree selects
 * later. Edits arrive through focus-out events and the Enter key, pass through storePriceParts and
 * storePrices into the element, and come back reformatted into the fields. The flags filling,
 * partsBusy and askingDiscard keep these paths from triggering one another. Enter also leads from
 * field to field and finally on to the next entry.
 */
#include "tender/bidding/forms/item_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/catalogue_reference.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/rounding.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/forms/complement_editor.h"
#include "tender/bidding/forms/field_looks.h"
#include "tender/bidding/tree/item_row.h"
#include "tender/bidding/tree/tree.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_Position", text); }

// Values stored in m_focusSlots, by which eventFilter picks the slot for a field. The price parts
// start at 10, so they take 10 to 15 and don't collide with the single fields.
constexpr int kFocusMenge = 1;
constexpr int kFocusStundenEinh = 2;
constexpr int kFocusEP = 3;
constexpr int kFocusNachlass = 4;
constexpr int kFocusPart = 10;  // + part index 0..5

double round2(double value) { return roundTo(value, kAmountScale); }

double valueOfText(const QString& text) { return TX_Numbers::valueOf(text); }

QString raw(const GaebElement* owner, std::string_view name) { return QString::fromStdString(rawTextOf(owner, name)); }

// Leaves the element without value (absent for every reader); nothing when it is missing.
void clearValue(GaebElement& owner, std::string_view name) {
  if (GaebElement* child = childOf(&owner, name)) child->SetText("");
}

QString number(double value, int digits) { return QString::fromStdString(numberText(value, digits)); }

// Shows a number in plain integer form where integerOf accepts it; otherwise the trimmed raw text
// appears, so an unusual entry stays visible.
QString wholeNumber(const GaebElement* owner, std::string_view name) {
  long long n = 0;
  return integerOf(owner, name, n) ? QString::number(n) : raw(owner, name).trimmed();
}

QGroupBox* group(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* box = new QGroupBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(x, y, w, h);
  return box;
}

QLineEdit* lineEdit(QWidget* parent, const QString& name, int x, int y, int w = 120, int h = 20) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, w, h);
  return edit;
}

QLabel* label(QWidget* parent, const QString& name, int x, int y, int w, int h) {
  auto* text = new QLabel(parent);
  text->setObjectName(name);
  text->setGeometry(x, y, w, h);
  return text;
}

// A frameless container group: no title, no frame.
void frameless(QGroupBox* box) { box->setFlat(true), box->setStyleSheet(QStringLiteral("QGroupBox{border:0;}")); }

QString statusText(const QString& status) {
  static const char* const table[][2] = {
      {"Recog", QT_TRANSLATE_NOOP("TX_Position", "erkannt")},
      {"Filed", QT_TRANSLATE_NOOP("TX_Position", "angemeldet")},
      {"Offered", QT_TRANSLATE_NOOP("TX_Position", "angeboten")},
      {"Withdrawn", QT_TRANSLATE_NOOP("TX_Position", "zurückgezogen")},
      {"Rejected", QT_TRANSLATE_NOOP("TX_Position", "abgelehnt")},
      {"ObjToRecj", QT_TRANSLATE_NOOP("TX_Position", "Widerspruch zur Ablehnung")},
      {"FormAckn", QT_TRANSLATE_NOOP("TX_Position", "sachlich anerkannt")},
      {"Approved", QT_TRANSLATE_NOOP("TX_Position", "genehmigt")}};
  // Codes are compared without regard to case; the caller trims them. A code outside the table
  // gives "unbekannt" instead of an empty text.
  for (const auto& row : table)
    if (status.compare(QLatin1String(row[0]), Qt::CaseInsensitive) == 0) return txt(row[1]);
  return txt("unbekannt");
}

void appendLine(QString& info, const QString& line) {
  // The line break goes before a line and not after it, so the text neither starts nor ends with
  // an empty line.
  if (!info.isEmpty()) info += QLatin1Char('\n');
  info += line;
}

// Composes lead, catalogue name, catalogue kind and code into one line. The assignment holds just
// the catalogue's id, so name and kind are looked up through anyElement.
QString assignmentLine(const GaebElement& anyElement, const GaebElement& assign, const QString& lead) {
  const QString id = textOf(&assign, "CtlgID");
  return lead + QStringLiteral(": ") + TX_Labels::catalogueName(anyElement, id) + QLatin1Char(' ') +
         TX_Labels::catalogueKind(anyElement, id) + QLatin1Char(' ') + textOf(&assign, "CtlgCode");
}

// The lines every kind of entry shares after its own (accepted, omitted, hours, key item...),
// markup items leave out what only items have.
void propertyLines(const GaebElement& node, bool item, QString& kind, QString& info) {
  // The checks below are independent, so an entry can collect several lines. What is added to kind
  // starts with a comma, which is why both callers give kind a word before they call this.
  const QString sep = QStringLiteral(", ");
  if (isWord(&node, "Accepted", "AltAccept")) appendLine(info, txt("Beauftragt"));
  if (isWord(&node, "Accepted", "BasReject")) appendLine(info, txt("Zurückgestellt"));
  if (TX_Amounts::isItemOmitted(node)) appendLine(info, txt("Entfällt"));
  if (isYes(&node, "HourIt")) {
    appendLine(info, txt("Stundenlohnarbeiten"));
    kind += sep + txt("Stundenlohnarbeiten");
  }
  if (isYes(&node, "KeyIt")) appendLine(info, txt("Schwerpunktposition"));
  if (item && isYes(&node, "MarkupIt")) {
    appendLine(info, txt("zu bezuschlagen"));
    kind += sep + txt("zu bezuschlagen");
  }
  if (item && isYes(&node, "UPBkdn")) appendLine(info, txt("EP-Aufgliederung"));
  if (hasValue(&node, "CONo")) appendLine(info, txt("Nachtragsnummer") + QLatin1Char(' ') + wholeNumber(&node, "CONo"));
  if (hasValue(&node, "COStatus"))
    appendLine(info, txt("Nachtragsstatus") + QLatin1Char(' ') + statusText(textOf(&node, "COStatus").trimmed()));
  // The line appears even if the referenced entry can't be found; the number after the colon is
  // then empty.
  if (const GaebElement* ref = childOf(&node, "RefRNo")) {
    const GaebElement* target = findById(node, ref->AttributeText("IDRef"));
    appendLine(info, txt("BezugsOZ") + QStringLiteral(": ") + (target ? TX_Labels::ordinalNumber(target) : QString()));
  }
  if (const GaebElement* ref = childOf(&node, "RefPerfNo")) {
    const GaebElement* target = findById(node, ref->AttributeText("IDRef"));
    // Unlike the reference above, this one yields a line only if its target exists and is a
    // PerfDescr.
    if (target && target->Is("PerfDescr"))
      appendLine(info, txt("Ausführung gemäß Ausführungsbeschreibung") + QLatin1Char(' ') + wholeNumber(target, "PerfNo"));
  }
  // Markup items end here; free quantity, lead description and quantity splits concern items
  // alone.
  if (!item) return;
  if (isYes(&node, "QtyTBD")) appendLine(info, txt("Freie Menge"));
  if (isYes(&node, "SumDescr")) appendLine(info, txt("Leitbeschreibung"));
  for (const GaebElement* split : node.ChildElements("QtySplit")) {
    // A split states its share as a quantity or as a percentage; the quantity wins if it has a
    // value.
    if (hasValue(split, "Qty")) appendLine(info, txt("Teilmenge") + QStringLiteral(": ") + textOf(split, "Qty"));
    else appendLine(info, txt("Teilmenge") + QStringLiteral(": ") + textOf(split, "QtyPcnt") + QLatin1Char('%'));
    for (const GaebElement* assign : split->ChildElements("CtlgAssign"))
      appendLine(info, assignmentLine(node, *assign, txt("Teilmengenzuordnung")));
  }
}

void assignmentLines(const GaebElement& node, QString& info) {
  for (const GaebElement* assign : node.ChildElements("CtlgAssign"))
    appendLine(info, assignmentLine(node, *assign, txt("Zuordnung")));
}

// Base or alternative: the information line and the kind word.
void alternativeLines(const GaebElement& node, const QString& baseWord, const QString& alternativeWord, QString& kind,
                      QString& info) {
  const QString slash = QStringLiteral(" / ");
  // The element counts as base first and as alternative only if it isn't one. An optional item
  // with total that is also a base reads "Bedarfsposition mit Gesamtbetrag / Grundposition".
  if (TX_Amounts::isBaseItem(node)) {
    appendLine(info, txt("Grundausführung") + QLatin1Char(' ') + wholeNumber(&node, "ALNGroupNo"));
    if (!kind.isEmpty()) kind += slash;
    kind += baseWord;
  } else if (TX_Amounts::isAlternativeItem(node)) {
    // Serial number first, group second: serial 2 in group 5 gives "2. Wahlausführung zu
    // Grundausführung 5".
    appendLine(info, wholeNumber(&node, "ALNSerNo") + QStringLiteral(". ") + txt("Wahlausführung zu Grundausführung") +
                         QLatin1Char(' ') + wholeNumber(&node, "ALNGroupNo"));
    if (!kind.isEmpty()) kind += slash;
    kind += alternativeWord;
  }
}

}  // namespace

// Kind text and item information of an item.
static void itemKind(const GaebElement& item, QString& kind, QString& info) {
  if (isWord(&item, "Provis", "WithoutTotal")) kind = txt("Bedarfsposition ohne Gesamtbetrag");
  else if (isWord(&item, "Provis", "WithTotal")) kind = txt("Bedarfsposition mit Gesamtbetrag");
  // Kind and info start with the same word and then part: kind stays a single line for the
  // heading, info gains a line for each property.
  info = kind;
  alternativeLines(item, txt("Grundposition"), txt("Alternativposition"), kind, info);
  const auto reference = [&](const QString& word) {
    if (!kind.isEmpty()) kind += QStringLiteral(", ");
    kind += word;
    appendLine(info, word);
  };
  if (isWord(&item, "RefDescr", "Ref")) reference(txt("Bezugsbeschreibung"));
  else if (isWord(&item, "RefDescr", "Rep")) reference(txt("Wiederholungsbeschreibung"));
  // The default word must be set before propertyLines runs, because that appends to it. A plain
  // hourly item thus becomes "Normalposition, Stundenlohnarbeiten".
  if (kind.isEmpty()) kind = txt("Normalposition");
  if (info.isEmpty()) info = txt("Normalposition");
  propertyLines(item, true, kind, info);
  assignmentLines(item, info);
}

// Counterpart of itemKind for markup items. It has no reference descriptions, but says which items
// the markup applies to and lists them if they are named one by one.
static void markupKind(const GaebElement& markup, QString& kind, QString& info) {
  if (isWord(&markup, "Provis", "WithoutTotal")) kind = txt("Bedarfszuschlagsposition ohne Gesamtbetrag");
  else if (isWord(&markup, "Provis", "WithTotal")) kind = txt("Bedarfszuschlagsposition mit Gesamtbetrag");
  info = kind;
  alternativeLines(markup, txt("Grundzuschlagsposition"), txt("Alternativzuschlagsposition"), kind, info);
  if (kind.isEmpty()) kind = txt("Zuschlagsposition");
  if (info.isEmpty()) info = txt("Zuschlagsposition");
  if (isWord(&markup, "MarkupType", "AllInCat")) {
    appendLine(info, txt("Abschnittszuschlag, alle davorstehenden bis nächster Abschnittszuschlag"));
  } else if (isWord(&markup, "MarkupType", "IdentAsMark")) {
    appendLine(info, txt("Alle zu bezuschlagenden Positionen bis nächster Zuschlag"));
  } else if (isWord(&markup, "MarkupType", "ListInSubQty")) {
    appendLine(info, txt("Zuschlag auf alle aufgeführten Positionen"));
    for (const GaebElement* sub : markup.ChildElements("MarkupSubQty")) {
      const GaebElement* ref = childOf(sub, "RefItem");
      const GaebElement* item = ref ? findById(markup, ref->AttributeText("IDRef")) : nullptr;
      // An entry whose reference is missing or leads to something other than an item is left out
      // of the list.
      if (!item || !item->Is("Item")) continue;
      info += QStringLiteral("\n\t") + TX_Labels::ordinalNumber(item) + QLatin1Char('\t');
      const double subQty = numberOf(sub, "SubQty");
      // A partial quantity that rounds to zero counts as not given, and the item's stored total is
      // shown instead.
      if (round2(subQty) != 0) {
        const double share = round2(numberOf(item, "UP") * subQty);
        // The discount is rounded before it is taken off, as in storePrices. A unit price of 10, a
        // partial quantity of 2.5 and a discount of 10 give a share of 25, a discount of 2.5 and
        // 22.5 as the result.
        const double after = share - round2(share * numberOf(item, "DiscountPcnt") * 0.01);
        info += txt("Gesamt %1 bei %2 Mengenanteil").arg(number(after, 2), number(subQty, 2));
      } else {
        info += textOf(item, "IT");
      }
    }
  }
  propertyLines(markup, false, kind, info);
  assignmentLines(markup, info);
}

// The steps build on each other: build creates the widgets, languageChange and connectFields use
// them, the positions are read while the groups still stand where build put them, and showData
// comes last because it moves the groups.
TX_Position::TX_Position(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Position"));
  build();
  languageChange();
  resize(QSize(600, 658).expandedTo(minimumSizeHint()));
  connectFields();
  setTabOrder(OZ, Kurztext);
  setTabOrder(Kurztext, Menge);
  setTabOrder(Menge, StundenEinh);
  setTabOrder(StundenEinh, Stunden);
  setTabOrder(Stunden, EPAnteil[0]);
  for (int k = 0; k < 5; ++k) setTabOrder(EPAnteil[k], EPAnteil[k + 1]);
  setTabOrder(EPAnteil[5], EP);
  setTabOrder(EP, GB);
  setTabOrder(GB, Nachlass);
  setTabOrder(Nachlass, GBnachNachl);
  setTabOrder(GBnachNachl, pushNachlassVerrechnen);
  m_shownNode = nullptr;
  filling = partsBusy = askingDiscard = false;
  countsInTotal = preisanteileShown = nachlassShown = false;
  topStunden = groupBoxStunden->y();
  topPreisanteile = groupPreisanteile->y();
  topEPGB = groupEPGB->y();
  topPosInfo = groupPosInfo->y();
  // Distances from one group to the next, and negative: 130 - 190 = -60 for the quantity, then
  // -70, -130 and -140. setupPositions adds them as upward shifts when a group is hidden.
  dyMenge = groupMenge->y() - groupBoxStunden->y();
  dyStdEinh = groupBoxStunden->y() - groupPreisanteile->y();
  dyEPAnteile = groupPreisanteile->y() - groupEPGB->y();
  dyEPGB = groupEPGB->y() - groupPosInfo->y();
  showData();
}

TX_Position::~TX_Position() = default;

// Creates the widgets with fixed geometry. Coordinates inside a group are relative to that group,
// so moving or hiding it takes its fields along.
void TX_Position::build() {
  groupOZ = group(this, "groupOZ", 10, 30, 120, 50);
  OZ = lineEdit(groupOZ, QStringLiteral("OZ"), 10, 20, 100, 20);
  OZ->setFrame(true);
  OZ->setReadOnly(true);
  groupKurztext = group(this, "groupKurztext", 140, 30, 450, 90);
  Kurztext = new QTextEdit(groupKurztext);
  Kurztext->setObjectName(QStringLiteral("Kurztext"));
  Kurztext->setGeometry(10, 20, 430, 60);
  Kurztext->setReadOnly(true);
  // Wraps the two hour groups in one frameless box, which lets hideElements hide and move both as
  // one.
  groupBoxStunden = group(this, "groupBoxStunden", 10, 190, 395, 55);
  frameless(groupBoxStunden);
  groupStunden = group(groupBoxStunden, "groupStunden", 210, 0, 185, 51);
  Stunden = lineEdit(groupStunden, QStringLiteral("Stunden"), 10, 20);
  groupStundenEinh = group(groupBoxStunden, "groupStundenEinh", 0, 0, 185, 51);
  StundenEinh = lineEdit(groupStundenEinh, QStringLiteral("StundenEinh"), 10, 20);
  groupMenge = group(this, "groupMenge", 10, 130, 185, 50);
  Menge = lineEdit(groupMenge, QStringLiteral("Menge"), 10, 20);
  textEinheit = label(groupMenge, QStringLiteral("textEinheit"), 135, 20, 45, 20);
  groupPreisanteile = group(this, "groupPreisanteile", 10, 260, 580, 120);
  // Labels in the designer's creation order (6, 3, 2, 5, 1, 4), each at its part's place.
  for (int part : {6, 3, 2, 5, 1, 4}) {
    // Three parts per row, 210 apart: part 5 has k = 4 and thus column 1 of the second row, at x
    // 220 and y 70. The fields below use the same grid 20 lower.
    const int k = part - 1;
    const int x = 10 + (k % 3) * 210;
    const int y = k < 3 ? 20 : 70;
    textPreisanteil[k] = label(groupPreisanteile, QStringLiteral("textPreisanteil%1").arg(part), x, y, 180, 20);
  }
  for (int k = 0; k < 6; ++k) {
    const int x = 10 + (k % 3) * 210;
    const int y = k < 3 ? 40 : 90;
    EPAnteil[k] = lineEdit(groupPreisanteile, QStringLiteral("EPAnteil%1").arg(k + 1), x, y);
  }
  for (int k = 0; k < 6; ++k) {
    // 125 to the right of the field's left edge: the field is 120 wide, which leaves a gap of 5.
    const int x = 10 + (k % 3) * 210 + 125;
    const int y = k < 3 ? 40 : 90;
    textCur[k] = label(groupPreisanteile, QStringLiteral("textCur%1").arg(k + 1), x, y, 50, 20);
  }
  groupEPGB = group(this, "groupEPGB", 10, 390, 580, 130);
  // Holds unit price, total, correction, corrected total and the button, so one call hides the
  // whole price area.
  frameless(groupEPGB);
  groupEPGB->setEnabled(true);
  groupGB = group(groupEPGB, "groupGB", 210, 0, 185, 51);
  textCurGB = label(groupGB, QStringLiteral("textCurGB"), 135, 20, 45, 20);
  GB = lineEdit(groupGB, QStringLiteral("GB"), 10, 20);
  pushNachlassVerrechnen = new QPushButton(groupEPGB);
  pushNachlassVerrechnen->setObjectName(QStringLiteral("pushNachlassVerrechnen"));
  pushNachlassVerrechnen->setGeometry(410, 90, 150, 20);
  groupNachNachlass = group(groupEPGB, "groupNachNachlass", 210, 70, 185, 51);
  GBnachNachl = lineEdit(groupNachNachlass, QStringLiteral("GBnachNachl"), 10, 20);
  textCurGB2 = label(groupNachNachlass, QStringLiteral("textCurGB2"), 135, 20, 45, 20);
  groupNachlass = group(groupEPGB, "groupNachlass", 0, 70, 185, 51);
  textPrz = label(groupNachlass, QStringLiteral("textPrz"), 135, 20, 45, 20);
  Nachlass = lineEdit(groupNachlass, QStringLiteral("Nachlass"), 10, 20);
  groupEP = group(groupEPGB, "groupEP", 0, 0, 185, 51);
  EP = lineEdit(groupEP, QStringLiteral("EP"), 10, 20);
  textCurEP = label(groupEP, QStringLiteral("textCurEP"), 135, 20, 45, 20);
  groupPosInfo = group(this, "groupPosInfo", 10, 530, 580, 120);
  PosInfo = new QTextEdit(groupPosInfo);
  PosInfo->setObjectName(QStringLiteral("PosInfo"));
  PosInfo->setGeometry(10, 20, 560, 90);
  PosInfo->setReadOnly(true);
  textPosArt = label(this, QStringLiteral("textPosArt"), 10, 10, 320, 21);
  textPosArt->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  textPosArt->setWordWrap(true);
  textStlNr = label(this, QStringLiteral("textStlNr"), 340, 10, 250, 21);
  textStlNr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  textStlNr->setWordWrap(true);
}

// Sets the captions and also overwrites unit, currencies and kind with placeholder texts. A later
// call therefore needs a showData after it, as in the constructor, to bring back the values of the
// node.
void TX_Position::languageChange() {
  setWindowTitle(txt("Position"));
  groupOZ->setTitle(txt("Pos.-Nr."));
  groupKurztext->setTitle(txt("Kurztext"));
  groupBoxStunden->setTitle(QString());
  groupStunden->setTitle(txt("Stunden"));
  groupStundenEinh->setTitle(txt("Stunden/Einh."));
  groupMenge->setTitle(txt("Menge/Einheit"));
  textEinheit->setText(txt("Stck."));
  groupPreisanteile->setTitle(txt("Preisanteile"));
  // Start captions; showItem replaces them with the labels found for the item when it has a price
  // breakdown.
  const char* const parts[] = {"Lohn :", "Material :", "Anteil 3 :", "Anteil 4 :", "Anteil 5 :", "Anteil 6 :"};
  for (int k = 0; k < 6; ++k) {
    textPreisanteil[k]->setText(txt(parts[k]));
    textCur[k]->setText(QStringLiteral("WWWW"));
  }
  groupEPGB->setTitle(QString());
  groupGB->setTitle(txt("Gesamtbetrag"));
  textCurGB->setText(QStringLiteral("WWWW"));
  pushNachlassVerrechnen->setText(txt("Verrechnung mit EP"));
  groupNachNachlass->setTitle(txt("Gesamtbetrag nach Korrektur"));
  textCurGB2->setText(QStringLiteral("WWWW"));
  groupNachlass->setTitle(txt("Korrektur"));
  textPrz->setText(QStringLiteral("%"));
  groupEP->setTitle(txt("Einheitspreis"));
  textCurEP->setText(QStringLiteral("WWWW"));
  groupPosInfo->setTitle(txt("Positionsinfo"));
  textPosArt->setText(txt("Position"));
}

void TX_Position::connectFields() {
  connect(pushNachlassVerrechnen, &QPushButton::clicked, this, &TX_Position::pushNachlassVerrechnen_clicked);
  // Qt 6 line edits have no lostFocus signal: the focus-out events are the signal.
  m_focusSlots.insert(Menge, kFocusMenge);
  // Only fields with an entry in this map cause storing on focus loss. The computed fields, such
  // as the total, have none.
  m_focusSlots.insert(StundenEinh, kFocusStundenEinh);
  m_focusSlots.insert(EP, kFocusEP);
  m_focusSlots.insert(Nachlass, kFocusNachlass);
  for (int k = 0; k < 6; ++k) m_focusSlots.insert(EPAnteil[k], kFocusPart + k);
  for (auto it = m_focusSlots.cbegin(); it != m_focusSlots.cend(); ++it) it.key()->installEventFilter(this);
  connect(Menge, &QLineEdit::returnPressed, this, &TX_Position::Menge_returnPressed);
  // The slots count parts from 1 while the arrays count from 0, hence k + 1.
  for (int k = 0; k < 6; ++k)
    connect(EPAnteil[k], &QLineEdit::returnPressed, this, [this, k] { EPAnteil_returnPressed(k + 1); });
  connect(StundenEinh, &QLineEdit::returnPressed, this, &TX_Position::StundenEinh_returnPressed);
  connect(EP, &QLineEdit::returnPressed, this, &TX_Position::EP_returnPressed);
  connect(Nachlass, &QLineEdit::returnPressed, this, &TX_Position::Nachlass_returnPressed);
}

bool TX_Position::eventFilter(QObject* watched, QEvent* event) {
  // A form on its way out (hidden after its last storeData) stores nothing more.
  if (event->type() == QEvent::FocusOut && isVisible()) {
    const auto found = m_focusSlots.constFind(watched);
    if (found != m_focusSlots.cend()) {
      switch (*found) {
        case kFocusMenge: Menge_lostFocus(); break;
        case kFocusStundenEinh: StundenEinh_lostFocus(); break;
        case kFocusEP: EP_lostFocus(); break;
        case kFocusNachlass: Nachlass_lostFocus(); break;
        // Turns the stored value back into a part number from 1: the value 12 is the third field,
        // 12 - 10 + 1 = 3.
        default: EPAnteil_lostFocus(*found - kFocusPart + 1); break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- helpers

TX_Numbers TX_Position::numbers() const { return TX_Numbers(m_controller.fileState().calc, {}); }
bool TX_Position::locked() const { return m_controller.lockedBid(); }

// The field's text as the controller's number parser returns it, trimmed. The callers take an
// empty result as "no entry" and clear the element, which differs from storing a zero.
QString TX_Position::parsed(const QLineEdit* field, bool percent) {
  return m_controller.parseNumberInput(field->text(), percent).trimmed();
}

double TX_Position::parsedValue(const QLineEdit* field, bool percent) { return valueOfText(parsed(field, percent)); }

// Rounds to the number of unit price digits set for the file; used for unit prices and their
// parts, while totals and percentages go through round2.
double TX_Position::roundD(double value) const {
  return roundTo(value, unitPriceScale(m_controller.fileState().calc.unitPriceDigits));
}

// Zero without a node. The form has six fields, so callers limit the count to 6 before using it as
// an array index.
int TX_Position::partCount() const { return m_shownNode ? TX_Amounts::unitPriceComponentCount(*m_shownNode) : 0; }

void TX_Position::notifyChanged() {
  if (!m_shownNode) return;
  m_controller.nodeChanged(m_shownNode);
}

// ---- layout

void TX_Position::setupPositions(int offsetMenge, int offsetStdEinh, int offsetEPAnteile, int offsetEPGB) {
  // Each group moves by the sum of the shifts above it, always from the positions noted in the
  // constructor, so repeated calls don't add up. With hours and price parts hidden, the shifts are
  // -70 and -130: the price area goes from 390 to 190 and the information from 530 to 330.
  const auto top = [](QWidget* widget, int y) { widget->move(widget->x(), y); };
  top(groupBoxStunden, topStunden + offsetMenge);
  top(groupPreisanteile, topPreisanteile + offsetMenge + offsetStdEinh);
  top(groupEPGB, topEPGB + offsetMenge + offsetStdEinh + offsetEPAnteile);
  top(groupPosInfo, topPosInfo + offsetMenge + offsetStdEinh + offsetEPAnteile + offsetEPGB);
}

// Here true means hide. The tests use isHidden and not isVisible, because isVisible is also false
// as long as the form itself isn't on screen, which is the case during construction.
void TX_Position::hideElements(bool menge, bool stunden, bool epAnteil, bool preise) {
  const auto showOrHide = [](QWidget* widget, bool hide) {
    if (hide && !widget->isHidden()) widget->hide();
    else if (!hide && widget->isHidden()) widget->show();
  };
  showOrHide(groupMenge, menge);
  showOrHide(groupBoxStunden, stunden);
  showOrHide(groupPreisanteile, epAnteil);
  // When the price area comes back, its groups and the button are shown again one by one, since
  // showMarkupItem may have hidden some of them.
  if (preise) {
    if (!groupEPGB->isHidden()) groupEPGB->hide();
  } else if (groupEPGB->isHidden()) {
    groupEPGB->show();
    groupGB->show();
    groupNachlass->show();
    groupNachNachlass->show();
    pushNachlassVerrechnen->show();
  }
  setupPositions(menge ? dyMenge : 0, stunden ? dyStdEinh : 0, epAnteil ? dyEPAnteile : 0, preise ? dyEPGB : 0);
}

// ---- display

void TX_Position::showData() {
  // While this is set, storePrices reports no change to the controller, so filling the form
  // doesn't count as an edit.
  filling = true;
  showComputedText(OZ, QString(), false);
  Kurztext->clear();
  Menge->clear();
  textEinheit->clear();
  EP->clear();
  GB->clear();
  for (int k = 0; k < 6; ++k) {
    textPreisanteil[k]->clear();
    textCur[k]->clear();
  }
  textCurEP->clear();
  textCurGB->clear();
  textCurGB2->clear();
  preisanteileShown = false;
  nachlassShown = false;
  showComputedCell(PosInfo, QString());
  // Titles and groups go back to their item form first, because showMarkupItem renames two titles
  // and hides part of the price area.
  groupMenge->setTitle(txt("Menge/Einheit"));
  groupEP->setTitle(txt("Einheitspreis"));
  groupGB->show();
  groupNachlass->show();
  groupNachNachlass->show();
  pushNachlassVerrechnen->show();
  // From here on the form belongs to this node; storing goes to it until the next showData.
  m_shownNode = m_controller.currentNode();
  GaebElement* node = m_shownNode;
  if (node) {
    QString standard;
    // Shared end for entries that are text only. catalogueReferenceLines also fills standard, so
    // it must run before that text is shown.
    const auto describe = [&](const GaebElement* description, const QString& kind, const QString& info) {
      const QString references = catalogueReferenceLines(description, standard);
      textStlNr->setText(standard);
      textPosArt->setText(kind);
      hideElements(true, true, true, true);
      showComputedCell(PosInfo, info + references);
    };
    if (node->Is("AddText")) {
      const GaebElement* text = childOf(node, "DetailAddText");
      showComputedCell(Kurztext, text ? QString::fromStdString(text->PlainText()) : QString());
      textPosArt->setText(txt("Bemerkung"));
      hideElements(true, true, true, true);
      showComputedCell(PosInfo, txt("Bemerkung"));
    } else if (node->Is("Remark")) {
      const GaebElement* description = childOf(node, "Description");
      showComputedCell(Kurztext, TX_Labels::shortText(description));
      describe(description, txt("Hinweis"), txt("Hinweis"));
    } else if (node->Is("PerfDescr")) {
      showComputedCell(Kurztext, wholeNumber(node, "PerfNo") + QLatin1Char(' ') + textOf(node, "PerfLbl"));
      textPosArt->setText(txt("Ausführungsbeschreibung"));
      hideElements(true, true, true, true);
      showComputedCell(PosInfo, txt("Ausführungsbeschreibung") + QLatin1Char(' ') + wholeNumber(node, "PerfNo"));
    } else if (node->Is("Description") && node->Parent() && node->Parent()->Is("PerfDescr")) {
      showComputedCell(Kurztext, TX_Labels::shortText(node));
      describe(node, txt("Ausführungsbeschreibung"),
               txt("Ausführungsbeschreibung") + QLatin1Char(' ') + wholeNumber(node->Parent(), "PerfNo"));
    } else if (node->Is("Item")) {
      showItem(*node);
    } else if (node->Is("MarkupItem")) {
      showMarkupItem(*node);
    } else if (node->Is("SubDescr")) {
      showSubDescription(*node);
    }
  }
  filling = false;
}

void TX_Position::showItem(GaebElement& item) {
  const TX_Numbers format = numbers();
  const bool lock = locked();
  const GaebElement* description = childOf(&item, "Description");
  showComputedText(OZ, TX_Labels::ordinalNumber(&item), false);
  showComputedCell(Kurztext, TX_Labels::shortText(description));
  const QString quantity = format.formatUnitPrice(raw(&item, "Qty"), false);
  // The quantity belongs to the tender and is open for entry only where the item leaves it to the
  // bidder.
  if (isYes(&item, "QtyTBD")) showEditableText(Menge, quantity, true, lock);
  else showComputedText(Menge, quantity, true);
  const QString currency = TX_Totals(m_controller.fileState().calc, [this](TX_NoticeKind, const QString& text) {
                             showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
                           }).currencyText(item, false);
  textEinheit->setText(textOf(&item, "QU"));
  showEditableText(EP, format.formatUnitPrice(raw(&item, "UP"), false), true, lock);
  textCurEP->setText(currency);
  // The total before correction isn't stored, so it is worked out here from price and quantity.
  // The element's IT holds the total after correction and goes into the other field.
  const QString display = number(round2(numberOf(&item, "UP") * numberOf(&item, "Qty")), 2);
  const bool applicable = !TX_Amounts::isItemOmitted(item);
  EP->setEnabled(applicable);
  Nachlass->setEnabled(applicable);
  // Kept as a member, because storePrices needs it later to decide whether the item has a total at
  // all.
  countsInTotal = TX_Amounts::countsInTotal(item);
  if (countsInTotal) {
    showComputedText(GB, format.formatAmount(display, false), true);
    showComputedText(GBnachNachl, format.formatAmount(raw(&item, "IT"), false), true);
    textCurGB->setText(currency);
    textCurGB2->setText(currency);
  } else {
    // Both total fields carry a note instead of a number; storePrices leaves it alone, as it
    // writes totals only for items that count.
    showComputedText(GB, txt("Nur Einh.-Preis"), true);
    showComputedText(GBnachNachl, txt("Nur Einh.-Preis"), true);
    textCurGB->clear();
    textCurGB2->clear();
  }
  showEditableText(Nachlass, format.formatAmount(raw(&item, "DiscountPcnt"), true), true, lock);
  nachlassShown = true;
  if (lock) disableButton(pushNachlassVerrechnen);
  else pushNachlassVerrechnen->setEnabled(true);
  // The hours appear for hourly items and also where a time value is already present, so an
  // existing value isn't hidden.
  const bool hours = isYes(&item, "HourIt") || hasValue(&item, "TimeQu");
  if (hours) {
    showEditableText(StundenEinh, format.formatAmount(raw(&item, "TimeQu"), false), true, lock);
    // Reads back the two fields just filled, so quantity and hours per unit must be set before
    // this line.
    const double total = round2(parsedValue(Menge) * parsedValue(StundenEinh));
    showComputedText(Stunden, format.formatAmount(number(total, 2), false), true);
  } else {
    showComputedText(StundenEinh, QString(), true);
    showComputedText(Stunden, QString(), true);
  }
  const bool breakdown = isYes(&item, "UPBkdn");
  // Quantity and prices stay visible; hours and price parts close up if the item has none.
  hideElements(false, !hours, !breakdown, false);
  if (breakdown) {
    preisanteileShown = true;
    // Blocks storePriceParts while the part fields are half filled; a run in between would write
    // incomplete parts into the item.
    partsBusy = true;
    const int n = partCount();
    for (int k = 0; k < 6; ++k) textPreisanteil[k]->setText(TX_Amounts::unitPriceComponentLabel(item, k + 1));
    for (int k = 0; k < 6; ++k) {
      // Fields beyond the item's number of parts are shown as empty computed fields: with 4 parts,
      // the fifth and sixth.
      if (k + 1 > n) {
        showComputedText(EPAnteil[k], QString(), true);
      } else {
        const std::string name = "UPComp" + std::to_string(k + 1);
        showEditableText(EPAnteil[k], format.formatUnitPrice(raw(&item, name), false), true, lock);
        textCur[k]->setText(currency);
      }
    }
    partsBusy = false;
  }
  QString kind, info, standard;
  itemKind(item, kind, info);
  showComputedCell(PosInfo, info + catalogueReferenceLines(description, standard));
  textStlNr->setText(standard);
  textPosArt->setText(kind);
}

// Reuses the item's fields with another meaning: the quantity field shows the sum the markup is
// based on, the unit price field the markup in percent, and the unit label the currency.
void TX_Position::showMarkupItem(GaebElement& markup) {
  const TX_Numbers format = numbers();
  const bool lock = locked();
  const GaebElement* description = childOf(&markup, "Description");
  showComputedText(OZ, TX_Labels::ordinalNumber(&markup), false);
  showComputedCell(Kurztext, TX_Labels::shortText(description));
  countsInTotal = TX_Amounts::countsInTotal(markup);
  const QString currency = TX_Totals(m_controller.fileState().calc, [this](TX_NoticeKind, const QString& text) {
                             showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
                           }).currencyText(markup, false);
  groupMenge->setTitle(txt("GB der Positionen"));
  groupEP->setTitle(txt("Zuschlag"));
  textCurEP->setText(QStringLiteral("%"));
  textEinheit->setText(currency);
  // Calculated anew from the document on each display, because the base depends on other items
  // whose prices may have changed.
  const SurchargeAmounts amounts = TX_Amounts(m_controller.fileState().calc).calculateSurchargeItem(markup);
  showComputedText(Menge, format.formatUnitPrice(amounts.base.text, false), true);
  showEditableText(EP, format.formatUnitPrice(amounts.rate.text, false), true, lock);
  // Filled although the group is hidden below: storePrices reads this field for markup items too
  // and would clear DiscountPcnt if it were empty.
  showEditableText(Nachlass, format.formatAmount(raw(&markup, "DiscountPcnt"), true), true, lock);
  if (countsInTotal) {
    showComputedText(GB, format.formatAmount(amounts.totalBeforeDiscount.text, false), true);
    showComputedText(GBnachNachl, format.formatAmount(amounts.total.text, false), true);
    textCurGB->setText(currency);
    textCurGB2->setText(currency);
  } else {
    showComputedText(GB, txt("Nur Einh.-Preis"), true);
    showComputedText(GBnachNachl, txt("Nur Einh.-Preis"), true);
    textCurGB->clear();
    textCurGB2->clear();
  }
  hideElements(false, true, true, false);
  // Must follow hideElements, which shows these parts again when it brings back the price area.
  groupNachlass->hide();
  groupNachNachlass->hide();
  pushNachlassVerrechnen->hide();
  QString kind, info, standard;
  markupKind(markup, kind, info);
  showComputedCell(PosInfo, info + catalogueReferenceLines(description, standard));
  textStlNr->setText(standard);
  textPosArt->setText(kind);
}

void TX_Position::showSubDescription(GaebElement& sub) {
  const GaebElement* description = childOf(&sub, "Description");
  showComputedText(OZ, QStringLiteral("Nr: ") + wholeNumber(&sub, "SubDNo"), false);
  showComputedCell(Kurztext, TX_Labels::shortText(description));
  QString standard;
  const QString references = catalogueReferenceLines(description, standard);
  textStlNr->setText(standard);
  textPosArt->setText(txt("Unterbeschreibung"));
  // Only the quantity remains, since a sub-description has no prices in this form.
  hideElements(false, true, true, true);
  const QString quantity = numbers().formatUnitPrice(raw(&sub, "Qty"), false);
  if (isYes(&sub, "QtySpec") || isYes(&sub, "QtyTBD")) showEditableText(Menge, quantity, true, locked());
  else showComputedText(Menge, quantity, true);
  textEinheit->setText(textOf(&sub, "QU"));
  showComputedCell(PosInfo, references);
}

// ---- storing

void TX_Position::storeData() {
  GaebElement* node = m_shownNode;
  if (!node || !(node->Is("Item") || node->Is("MarkupItem") || node->Is("SubDescr"))) return;
  filling = true;
  if (node->Is("Item")) {
    if (isYes(node, "QtyTBD")) storeNumber(*node, "Qty", round2(parsedValue(Menge)));
    if (isYes(node, "HourIt") || hasValue(node, "TimeQu")) {
      const QString t = parsed(StundenEinh);
      // An empty entry clears the time value and the hours shown, so "not given" stays distinct
      // from zero hours.
      if (!t.isEmpty()) {
        storeNumber(*node, "TimeQu", round2(valueOfText(t)));
        const double hours = round2(numberOf(node, "TimeQu") * parsedValue(Menge));
        showComputedText(Stunden, numbers().formatAmount(number(hours, 2), false), true);
      } else {
        clearValue(*node, "TimeQu");
        showComputedText(Stunden, QString(), true);
      }
    }
    // The unit price is stored ahead of the parts: storePriceParts(true) keeps a price that is
    // present and sums up the parts only if there is none.
    const QString u = parsed(EP);
    if (!u.isEmpty()) storeNumber(*node, "UP", roundD(valueOfText(u)));
    else clearValue(*node, "UP");
    // Blanks inside the entry are removed first, so a field with nothing but blanks counts as
    // empty and doesn't raise the question below.
    QString c = Nachlass->text().simplified().remove(QLatin1Char(' '));
    if (!c.isEmpty()) c = m_controller.parseNumberInput(c, true).trimmed();
    // A correction other than zero has to be settled before it is left: either worked into the
    // unit price or dropped. A locked bid skips the question.
    if (!c.isEmpty() && valueOfText(c) != 0 && !locked()) {
      const auto answer = showBox(
          "correction", m_controller.mainWindow(), QMessageBox::Warning, txt("Tendrix"),
          txt("Sie haben eine Korrektur des Preises eingeben und nicht mit den Einheitspreisen verrechnet.\nSie "
             "können den Korrekturwert entweder mit den Einheitspreisen verrechnen oder verwerfen.\n") +
              QLatin1Char('\n'),
          {{QMessageBox::Yes, txt("Verrechnen")}, {QMessageBox::No, txt("Verwerfen")}}, QMessageBox::Yes, QMessageBox::No);
      if (answer == QMessageBox::Yes) {
        // The slot stores prices and totals itself, so nothing remains to be done afterwards. It
        // runs with filling set and for that reason sends the change notice on its own.
        pushNachlassVerrechnen_clicked();
        filling = false;
        return;
      }
      // Field and element are both cleared, so that storePrices below calculates the total without
      // the discarded correction.
      Nachlass->clear();
      clearValue(*node, "DiscountPcnt");
    }
    if (isYes(node, "UPBkdn")) storePriceParts(true);
    else storePrices();
  } else if (node->Is("MarkupItem")) {
    storePrices();
  } else if (isYes(node, "QtySpec") || isYes(node, "QtyTBD")) {
    storeNumber(*node, "Qty", roundD(parsedValue(Menge)));
  }
  filling = false;
}

// Stores the price parts, derives the unit price from them where needed and finishes with
// storePrices. With keepUnitPrice an existing unit price survives; without it the sum of the parts
// replaces it. Items without a breakdown go straight to storePrices.
void TX_Position::storePriceParts(bool keepUnitPrice) {
  if (partsBusy) return;
  partsBusy = true;
  GaebElement* item = m_shownNode;
  if (item && item->Is("Item") && isYes(item, "UPBkdn")) {
    const int n = std::min(partCount(), 6);
    const TX_Numbers format = numbers();
    for (int k = 0; k < n; ++k) {
      const std::string name = "UPComp" + std::to_string(k + 1);
      const QString t = parsed(EPAnteil[k]);
      if (!t.isEmpty()) storeNumber(*item, name, roundD(valueOfText(t)));
      else clearValue(*item, name);
    }
    // The fields are refilled from the element, so they show the rounded values that were actually
    // stored.
    for (int k = 0; k < n; ++k)
      EPAnteil[k]->setText(format.formatUnitPrice(raw(item, "UPComp" + std::to_string(k + 1)), false));
    if (!hasValue(item, "UP") || !keepUnitPrice) {
      double sum = 0;
      // Example: parts of 12.50, 30.00 and 7.25 give a unit price of 49.75. Parts that sum to zero
      // clear the price instead, and the item counts as not priced.
      for (int k = 1; k <= 6; ++k) sum += numberOf(item, "UPComp" + std::to_string(k));
      if (round2(sum) != 0) storeNumber(*item, "UP", roundD(sum));
      else clearValue(*item, "UP");
      // Has to happen before storePrices, which takes the unit price from this field and not from
      // the element.
      EP->setText(format.formatUnitPrice(raw(item, "UP"), true));
    }
  }
  storePrices();
  partsBusy = false;
}

// The last step of the storing paths: reads price and correction from the fields, writes them with
// the resulting total into the element and shows the formatted result. For a markup item the price
// field holds the markup percentage; for a sub-description only the quantity matters.
void TX_Position::storePrices() {
  GaebElement* node = m_shownNode;
  if (!node) return;
  const TX_Numbers format = numbers();
  if (node->Is("Item")) {
    const QString u = parsed(EP);
    const QString p = parsed(Nachlass, true);
    if (!u.isEmpty()) storeNumber(*node, "UP", roundD(valueOfText(u)));
    else clearValue(*node, "UP");
    EP->setText(format.formatUnitPrice(raw(node, "UP"), false));
    // An item without unit price has no total (as the tree's entry and the arithmetic keep it).
    if (countsInTotal && !u.isEmpty()) {
      // IT is written twice on purpose of display: first the total before correction for GB, then
      // the final one. Quantity 3, price 9.99 and correction 10 give 29.97, a rounded correction
      // of 3.00 and a stored total of 26.97.
      const double t = parsedValue(Menge) * valueOfText(u);
      storeNumber(*node, "IT", round2(t));
      GB->setText(format.formatAmount(raw(node, "IT"), false));
      storeNumber(*node, "IT", round2(t - round2(t * valueOfText(p) * 0.01)));
      GBnachNachl->setText(format.formatAmount(raw(node, "IT"), false));
    } else {
      // Without a price, or if the item doesn't count, no old total may remain in the element.
      clearValue(*node, "IT");
      if (countsInTotal) {
        GB->clear();
        GBnachNachl->clear();
      }
    }
    if (!p.isEmpty()) {
      storeNumber(*node, "DiscountPcnt", round2(valueOfText(p)));
      Nachlass->setText(format.formatAmount(raw(node, "DiscountPcnt"), false));
    } else {
      clearValue(*node, "DiscountPcnt");
      Nachlass->clear();
    }
    // Surcharges on listed items depend on this item's price, so they are recalculated after the
    // new values are stored. During filling both calls are left out.
    if (!filling) {
      notifyChanged();
      m_controller.recalculateListedSurcharges();
    }
  } else if (node->Is("MarkupItem")) {
    const QString m = parsed(EP);
    if (!m.isEmpty()) storeNumber(*node, "Markup", round2(valueOfText(m)));
    else clearValue(*node, "Markup");
    const QString c = parsed(Nachlass, true);
    if (!c.isEmpty()) storeNumber(*node, "DiscountPcnt", round2(valueOfText(c)));
    else clearValue(*node, "DiscountPcnt");
    // Works on the element, not on the fields, so markup and correction must be stored before this
    // call.
    const SurchargeAmounts amounts = TX_Amounts(m_controller.fileState().calc).calculateSurchargeItem(*node);
    EP->setText(format.formatUnitPrice(amounts.rate.text, false));
    Nachlass->setText(format.formatAmount(amounts.discountPercent.text, true));
    if (countsInTotal) {
      GB->setText(format.formatAmount(amounts.totalBeforeDiscount.text, false));
      GBnachNachl->setText(format.formatAmount(amounts.total.text, false));
    }
    if (!filling) notifyChanged();
  } else if (node->Is("SubDescr")) {
    if (isYes(node, "QtyTBD")) storeNumber(*node, "Qty", roundD(parsedValue(Menge)));
    if (!filling) notifyChanged();
  }
}

// Works the correction into the unit price and then removes it: a price of 49.90 with a correction
// of 10 becomes 49.90 - 4.99 = 44.91.
void TX_Position::pushNachlassVerrechnen_clicked() {
  GaebElement* item = m_shownNode;
  if (!item || !item->Is("Item")) return;
  const TX_Numbers format = numbers();
  const double p = parsedValue(Nachlass, true);
  if (isYes(item, "UPBkdn")) {
    partsBusy = true;
    const int n = partCount();
    // With a breakdown the parts are reduced and not the price; storePriceParts(false) below adds
    // them up again. Parts of 10 and 20 with a correction of 5 become 9.5 and 19, so the price is
    // 28.5.
    for (int k = 0; k < std::min(n, 6); ++k) {
      const double v = parsedValue(EPAnteil[k]);
      storeNumber(*item, "UPComp" + std::to_string(k + 1), roundD(v - v * p * 0.01));
    }
    for (int k = 0; k < 6; ++k)
      EPAnteil[k]->setText(k < n ? format.formatUnitPrice(raw(item, "UPComp" + std::to_string(k + 1)), false) : QString());
    partsBusy = false;
  } else {
    const QString u = parsed(EP);
    if (!u.isEmpty()) {
      const double v = valueOfText(u);
      storeNumber(*item, "UP", roundD(v - v * p * 0.01));
    } else {
      clearValue(*item, "UP");
    }
    EP->setText(format.formatUnitPrice(raw(item, "UP"), false));
  }
  // Element and field must be empty before the storing below, otherwise storePrices would take the
  // correction off a second time.
  clearValue(*item, "DiscountPcnt");
  Nachlass->setText(format.formatAmount(raw(item, "DiscountPcnt"), true));
  storePriceParts(false);
  // With filling set, storePrices has sent no notice, so it is sent here. After a click on the
  // button filling is off and storePrices has already done it; either way it goes out once.
  if (filling) {
    notifyChanged();
    m_controller.recalculateListedSurcharges();
  }
}

// Asks whether the price parts may go when a unit price typed by hand differs from the stored one.
// It compares field and element, so it has to run before storePrices makes them equal.
void TX_Position::askDiscardPriceParts() {
  if (askingDiscard) return;
  GaebElement* item = m_shownNode;
  if (!item || !item->Is("Item") || !isYes(item, "UPBkdn")) return;
  // The question box takes the focus away from the field; while this is set, the focus-out slots
  // return without storing.
  askingDiscard = true;
  const TX_Numbers format = numbers();
  const double u = parsedValue(EP);
  const double s = numberOf(item, "UP");
  if (u != s) {
    const auto answer = showBox("discardParts", this, QMessageBox::Warning, txt("Tendrix"),
                                txt("EP-Anteile verwerfen?") + QLatin1Char('\n'),
                                {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::Yes,
                                QMessageBox::No);
    if (answer == QMessageBox::Yes) {
      // All six parts are set to zero, including those beyond the item's own count, so no
      // remainder enters a later sum.
      for (int k = 1; k <= 6; ++k) storeNumber(*item, "UPComp" + std::to_string(k), 0);
      for (int k = 0; k < std::min(partCount(), 6); ++k)
        EPAnteil[k]->setText(format.formatUnitPrice(raw(item, "UPComp" + std::to_string(k + 1)), false));
      storeNumber(*item, "UP", roundD(u));
    }
    // After "Ja" this shows the new price in its rounded form; after "Nein" it puts the stored
    // price back over the typed one.
    EP->setText(format.formatUnitPrice(raw(item, "UP"), false));
  }
  askingDiscard = false;
}

// Takes over values that were changed in the node from outside this form. Other nodes than the
// shown one are ignored, and filling keeps storePrices from reporting the change back to the
// controller.
void TX_Position::refreshPrices(GaebElement* node) {
  if (!node || node != m_shownNode) return;
  filling = true;
  const TX_Numbers format = numbers();
  if (node->Is("Item")) {
    // Quantity, price and correction must be in their fields before storePrices, because it
    // calculates the total from the fields.
    if (isYes(node, "QtyTBD")) Menge->setText(format.formatUnitPrice(raw(node, "Qty"), false));
    if (isYes(node, "UPBkdn"))
      for (int k = 0; k < std::min(partCount(), 6); ++k)
        EPAnteil[k]->setText(format.formatUnitPrice(raw(node, "UPComp" + std::to_string(k + 1)), false));
    EP->setText(format.formatUnitPrice(raw(node, "UP"), false));
    Nachlass->setText(format.formatAmount(raw(node, "DiscountPcnt"), true));
    storePrices();
  } else if (node->Is("MarkupItem")) {
    EP->setText(format.formatUnitPrice(raw(node, "Markup"), false));
    Nachlass->setText(format.formatAmount(raw(node, "DiscountPcnt"), true));
    storePrices();
  } else if (node->Is("SubDescr") && isYes(node, "QtyTBD")) {
    Menge->setText(format.formatUnitPrice(raw(node, "Qty"), false));
  }
  filling = false;
}

// ---- slots of the fields

void TX_Position::EPAnteil_lostFocus(int /*part*/) {
  if (askingDiscard) return;
  // After a change in a part, the sum of the parts replaces the unit price.
  storePriceParts(false);
}

// Updates the hours shown and leaves the document alone; the time value itself is written by
// storeData.
void TX_Position::StundenEinh_lostFocus() {
  if (askingDiscard || !m_shownNode || !m_shownNode->Is("Item")) return;
  const double hours = round2(parsedValue(Menge) * parsedValue(StundenEinh));
  showComputedText(Stunden, numbers().formatAmount(number(hours, 2), false), true);
}

void TX_Position::EP_lostFocus() {
  if (askingDiscard) return;
  // The question comes first: storePrices would write the typed price into the item, and the
  // difference that triggers the question would be gone.
  askDiscardPriceParts();
  storePrices();
  // The text is remembered after the check, so leaving the field again with the same value doesn't
  // repeat the notice.
  if (m_shownNode && m_shownNode->Is("MarkupItem") && EP->text() != m_lastWarnedMarkup) {
    if (valueOfText(m_controller.parseNumberInput(EP->text(), true)) < 0)
      showInformation("negativeMarkup", m_controller.mainWindow(), txt("Tendrix"),
                      txt("Sie haben einen negativen Zuschlag eingetragen. Dieser wird vom Programm als Nachlaß "
                         "gewertet.\nWenn Sie einen Zuschlag erfassen möchten, dann tragen Sie diesen ohne "
                         "Minuszeichen ein."));
    m_lastWarnedMarkup = EP->text();
  }
}

void TX_Position::Nachlass_lostFocus() {
  if (askingDiscard) return;
  storePrices();
  // Same rule as for the markup: one notice per text, compared after storePrices has reformatted
  // the entry.
  if (Nachlass->text() != m_lastWarnedCorrection) {
    if (valueOfText(m_controller.parseNumberInput(Nachlass->text(), true)) < 0)
      showInformation("negativeCorrection", m_controller.mainWindow(), txt("Tendrix"),
                      txt("Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag "
                         "gewertet.\nWenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne "
                         "Minuszeichen ein."));
    m_lastWarnedCorrection = Nachlass->text();
  }
}

// Stores a free quantity before the prices, then runs the full chain, since the total depends on
// the quantity.
void TX_Position::Menge_lostFocus() {
  if (askingDiscard) return;
  if (m_shownNode && m_shownNode->Is("Item") && isYes(m_shownNode, "QtyTBD"))
    storeNumber(*m_shownNode, "Qty", roundD(parsedValue(Menge)));
  storePriceParts(false);
}

void TX_Position::Menge_returnPressed() {
  // Enter goes to the next input that is visible: hours, first price part or unit price. If the
  // price area is hidden, as for a sub-description, the entry is finished here.
  if (!groupBoxStunden->isHidden()) StundenEinh->setFocus();
  else if (preisanteileShown) EPAnteil[0]->setFocus();
  else if (groupEPGB->isHidden()) Nachlass_returnPressed();
  else EP->setFocus();
}

void TX_Position::StundenEinh_returnPressed() {
  if (preisanteileShown) EPAnteil[0]->setFocus();
  else EP->setFocus();
}

void TX_Position::EPAnteil_returnPressed(int part) {
  // part counts from 1, so EPAnteil[part] is already the next field: from part 2 it leads to index
  // 2, the third field. The test for 6 stands first and keeps the index within the array.
  if (part >= 6 || EPAnteil[part]->isReadOnly()) EP->setFocus();
  else EPAnteil[part]->setFocus();
}

void TX_Position::EP_returnPressed() {
  askDiscardPriceParts();
  // For markup items the correction is hidden and nachlassShown is false, so Enter on the markup
  // ends the entry directly.
  if (nachlassShown) Nachlass->setFocus();
  else Nachlass_returnPressed();
}

// Ends the work on an entry: stores the prices, asks for the bidder texts, moves the tree on and
// puts the focus into the next input.
void TX_Position::Nachlass_returnPressed() {
  storePrices();
  GaebElement* node = m_shownNode;
  if (!node) return;
  const GaebElement* description = childOf(node, "Description");
  // Runs only if the description has texts for the bidder to complete. If the editor isn't
  // accepted, the form stays on this entry and the tree doesn't advance.
  if (TX_Completion::countBidderTexts(description).all() > 0) {
    TX_Textergaenzung editor(m_controller, m_controller.mainWindow(), "Textergaenzung", true);
    if (editor.execFirstTB() != QDialog::Accepted) return;
  }
  if (TX_TreeView* view = m_controller.tree()) {
    // The current row is opened before the step to the next one is requested.
    if (auto* list = qobject_cast<QTreeWidget*>(view->widget()))
      if (TX_ItemRow* current = TX_ItemRow::of(list->currentItem())) current->setExpanded(true);
  }
  m_controller.postTreeEvent(kTreeEventAdvance);
  m_controller.postTreeEvent(kTreeEventSectionDiscount);
  // The controller's current node decides where the focus goes. Entries of the kinds shown by this
  // form get it here, while a section hands it to its own form.
  GaebElement* current = m_controller.currentNode();
  if (current && (current->Is("Remark") || current->Is("PerfDescr") || current->Is("Item") ||
                  current->Is("MarkupItem") || current->Is("SubDescr")))
    focusFirstInput(false);
  else if (m_controller.formKind() == kNodeSection && m_controller.form())
    m_controller.form()->focusEntry(false);
}

// Picks the first field open for entry: the quantity if it can be edited, then the hours unless
// they are hidden or skipped, then the first price part or, without a breakdown, the unit price.
void TX_Position::focusFirstInput(bool skipHours) {
  if (!Menge->isReadOnly()) Menge->setFocus();
  else if (groupBoxStunden->isHidden() || skipHours) (preisanteileShown ? EPAnteil[0] : EP)->setFocus();
  else StundenEinh->setFocus();
}

}  // namespace tendrix
