/*
 * Fills, edits and stores one BoQCtgy node of the bid. showData takes the controller's current
 * node, has TX_Totals work out its figures and puts them into the fields; leaving a field,
 * pressing Return or ticking a box writes back to the node, recalculates and reports the change
 * through nodeChanged. m_shownNode joins the two directions: while it is null nothing is stored,
 * so showData holds it null until the fields are filled. A correction is held as a percentage or
 * as an amount, and each store keeps the element of the ticked mode and removes the other.
 */
#include "tender/bidding/forms/section_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTextEdit>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/rounding.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/forms/field_looks.h"
#include "tender/bidding/tree/tree.h"

namespace tendrix {
namespace {

// The German source text is the lookup key within the "TX_Bereich" context, so changing either one
// loses the existing translation and Qt falls back to the source text.
QString txt(const char* text) { return QCoreApplication::translate("TX_Bereich", text); }

// Like the three helpers below it, this gives the widget to its parent, which deletes it. The
// coordinates are relative to that parent, so a field inside a group is placed from the group's
// corner.
QGroupBox* sectionGroup(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* box = new QGroupBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(x, y, w, h);
  return box;
}

QLineEdit* sectionEdit(QWidget* parent, const char* name, int x, int y, int w = 120) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setGeometry(x, y, w, 20);
  return edit;
}

QLabel* sectionLabel(QWidget* parent, const char* name, int x, int y, int w = 45) {
  auto* text = new QLabel(parent);
  text->setObjectName(QString::fromLatin1(name));
  text->setGeometry(x, y, w, 20);
  return text;
}

QCheckBox* sectionCheck(QWidget* parent, const char* name, int x, int y, int w) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(x, y, w, 20);
  return box;
}

// Keeps the element and blanks its text, unlike removeChild, which takes the element out. A
// missing child is left missing, so nothing is created just to be empty.
void emptyValue(GaebElement& owner, std::string_view name) {
  if (GaebElement* child = childOf(&owner, name)) child->SetText("");
}

// Disabled and grey.
void setReadOnlyLook(QWidget* widget) {
  widget->setEnabled(false);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Button, QColor(TX_FieldLook::kReadOnlyGrey, TX_FieldLook::kReadOnlyGrey,
                                            TX_FieldLook::kReadOnlyGrey));
  widget->setPalette(palette);
}

// Expects the text that parseNumberInput has already converted, not the raw text of a field in the
// bidder's notation.
double canonicalValue(const QString& text) { return TX_Numbers::valueOf(text); }

}  // namespace

// The order matters: build creates the widgets that languageChange labels and the connections
// need, and init comes last because it fills the form through showData. Virtual calls made from
// here stop at this class, so overrides of languageChange or showData in a subclass are not
// reached during construction.
TX_Bereich::TX_Bereich(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_Bereich"));
  build();
  languageChange();
  resize(QSize(599, 542).expandedTo(minimumSizeHint()));
  // The entries are pointers to virtual members, so the call in eventFilter still reaches an
  // override in a subclass.
  m_focusSlots.insert(NachlassPrz, &TX_Bereich::NachlassPrz_lostFocus);
  m_focusSlots.insert(NachlassAbs, &TX_Bereich::NachlassAbs_lostFocus);
  m_focusSlots.insert(USt, &TX_Bereich::USt_lostFocus);
  m_focusSlots.insert(GBnachNachl, &TX_Bereich::GBnachNachl_lostFocus);
  // Qt 6 line edits have no lostFocus signal: the focus-out events are the signal.
  for (auto it = m_focusSlots.cbegin(); it != m_focusSlots.cend(); ++it) it.key()->installEventFilter(this);
  connect(NachlassPrz, &QLineEdit::returnPressed, this, &TX_Bereich::NachlassPrz_returnPressed);
  connect(NachlassAbs, &QLineEdit::returnPressed, this, &TX_Bereich::NachlassAbs_returnPressed);
  connect(checkBoxLosActive, &QCheckBox::stateChanged, this, &TX_Bereich::checkBoxLosActive_stateChanged);
  connect(pushNachlassVerrechnen, &QPushButton::clicked, this, &TX_Bereich::pushNachlassVerrechnen_clicked);
  connect(USt, &QLineEdit::returnPressed, this, &TX_Bereich::USt_returnPressed);
  connect(checkBoxPauschalsumme, &QCheckBox::stateChanged, this, &TX_Bereich::checkBoxPauschalsumme_stateChanged);
  connect(GBnachNachl, &QLineEdit::returnPressed, this, &TX_Bereich::GBnachNachl_returnPressed);
  connect(checkProzentual, &QCheckBox::stateChanged, this, &TX_Bereich::checkBoxProzentual_stateChanged);
  connect(checkAbsolut, &QCheckBox::stateChanged, this, &TX_Bereich::checkBoxAbsolut_stateChanged);
  QWidget* order[] = {OZ, GB, checkProzentual, NachlassPrz, checkAbsolut, NachlassAbs, GBnachNachl,
                      pushNachlassVerrechnen, checkBoxPauschalsumme, USt, GBBrutto, checkBoxLosActive, Bezeichnung};
  // setTabOrder links one pair at a time, so the pairs have to be set from front to back for the
  // whole chain to hold.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  init();
}

TX_Bereich::~TX_Bereich() = default;

void TX_Bereich::build() {
  textInfo = new QLabel(this);
  textInfo->setObjectName(QStringLiteral("textInfo"));
  textInfo->setGeometry(10, 10, 580, 21);
  textInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  textInfo->setWordWrap(true);
  groupOZ = sectionGroup(this, "groupOZ", 10, 35, 150, 50);
  OZ = sectionEdit(groupOZ, "OZ", 10, 20, 130);
  OZ->setFrame(true);
  groupBezeichnung = sectionGroup(this, "groupBezeichnung", 170, 35, 420, 90);
  Bezeichnung = new QTextEdit(groupBezeichnung);
  Bezeichnung->setObjectName(QStringLiteral("Bezeichnung"));
  Bezeichnung->setGeometry(10, 20, 400, 60);
  groupSumme = sectionGroup(this, "groupSumme", 10, 135, 185, 50);
  GB = sectionEdit(groupSumme, "GB", 10, 20);
  showComputedText(GB, QString(), true);
  textCur1 = sectionLabel(groupSumme, "textCur1", 135, 20);
  groupNachlassPrz = sectionGroup(this, "groupNachlassPrz", 10, 195, 290, 50);
  NachlassPrz = sectionEdit(groupNachlassPrz, "NachlassPrz", 110, 20);
  textLabelPrz = sectionLabel(groupNachlassPrz, "textLabelPrz", 235, 20);
  checkProzentual = sectionCheck(groupNachlassPrz, "checkProzentual", 10, 20, 95);
  groupNachlassAbs = sectionGroup(this, "groupNachlassAbs", 310, 195, 280, 50);
  NachlassAbs = sectionEdit(groupNachlassAbs, "NachlassAbs", 110, 20);
  textCur3 = sectionLabel(groupNachlassAbs, "textCur3", 235, 20);
  checkAbsolut = sectionCheck(groupNachlassAbs, "checkAbsolut", 10, 20, 95);
  groupGBnachNachlass = sectionGroup(this, "groupGBnachNachlass", 10, 255, 185, 50);
  GBnachNachl = sectionEdit(groupGBnachNachlass, "GBnachNachl", 10, 20);
  textCur2 = sectionLabel(groupGBnachNachlass, "textCur2", 135, 20);
  pushNachlassVerrechnen = new QPushButton(this);
  pushNachlassVerrechnen->setObjectName(QStringLiteral("pushNachlassVerrechnen"));
  pushNachlassVerrechnen->setGeometry(210, 275, 150, 22);
  checkBoxPauschalsumme = sectionCheck(this, "checkBoxPauschalsumme", 375, 276, 150);
  // Holds what applies to a lot alone: the no-bid box, the VAT rate and the gross total. Hiding
  // this one group hides all of them, and the Return handlers read its hidden state to tell
  // whether VAT is the next stop.
  groupBoxLos = sectionGroup(this, "groupBoxLos", 10, 320, 580, 90);
  groupBoxLos->setFlat(true);
  // The selector names this one box; a plain QGroupBox rule would also strip the frames of the VAT
  // and gross groups inside it.
  groupBoxLos->setStyleSheet(QStringLiteral("QGroupBox#groupBoxLos{border:0;}"));
  checkBoxLosActive = sectionCheck(groupBoxLos, "checkBoxLosActive", 0, 0, 320);
  groupBoxUSt = sectionGroup(groupBoxLos, "groupBoxUSt", 0, 30, 185, 50);
  USt = sectionEdit(groupBoxUSt, "USt", 10, 20);
  showEditableText(USt, QString(), true, false, true);
  UstPrzSign = sectionLabel(groupBoxUSt, "UstPrzSign", 135, 20);
  groupBoxGBBrutto = sectionGroup(groupBoxLos, "groupBoxGBBrutto", 200, 30, 185, 50);
  GBBrutto = sectionEdit(groupBoxGBBrutto, "GBBrutto", 10, 20);
  GBBrutto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette brutto = GBBrutto->palette();
  brutto.setColor(QPalette::Base, QColor(236, 236, 236));
  GBBrutto->setPalette(brutto);
  textCur4 = sectionLabel(groupBoxGBBrutto, "textCur4", 135, 20);
}

// Besides the titles this resets the currency labels to a filler text and clears VAT and gross
// total, so showData has to run afterwards to bring the real values back.
void TX_Bereich::languageChange() {
  setWindowTitle(txt("Bereich"));
  groupOZ->setTitle(txt("Ordnungszahl"));
  OZ->setToolTip(txt("OZ des Bereiches"));
  OZ->setWhatsThis(txt("Zeigt die OZ des Bereiches an."));
  groupBezeichnung->setTitle(txt("Bezeichnung"));
  groupSumme->setTitle(txt("Summe"));
  groupNachlassPrz->setTitle(txt("Korrektur"));
  textLabelPrz->setText(QStringLiteral("  %"));
  checkProzentual->setText(txt("Prozentual"));
  groupNachlassAbs->setTitle(txt("Korrektur"));
  checkAbsolut->setText(txt("Absolut"));
  groupGBnachNachlass->setTitle(txt("Gesamtbetrag nach Korrektur"));
  pushNachlassVerrechnen->setText(txt("Verrechnung mit EP"));
  checkBoxPauschalsumme->setText(txt("Pauschalsumme"));
  checkBoxLosActive->setText(txt("Für dieses Los wird nicht geboten"));
  groupBoxUSt->setTitle(txt("USt "));
  UstPrzSign->setText(QStringLiteral("%"));
  groupBoxGBBrutto->setTitle(txt("Gesamtbetrag Brutto"));
  for (QLabel* currency : {textCur1, textCur2, textCur3, textCur4}) currency->setText(QStringLiteral("WWWW"));
  USt->clear();
  GBBrutto->clear();
}

void TX_Bereich::init() {
  m_shownNode = nullptr;
  refreshing = false;
  showData();
}

bool TX_Bereich::eventFilter(QObject* watched, QEvent* event) {
  // A form on its way out (hidden after its last store) stores nothing more.
  if (event->type() == QEvent::FocusOut && isVisible()) {
    // Looked up by the object that lost the focus; a watched object without an entry falls through
    // to the default handling, as does every other event type.
    const auto found = m_focusSlots.constFind(watched);
    if (found != m_focusSlots.cend()) (this->*(*found))();
  }
  return QWidget::eventFilter(watched, event);
}

// Guards the stores: false both when no node is shown and when the node is of another kind.
bool TX_Bereich::isSection() const { return m_shownNode && m_shownNode->Is("BoQCtgy"); }
bool TX_Bereich::lot() const { return m_shownNode && TX_Labels::isLotLevel(m_shownNode); }

// Builds a calculator from the current file state at each call, so the form keeps no figures of
// its own. Recompute is requested in one place, after the unit prices have been changed.
TotalsAmounts TX_Bereich::calculate(GaebElement& section, bool recompute) const {
  return TX_Totals(m_controller.fileState().calc).calculateSection(section, recompute);
}

void TX_Bereich::showData() {
  // Ticking boxes below fires their stateChanged slots. With no shown node the lot and lump sum
  // slots return at once, so filling the form does not write to the document or report a change.
  m_shownNode = nullptr;
  OZ->clear();
  GaebElement* section = m_controller.currentNode();
  // For any other node the form stays without a shown node, and later stores do nothing until a
  // section is shown.
  if (!section || !section->Is("BoQCtgy")) return;
  const bool lock = m_controller.lockedBid();
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  showComputedText(OZ, TX_Labels::ordinalNumber(section), false);
  const GaebElement* label = childOf(section, "LblTx");
  showComputedCell(Bezeichnung, label ? QString::fromStdString(label->PlainText()).trimmed() : QString());
  const TotalsAmounts totals = calculate(*section, false);
  showComputedText(GB, numbers.formatAmount(totals.total.text, false), true);
  // The field of the active mode can be edited, the other shows the calculated counterpart. Both
  // figures come from the same calculation, so a percentage is shown with its amount and the
  // reverse.
  if (totals.percentMode) {
    checkProzentual->setChecked(true);
    checkAbsolut->setChecked(false);
    showEditableText(NachlassPrz, numbers.formatAmount(totals.discountPercent.text, true), true, lock);
    showComputedText(NachlassAbs, numbers.formatAmount(totals.discountAmount.text, true), true);
  } else {
    checkProzentual->setChecked(false);
    checkAbsolut->setChecked(true);
    showComputedText(NachlassPrz, numbers.formatAmount(totals.discountPercent.text, true), true);
    showEditableText(NachlassAbs, numbers.formatAmount(totals.discountAmount.text, true), true, lock);
  }
  const GaebElement* sums = childOf(section, "Totals");
  // A lump sum replaces the calculated net as an editable figure. Without one the box is disabled
  // as well as unticked, so this form lets the bidder change or give up an existing lump sum but
  // not introduce one.
  if (hasValue(sums, "TotalLSUM")) {
    showEditableText(GBnachNachl, numbers.formatAmount(totals.net.text, false), true, lock);
    checkBoxPauschalsumme->setChecked(true);
    checkBoxPauschalsumme->setEnabled(true);
  } else {
    showComputedText(GBnachNachl, numbers.formatAmount(totals.net.text, false), true);
    checkBoxPauschalsumme->setChecked(false);
    checkBoxPauschalsumme->setEnabled(false);
  }
  // This calculator gets a notice handler, so whatever currencyText reports appears as a warning;
  // the one in calculate has none.
  const QString currency = TX_Totals(m_controller.fileState().calc, [this](TX_NoticeKind, const QString& text) {
                             showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
                           }).currencyText(*section, false);
  for (QLabel* label : {textCur1, textCur2, textCur3, textCur4}) label->setText(currency);
  // Asks about the section directly because lot() reads m_shownNode, which is still null here.
  if (TX_Labels::isLotLevel(section)) {
    textInfo->setText(txt("Los"));
    groupBoxLos->show();
    showEditableText(USt, numbers.formatAmount(totals.vatRate.text, false), true, lock);
    showComputedText(GBBrutto, numbers.formatAmount(totals.gross.text, false), true);
    checkBoxLosActive->setChecked(isYes(section, "NotApplBoQ"));
  } else {
    textInfo->setText(txt("Bereich"));
    groupBoxLos->hide();
  }
  // Comes after the normal filling because it reuses the texts already in the fields and changes
  // just their look. Unticking both boxes does not switch the fields again, since the mode slots
  // return for a locked bid.
  if (lock) {
    checkProzentual->setChecked(false);
    checkAbsolut->setChecked(false);
    setReadOnlyLook(checkProzentual);
    setReadOnlyLook(checkAbsolut);
    showComputedText(NachlassPrz, NachlassPrz->text(), true);
    showComputedText(NachlassAbs, NachlassAbs->text(), true);
    showComputedText(USt, USt->text(), true);
    disableButton(pushNachlassVerrechnen);
  }
  // Set last: from here on user input may be stored.
  m_shownNode = section;
}

// Replaces the texts alone and leaves boxes and read-only looks as they are, so it can run after
// each store without rebuilding the form.
void TX_Bereich::showTotals(const TotalsAmounts& totals) {
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  GB->setText(numbers.formatAmount(totals.total.text, false));
  NachlassPrz->setText(numbers.formatAmount(totals.discountPercent.text, true));
  NachlassAbs->setText(numbers.formatAmount(totals.discountAmount.text, true));
  GBnachNachl->setText(numbers.formatAmount(totals.net.text, false));
  if (lot()) {
    USt->setText(numbers.formatAmount(totals.vatRate.text, false));
    GBBrutto->setText(numbers.formatAmount(totals.gross.text, false));
  }
}

// Writes correction, VAT and lump sum into Totals, then shows the recalculated figures. With
// silent false, a non-zero correction in an unlocked bid brings up the question whether to spread
// or drop it. An empty correction removes its element, whereas a typed 0 is stored and raises no
// question.
void TX_Bereich::storeData(bool silent) {
  if (!isSection()) return;
  GaebElement& section = *m_shownNode;
  GaebElement* sums = section.GetOrCreate("Totals");
  const bool percent = checkProzentual->checkState() != Qt::Unchecked;
  QLineEdit* field = percent ? NachlassPrz : NachlassAbs;
  const char* name = percent ? "DiscountPcnt" : "DiscountAmt";
  const QString parsed = m_controller.parseNumberInput(field->text(), percent).trimmed();
  double entered = 0;
  if (!parsed.isEmpty()) {
    entered = canonicalValue(parsed);
    storeNumber(*sums, name, roundTo(entered, kAmountScale));
  } else {
    removeChild(*sums, name);
  }
  // Removing the other mode's element keeps a percentage and an amount from standing side by side,
  // for example after the bidder has switched modes.
  removeChild(*sums, percent ? "DiscountAmt" : "DiscountPcnt");
  if (!silent && !m_controller.lockedBid() && entered != 0) {
    const auto answer = showBox(
        "correction", m_controller.mainWindow(), QMessageBox::Warning, QStringLiteral("Tendrix"),
        txt("Sie haben eine Korrektur des Preises eingeben und nicht mit den Einheitspreisen verrechnet.\nSie "
            "können den Korrekturwert entweder mit den Einheitspreisen verrechnen oder verwerfen.\n"),
        {{QMessageBox::Yes, txt("Verrechnen")}, {QMessageBox::No, txt("Verwerfen")}}, QMessageBox::Yes, QMessageBox::No);
    // The form may have let go of its node while the question was open.
    if (!m_shownNode) return;
    if (answer == QMessageBox::Yes) {
      // The slot stores again, but silently, so the question does not come up a second time. This
      // call then goes on with VAT and lump sum.
      pushNachlassVerrechnen_clicked();
    } else {
      NachlassPrz->clear();
      NachlassAbs->clear();
      removeChild(*sums, "DiscountPcnt");
      removeChild(*sums, "DiscountAmt");
    }
  }
  if (lot()) {
    const QString vat = m_controller.parseNumberInput(USt->text(), true).trimmed();
    if (!vat.isEmpty()) storeNumber(*sums, "VAT", roundTo(canonicalValue(vat), kAmountScale));
    else emptyValue(*sums, "VAT");
  }
  // The lump sum is read from the net field, which is editable just while the box is ticked;
  // otherwise that field holds a calculated figure and is not stored.
  if (checkBoxPauschalsumme->checkState() != Qt::Unchecked) {
    const QString lump = m_controller.parseNumberInput(GBnachNachl->text(), false).trimmed();
    storeNumber(*sums, "TotalLSUM", roundTo(canonicalValue(lump), kAmountScale));
  }
  showTotals(calculate(section, false));
  if (!refreshing) m_controller.nodeChanged(&section);
}

// Other nodes are ignored. The flag keeps the storing code from calling nodeChanged while the
// figures are being replaced.
void TX_Bereich::refreshTotals(GaebElement* node) {
  refreshing = true;
  if (node && node == m_shownNode && isSection()) showTotals(calculate(*node, false));
  refreshing = false;
}

void TX_Bereich::focusEntry(bool) { NachlassPrz->setFocus(); }

// Shared by both correction fields. A read-only field belongs to the inactive mode, and leaving it
// must not clear the active one. Otherwise the other field is emptied, a negative value is
// announced unless this text was already warned about, and the value is stored silently. Two texts
// are remembered for each field: if "-3" is typed and the store shows it as "-3,00", leaving the
// field with either text stays quiet.
void TX_Bereich::negativeCorrection(QLineEdit* field, QLineEdit* other, bool percent, QString& lastWarnedText) {
  if (m_controller.lockedBid() || field->isReadOnly()) return;
  other->clear();
  bool warned = false;
  // Chosen by field, so a warning about a percentage does not silence one about an amount.
  QString& shown = field == NachlassPrz ? m_shownWarnedPercent : m_shownWarnedAmount;
  if (field->text() != lastWarnedText && field->text() != shown) {
    if (canonicalValue(m_controller.parseNumberInput(field->text(), percent)) < 0) {
      warned = true;
      showInformation("negativeCorrection", m_controller.mainWindow(), QStringLiteral("Tendrix"),
                      txt("Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag "
                          "gewertet.\nWenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne "
                          "Minuszeichen ein."));
      lastWarnedText = field->text();
    }
  }
  storeData(true);
  // The store shows the number in its own form: the same correction is not warned about again.
  if (warned) shown = field->text();
}

void TX_Bereich::NachlassPrz_lostFocus() { negativeCorrection(NachlassPrz, NachlassAbs, true, m_lastWarnedPercent); }
void TX_Bereich::NachlassAbs_lostFocus() { negativeCorrection(NachlassAbs, NachlassPrz, false, m_lastWarnedAmount); }
void TX_Bereich::NachlassPrz_returnPressed() { NachlassAbs->setFocus(); }

void TX_Bereich::NachlassAbs_returnPressed() {
  // Stores before the focus moves. The focus change may run the same slot again, but the
  // remembered texts keep the warning from repeating.
  NachlassAbs_lostFocus();
  if (checkBoxPauschalsumme->checkState() != Qt::Unchecked) GBnachNachl->setFocus();
  else if (groupBoxLos->isHidden()) USt_returnPressed();
  else USt->setFocus();
}

void TX_Bereich::GBnachNachl_returnPressed() {
  if (groupBoxLos->isHidden()) USt_returnPressed();
  else USt->setFocus();
}

// Last step of the Return chain, also reached directly when the section is not a lot. It stores
// with the question about an open correction, then moves the tree on to the next row.
void TX_Bereich::USt_returnPressed() {
  storeData(false);
  NachlassPrz->setFocus();
  // Done after the last store and before the tree moves, so a later focus change in this form
  // finds no section to write to.
  m_shownNode = nullptr;
  TX_TreeView* view = m_controller.tree();
  auto* tree = view ? dynamic_cast<TX_Tree*>(view) : nullptr;
  if (!tree) return;
  if (TX_ItemRow* row = tree->currentRow()) {
    row->setExpanded(true);
    tree->moveEditDown(row);
  }
  GaebElement* current = m_controller.currentNode();
  // Focus is passed on just when the move has left the sections and an item-level form is up;
  // false asks that form not to skip the hours.
  if ((!current || !current->Is("BoQCtgy")) && m_controller.form() && m_controller.formKind() == kNodeItemLevel)
    m_controller.form()->focusEntry(false);
}

void TX_Bereich::checkBoxLosActive_stateChanged(int state) {
  if (m_controller.lockedBid() || !isSection()) return;
  // Ticked means no bid, stored as "Yes"; unticking blanks the element instead of removing it.
  if (state != Qt::Unchecked) storeText(*m_shownNode, "NotApplBoQ", "Yes");
  else emptyValue(*m_shownNode, "NotApplBoQ");
  if (!refreshing) m_controller.nodeChanged(m_shownNode);
}

void TX_Bereich::checkBoxPauschalsumme_stateChanged(int state) {
  if (m_controller.lockedBid() || !isSection()) return;
  GaebElement& section = *m_shownNode;
  GaebElement* sums = section.GetOrCreate("Totals");
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  if (state != Qt::Unchecked) {
    // The lump sum starts from the stored total after discount, so ticking the box gives the
    // bidder the present figure to edit.
    storeNumber(*sums, "TotalLSUM", numberOf(sums, "TotAfterDisc"));
    showEditableText(GBnachNachl, numbers.formatAmount(calculate(section, false).net.text, false), true, false, true);
  } else {
    // Blanked before calculate runs, so that the net shown next no longer rests on the lump sum.
    emptyValue(*sums, "TotalLSUM");
    showComputedText(GBnachNachl, numbers.formatAmount(calculate(section, false).net.text, false), true);
  }
  if (!refreshing) m_controller.nodeChanged(&section);
}

// Keeps the two mode boxes opposite and moves the editable look with them. Ticking this one
// unticks the percent box, whose slot sets this one to ticked again; that is no change, so no
// further signal follows and the exchange ends. Unticking a box therefore ticks the other. Nothing
// is stored here: the next store reads whichever mode is ticked.
void TX_Bereich::checkBoxAbsolut_stateChanged(int state) {
  if (m_controller.lockedBid()) return;
  const bool absolute = state != Qt::Unchecked;
  checkProzentual->setChecked(!absolute);
  if (absolute) {
    showComputedText(NachlassPrz, NachlassPrz->text(), true);
    showEditableText(NachlassAbs, NachlassAbs->text(), true, false);
  } else {
    showEditableText(NachlassPrz, NachlassPrz->text(), true, false);
    showComputedText(NachlassAbs, NachlassAbs->text(), true);
  }
}

// Mirror image of checkBoxAbsolut_stateChanged; a change to one needs the same change in the
// other.
void TX_Bereich::checkBoxProzentual_stateChanged(int state) {
  if (m_controller.lockedBid()) return;
  const bool percent = state != Qt::Unchecked;
  checkAbsolut->setChecked(!percent);
  if (percent) {
    showEditableText(NachlassPrz, NachlassPrz->text(), true, false);
    showComputedText(NachlassAbs, NachlassAbs->text(), true);
  } else {
    showComputedText(NachlassPrz, NachlassPrz->text(), true);
    showEditableText(NachlassAbs, NachlassAbs->text(), true, false);
  }
}

// Turns the section's correction into changed unit prices. The typed value is stored first, so
// that the percentage can be taken from the calculation even when an amount was entered.
void TX_Bereich::pushNachlassVerrechnen_clicked() {
  if (m_controller.lockedBid() || !isSection()) return;
  GaebElement& section = *m_shownNode;
  m_controller.processPendingEvents();
  storeData(true);
  // Has to be read before the two elements are blanked, because afterwards there is no correction
  // left to derive it from.
  const double percent = calculate(section, false).discountPercent.value;
  GaebElement* sums = section.GetOrCreate("Totals");
  // Blanked in the document and cleared in the fields before the prices change; left in place, the
  // correction would count twice, once in the prices and once as a discount on their sum.
  emptyValue(*sums, "DiscountPcnt");
  emptyValue(*sums, "DiscountAmt");
  NachlassPrz->clear();
  NachlassAbs->clear();
  TX_Amounts(m_controller.fileState().calc).correctSectionPrices(section, percent);
  // The unit prices have changed, so the totals are recomputed before the form and the tree row
  // show them.
  calculate(section, true);
  refreshTotals(&section);
  if (TX_TreeView* view = m_controller.tree()) view->refreshRow(section, true, true);
}

}  // namespace tendrix
