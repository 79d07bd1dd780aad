/*
 * Shows the figures of the current BoQ node and writes discount, lump sum, VAT rate and time unit
 * back to its BoQInfo. showData fills the form and then remembers the node in m_shownNode; while
 * that is null, storeData and the handlers that write do nothing. Focus loss, the lump sum box and
 * the price button lead to storeData, which writes the fields to the document, has the totals
 * calculated from there and shows them through showTotals. Percentage and absolute discount
 * exclude each other: one field is open for entry and the other shows the calculated counterpart.
 */
#include "tender/bidding/forms/boq_form.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/rounding.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/forms/field_looks.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_LV", text); }

// The parent owns the box. Widgets placed inside it use coordinates relative to the box, so moving
// the box takes them along.
QGroupBox* boqGroup(QWidget* parent, const char* name, int x, int y, int w, int h) {
  auto* box = new QGroupBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(x, y, w, h);
  return box;
}

QLineEdit* boqEdit(QWidget* parent, const QString& name, int x, int y, int w = 120) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setGeometry(x, y, w, 20);
  return edit;
}

QLabel* boqLabel(QWidget* parent, const QString& name, int x, int y, int w = 45) {
  auto* text = new QLabel(parent);
  text->setObjectName(name);
  text->setGeometry(x, y, w, 20);
  return text;
}

QCheckBox* boqCheck(QWidget* parent, const char* name, int x, int y, int w) {
  auto* box = new QCheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(x, y, w, 20);
  return box;
}

// A missing element gives an empty text; surrounding white space is dropped.
QString plain(const GaebElement* owner, std::string_view name) {
  const GaebElement* child = childOf(owner, name);
  return child ? QString::fromStdString(child->PlainText()).trimmed() : QString();
}

// Empties the element but leaves it in place, unlike removeChild. A missing element is not
// created.
void clearValue(GaebElement& owner, std::string_view name) {
  if (GaebElement* child = childOf(&owner, name)) child->SetText("");
}

}  // namespace

TX_LV::TX_LV(TenDrix& controller, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_controller(controller) {
  setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("TX_LV"));
  // build has to come first, because everything after it uses the widgets. languageChange clears
  // all line edits, which does no harm here since init fills them at the end.
  build();
  languageChange();
  resize(QSize(624, 727).expandedTo(minimumSizeHint()));
  // Maps each field to its focus handler. The filter is installed on the keys of this map, so a
  // new entry here is all a further field needs.
  m_focusSlots.insert(NachlassPrz, &TX_LV::NachlassPrz_lostFocus);
  m_focusSlots.insert(NachlassAbs, &TX_LV::NachlassAbs_lostFocus);
  m_focusSlots.insert(UST, &TX_LV::UST_lostFocus);
  m_focusSlots.insert(Zeiteinheit, &TX_LV::Zeiteinheit_lostFocus);
  m_focusSlots.insert(GBNachNachlass, &TX_LV::GBNachNachlass_lostFocus);
  // Qt 6 line edits have no lostFocus signal: the focus-out events are the signal.
  for (auto it = m_focusSlots.cbegin(); it != m_focusSlots.cend(); ++it) it.key()->installEventFilter(this);
  connect(pushButtonEPVerrechnen, &QPushButton::clicked, this, &TX_LV::pushButtonEPVerrechnen_clicked);
  connect(Zeiteinheit, &QLineEdit::returnPressed, this, &TX_LV::Zeiteinheit_returnPressed);
  connect(NachlassPrz, &QLineEdit::returnPressed, this, &TX_LV::NachlassPrz_returnPressed);
  connect(NachlassAbs, &QLineEdit::returnPressed, this, &TX_LV::NachlassAbs_returnPressed);
  connect(GBNachNachlass, &QLineEdit::returnPressed, this, &TX_LV::GBNachNachlass_returnPressed);
  connect(checkBoxPauschalsumme, &QCheckBox::stateChanged, this, &TX_LV::checkBoxPauschalsumme_stateChanged);
  connect(UST, &QLineEdit::returnPressed, this, &TX_LV::UST_returnPressed);
  connect(checkProzentual, &QCheckBox::stateChanged, this, &TX_LV::checkBoxProzentual_stateChanged);
  connect(checkAbsolut, &QCheckBox::stateChanged, this, &TX_LV::checkBoxAbsolut_stateChanged);
  // The tab order follows this list, not the order in which build creates the widgets.
  QWidget* order[] = {Name, Bezeichnung, EPName[0], EPName[1], EPName[2], EPName[3], EPName[4], EPName[5],
                      Zeiteinheit, GB, checkProzentual, NachlassPrz, checkAbsolut, NachlassAbs, GBNachNachlass,
                      pushButtonEPVerrechnen, checkBoxPauschalsumme, UST, UST_Betrag, GBBrutto};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  // Runs after the connections, so the check boxes set by showData already call their handlers.
  init();
}

TX_LV::~TX_LV() = default;

void TX_LV::build() {
  textLabel1 = new QLabel(this);
  textLabel1->setObjectName(QStringLiteral("textLabel1"));
  textLabel1->setGeometry(10, 10, 600, 25);
  textLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  textLabel1->setWordWrap(true);
  groupBox2 = boqGroup(this, "groupBox2", 10, 40, 295, 50);
  Name = boqEdit(groupBox2, QStringLiteral("Name"), 10, 20, 275);
  groupBox1 = boqGroup(this, "groupBox1", 315, 40, 295, 50);
  Bezeichnung = boqEdit(groupBox1, QStringLiteral("Bezeichnung"), 10, 20, 275);
  groupBoxEPName = boqGroup(this, "groupBoxEPName", 10, 100, 600, 110);
  for (int k = 0; k < 6; ++k) {
    // Three shares to a line: k = 4 gives x = 10 + 1 * 195 = 205 and y = 60, with its edit 20
    // below the label.
    const int x = 10 + (k % 3) * 195;
    const int y = k < 3 ? 18 : 60;
    textLabelEP[k] = boqLabel(groupBoxEPName, QStringLiteral("textLabelEP%1").arg(k + 1), x, y, 180);
    EPName[k] = boqEdit(groupBoxEPName, QStringLiteral("EPName%1").arg(k + 1), x, y + 20, 180);
  }
  groupBoxZeiteinheit = boqGroup(this, "groupBoxZeiteinheit", 10, 220, 185, 50);
  Zeiteinheit = boqEdit(groupBoxZeiteinheit, QStringLiteral("Zeiteinheit"), 10, 20);
  groupBoxGB = boqGroup(this, "groupBoxGB", 10, 280, 185, 50);
  GB = boqEdit(groupBoxGB, QStringLiteral("GB"), 10, 20);
  textCur1 = boqLabel(groupBoxGB, QStringLiteral("textCur1"), 135, 20);
  groupBoxNachlassPrz = boqGroup(this, "groupBoxNachlassPrz", 10, 340, 295, 50);
  checkProzentual = boqCheck(groupBoxNachlassPrz, "checkProzentual", 10, 20, 95);
  NachlassPrz = boqEdit(groupBoxNachlassPrz, QStringLiteral("NachlassPrz"), 110, 20);
  textPrz1 = boqLabel(groupBoxNachlassPrz, QStringLiteral("textPrz1"), 235, 20);
  groupBoxNachlassAbs = boqGroup(this, "groupBoxNachlassAbs", 315, 340, 295, 50);
  checkAbsolut = boqCheck(groupBoxNachlassAbs, "checkAbsolut", 10, 20, 95);
  NachlassAbs = boqEdit(groupBoxNachlassAbs, QStringLiteral("NachlassAbs"), 110, 20);
  textCur2 = boqLabel(groupBoxNachlassAbs, QStringLiteral("textCur2"), 235, 20);
  groupBoxGBNachNachlass = boqGroup(this, "groupBoxGBNachNachlass", 10, 400, 185, 50);
  GBNachNachlass = boqEdit(groupBoxGBNachNachlass, QStringLiteral("GBNachNachlass"), 10, 20);
  textCur3 = boqLabel(groupBoxGBNachNachlass, QStringLiteral("textCur3"), 135, 20);
  pushButtonEPVerrechnen = new QPushButton(this);
  pushButtonEPVerrechnen->setObjectName(QStringLiteral("pushButtonEPVerrechnen"));
  pushButtonEPVerrechnen->setGeometry(210, 420, 150, 22);
  checkBoxPauschalsumme = boqCheck(this, "checkBoxPauschalsumme", 375, 421, 150);
  groupBoxUST = boqGroup(this, "groupBoxUST", 10, 460, 185, 50);
  UST = boqEdit(groupBoxUST, QStringLiteral("UST"), 10, 20);
  textPrz2 = boqLabel(groupBoxUST, QStringLiteral("textPrz2"), 135, 20);
  groupBoxUST_Betrag = boqGroup(this, "groupBoxUST_Betrag", 10, 520, 185, 50);
  UST_Betrag = boqEdit(groupBoxUST_Betrag, QStringLiteral("UST_Betrag"), 10, 20);
  textCur4 = boqLabel(groupBoxUST_Betrag, QStringLiteral("textCur4"), 135, 20);
  groupBoxGBBrutto = boqGroup(this, "groupBoxGBBrutto", 315, 520, 295, 50);
  GBBrutto = boqEdit(groupBoxGBBrutto, QStringLiteral("GBBrutto"), 10, 20);
  textCur5 = boqLabel(groupBoxGBBrutto, QStringLiteral("textCur5"), 135, 20);
  groupBoxBearbeitungsstand = boqGroup(this, "groupBoxBearbeitungsstand", 10, 580, 600, 140);
  textBearbeitungsstand = new QLabel(groupBoxBearbeitungsstand);
  textBearbeitungsstand->setObjectName(QStringLiteral("textBearbeitungsstand"));
  textBearbeitungsstand->setGeometry(10, 20, 580, 110);
  // processingState returns text with bold and line break tags.
  textBearbeitungsstand->setTextFormat(Qt::RichText);
  textBearbeitungsstand->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  textBearbeitungsstand->setWordWrap(true);
}

void TX_LV::languageChange() {
  setWindowTitle(txt("LV"));
  textLabel1->setText(txt("Leistungsverzeichnis"));
  groupBox2->setTitle(txt("LV-Name/Nr."));
  groupBox1->setTitle(txt("Bezeichnung"));
  groupBoxEPName->setTitle(txt("Preisanteile"));
  // The shares count from 1 on screen and in the object names, but from 0 in the arrays.
  for (int k = 0; k < 6; ++k) textLabelEP[k]->setText(txt("EP-Anteil %1:").arg(k + 1));
  groupBoxZeiteinheit->setTitle(txt("Zeiteinheit"));
  groupBoxGB->setTitle(txt("Summe"));
  groupBoxNachlassPrz->setTitle(txt("Nachlass"));
  textPrz1->setText(QStringLiteral("%"));
  checkProzentual->setText(txt("Prozentual"));
  groupBoxNachlassAbs->setTitle(txt("Nachlass"));
  checkAbsolut->setText(txt("Absolut"));
  groupBoxGBNachNachlass->setTitle(txt("Gesamtbetrag nach Nachlass"));
  checkBoxPauschalsumme->setText(txt("Pauschalsumme"));
  pushButtonEPVerrechnen->setText(txt("Verrechnung mit EP"));
  groupBoxUST->setTitle(txt("USt "));
  textPrz2->setText(QStringLiteral("%"));
  groupBoxUST_Betrag->setTitle(txt("USt Betrag"));
  groupBoxGBBrutto->setTitle(txt("Gesamtbetrag Brutto"));
  groupBoxBearbeitungsstand->setTitle(txt("Bearbeitungsstand"));
  // A starting text; showData replaces it with the currency of the shown BoQ.
  for (QLabel* currency : {textCur1, textCur2, textCur3, textCur4, textCur5}) currency->setText(QStringLiteral("EUR"));
  // Removes the figures as well as any text, so the form has to be filled through showData
  // afterwards.
  for (QLineEdit* field : findChildren<QLineEdit*>()) field->clear();
}

void TX_LV::init() {
  m_shownNode = nullptr;
  showData();
}

// Qt also sends a focus-out when the window is left, so the handlers must bear being run again on
// unchanged text.
bool TX_LV::eventFilter(QObject* watched, QEvent* event) {
  // A form on its way out (hidden after its last storeData) stores nothing more.
  if (event->type() == QEvent::FocusOut && isVisible()) {
    const auto found = m_focusSlots.constFind(watched);
    if (found != m_focusSlots.cend()) (this->*(*found))();
  }
  // The event is passed on after the handler, so the line edit still does its own focus-out work.
  return QWidget::eventFilter(watched, event);
}

// Passes recompute on to the calculation: showData and the step after a price correction ask for
// it, the other callers do not. Notices of the calculation appear as warnings over the main
// window.
TotalsAmounts TX_LV::calculate(GaebElement& boq, bool recompute) const {
  return TX_Totals(m_controller.fileState().calc, [this](TX_NoticeKind, const QString& text) {
           showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
         }).calculateBoQ(boq, recompute);
}

// Builds the progress text from counts over the whole Award, not just the shown BoQ. Without an
// Award it is empty.
QString TX_LV::processingState() const {
  GaebElement* award = m_controller.fileState().document.Find("Award");
  if (!award) return {};
  const TX_Completion completion(m_controller.fileState().calc);
  const int items = TX_Completion::countItems(*award);
  const int open = completion.countOpen(*award, true);
  const TX_BidderTextCounts texts = TX_Completion::collectBidderTextCounts(*award);
  const int all = texts.all();
  // The count of open items is turned round: with 10 items and 3 open the text says 7 of 10. Each
  // sentence gets its arguments before the parts are joined, because all three use the same %1 and
  // %2 and the first arg would otherwise fill every one of them.
  return txt("Es sind bei <b>%1</b> von <b>%2</b> Positionen Einheitspreise ausgefüllt.").arg(items - open).arg(items) +
         QStringLiteral("<br><br>\n") +
         txt("Es sind <b>%1</b> von <b>%2</b> Textergänzungen ausgefüllt.").arg(all - texts.empty).arg(all) +
         QStringLiteral("<br><br>\n") +
         txt("Bei <b>%1</b> von <b>%2</b> Textergänzungen wurde <b>keine Angabe</b> gemacht.")
             .arg(texts.noStatement)
             .arg(all);
}

void TX_LV::showData() {
  // Stays null until the form is filled. Setting the check boxes below fires their handlers, and
  // the lump sum handler would otherwise write to the document in the middle of the filling.
  m_shownNode = nullptr;
  const bool lock = m_controller.lockedBid();
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  // Blanked first, so that a node other than a BoQ does not leave these figures of the previous
  // one standing.
  showComputedText(Name, QString(), false);
  showComputedText(Bezeichnung, QString(), false);
  showComputedText(GB, QString(), true);
  showEditableText(NachlassPrz, QString(), true, lock);
  showEditableText(NachlassAbs, QString(), true, lock);
  showComputedText(GBNachNachlass, QString(), true);
  if (m_controller.noTotalDiscount) {
    for (QWidget* widget : std::initializer_list<QWidget*>{groupBoxNachlassPrz, groupBoxNachlassAbs,
                                                          groupBoxGBNachNachlass, pushButtonEPVerrechnen,
                                                          checkBoxPauschalsumme})
      widget->hide();
    if (!m_movedUp) {
      // The gap left by the hidden boxes, 460 - 340 = 120 with the positions from build. The VAT
      // box moves to 340, the VAT amount and gross boxes to 400 and the progress box to 460.
      const int dy = groupBoxUST->y() - groupBoxNachlassPrz->y();
      for (QWidget* widget : std::initializer_list<QWidget*>{groupBoxUST, groupBoxUST_Betrag, groupBoxGBBrutto,
                                                            groupBoxBearbeitungsstand})
        widget->move(widget->x(), widget->y() - dy);
      m_movedUp = true;
    }
  }
  GaebElement* boq = m_controller.currentNode();
  if (boq && boq->Is("BoQ")) {
    // Creates a missing BoQInfo, as is done for Totals further down, so merely showing a bare BoQ
    // can add these elements to the document.
    GaebElement* info = boq->GetOrCreate("BoQInfo");
    showComputedText(Name, textOf(info, "Name"), false);
    showComputedText(Bezeichnung, plain(info, "LblBoQ"), false);
    for (int k = 0; k < 6; ++k)
      showComputedText(EPName[k], textOf(info, "LblUPComp" + std::to_string(k + 1)), false);
    showEditableText(Zeiteinheit, textOf(info, "LblTime"), false, lock);
    // Calculated before any amount is shown, since the mode and the texts of the fields below come
    // from this result.
    const TotalsAmounts totals = calculate(*boq, true);
    showComputedText(GB, numbers.formatAmount(totals.total.text, false), true);
    if (totals.percentMode) {
      // These two calls run the check box handlers, which already swap the fields' state. The show
      // calls after them then set the final text and state.
      checkProzentual->setChecked(true);
      checkAbsolut->setChecked(false);
      showEditableText(NachlassPrz, numbers.formatAmount(totals.discountPercent.text, true), true, lock, true);
      showComputedText(NachlassAbs, numbers.formatAmount(totals.discountAmount.text, true), true);
    } else {
      checkProzentual->setChecked(false);
      checkAbsolut->setChecked(true);
      showComputedText(NachlassPrz, numbers.formatAmount(totals.discountPercent.text, true), true);
      showEditableText(NachlassAbs, numbers.formatAmount(totals.discountAmount.text, true), true, lock, true);
    }
    GaebElement* sums = info->GetOrCreate("Totals");
    // A value in TotalLSUM is what makes the sum a lump sum; there is no separate flag. Without
    // one the box is disabled, so a lump sum can be given up here but not started on a BoQ that
    // has none.
    if (hasValue(sums, "TotalLSUM")) {
      showEditableText(GBNachNachlass, numbers.formatAmount(totals.net.text, false), true, lock);
      checkBoxPauschalsumme->setChecked(true);
      checkBoxPauschalsumme->setEnabled(true);
    } else {
      showComputedText(GBNachNachlass, numbers.formatAmount(totals.net.text, false), true);
      checkBoxPauschalsumme->setChecked(false);
      checkBoxPauschalsumme->setEnabled(false);
    }
    // Taken from the stored element and not from the calculated rate, as storeData would write a
    // shown rate back as an entry.
    const QString vat = numbers.formatAmount(textOf(sums, "VAT"), false);
    if (m_controller.fileState().noVat) showComputedText(UST, vat, true);
    else showEditableText(UST, vat, true, lock);
    showComputedText(UST_Betrag, numbers.formatAmount(totals.vatAmount.text, false), true);
    showComputedText(GBBrutto, numbers.formatAmount(totals.gross.text, false), true);
    textBearbeitungsstand->setText(processingState());
    const QString currency = TX_Totals(m_controller.fileState().calc, [this](TX_NoticeKind, const QString& text) {
                               showWarning("currency", m_controller.mainWindow(), QStringLiteral("Tendrix"), text);
                             }).currencyText(*boq, false);
    for (QLabel* label : {textCur1, textCur2, textCur3, textCur4, textCur5}) label->setText(currency);
    // Set last: from here on the handlers may store into this BoQ.
    m_shownNode = boq;
  }
  if (lock) disableButton(pushButtonEPVerrechnen);
}

// Replaces texts but leaves read-only state and looks as showData or the check boxes set them.
// setText causes neither a focus-out nor a Return, so this does not lead back into storeData.
void TX_LV::showTotals(const TotalsAmounts& totals, GaebElement& boq) {
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  GB->setText(numbers.formatAmount(totals.total.text, false));
  NachlassPrz->setText(numbers.formatAmount(totals.discountPercent.text, true));
  NachlassAbs->setText(numbers.formatAmount(totals.discountAmount.text, true));
  GBNachNachlass->setText(numbers.formatAmount(totals.net.text, false));
  const GaebElement* sums = pathOf(&boq, "BoQInfo/Totals");
  // A missing rate stays blank. If the calculated rate were shown instead, the next storeData
  // would read it from the field and write it as if it had been entered.
  UST->setText(hasValue(sums, "VAT") ? numbers.formatAmount(totals.vatRate.text, false) : QString());
  UST_Betrag->setText(numbers.formatAmount(totals.vatAmount.text, false));
  GBBrutto->setText(numbers.formatAmount(totals.gross.text, false));
}

// Reads a field as a number rounded to kAmountScale, percentages included. The empty flag tells a
// blank field from a typed 0: a blank discount removes its element, while 0 is stored as 0.
double TX_LV::rounded(const QLineEdit* field, bool percent, bool& empty) {
  const QString parsed = m_controller.parseNumberInput(field->text(), percent).trimmed();
  empty = parsed.isEmpty();
  return roundTo(TX_Numbers::valueOf(parsed), kAmountScale);
}

void TX_LV::storeData() {
  // Uses the node the fields were filled from, not the controller's current one, which may have
  // moved on by the time the last entry is stored.
  GaebElement* boq = m_shownNode;
  if (!boq || !boq->Is("BoQ")) return;
  GaebElement* info = boq->GetOrCreate("BoQInfo");
  GaebElement* sums = info->GetOrCreate("Totals");
  bool empty = false;
  // Leaves one kind of discount in the document. With the percentage box ticked and 3 entered,
  // DiscountPcnt is written and DiscountAmt removed, even though its field shows a calculated
  // amount; storing both would leave two competing entries.
  if (checkProzentual->checkState() != Qt::Unchecked) {
    const double value = rounded(NachlassPrz, true, empty);
    if (empty) removeChild(*sums, "DiscountPcnt");
    else storeNumber(*sums, "DiscountPcnt", value);
    removeChild(*sums, "DiscountAmt");
  } else {
    const double value = rounded(NachlassAbs, false, empty);
    if (empty) removeChild(*sums, "DiscountAmt");
    else storeNumber(*sums, "DiscountAmt", value);
    removeChild(*sums, "DiscountPcnt");
  }
  // Writes the lump sum but does not take it away; emptying TotalLSUM is left to the check box
  // handler.
  if (checkBoxPauschalsumme->checkState() != Qt::Unchecked)
    storeNumber(*sums, "TotalLSUM", rounded(GBNachNachlass, false, empty));
  const double vat = rounded(UST, true, empty);
  // Unlike the discounts, a blank rate keeps its element and just empties it.
  if (empty) clearValue(*sums, "VAT");
  else storeNumber(*sums, "VAT", vat);
  // The time unit is editable, so an edit reaches the document rather than vanishing.
  if (!Zeiteinheit->isReadOnly() && Zeiteinheit->text() != textOf(info, "LblTime")) {
    // Reached only when the shown text differs from the stored one, so leaving the field unchanged
    // does not touch the element.
    if (Zeiteinheit->text().isEmpty()) clearValue(*info, "LblTime");
    else storeText(*info, "LblTime", Zeiteinheit->text().toStdString());
  }
  // Calculates from the values just written and shows them again, so an entry appears in its
  // stored, formatted form. The discount handlers below count on this.
  showTotals(calculate(*boq, false), *boq);
  m_controller.nodeChanged(boq);
}

void TX_LV::refreshTotals(GaebElement* node) {
  // Ignores null and any other BoQ, whose totals would otherwise appear under the name of the
  // shown one.
  if (!node || node != m_shownNode) return;
  showTotals(calculate(*node, false), *node);
  textBearbeitungsstand->setText(processingState());
}

void TX_LV::focusDiscount() { NachlassPrz->setFocus(); }

// Informs once per text and changes nothing: the negative value is kept and works as a surcharge.
// The caller passes its own memory of the last text, so percentage and amount are tracked
// separately. Without it, each focus loss would bring the message again.
void TX_LV::warnNegative(QLineEdit* field, bool percent, QString& lastWarnedText) {
  if (field->text() == lastWarnedText) return;
  const QString parsed = m_controller.parseNumberInput(field->text(), percent);
  if (TX_Numbers::valueOf(parsed) < 0) {
    showInformation("negativeDiscount", m_controller.mainWindow(), QStringLiteral("Tendrix"),
                    txt("Sie haben einen negativen Nachlaß eingetragen. Dieser wird vom Programm als Zuschlag "
                        "gewertet.\nWenn Sie einen Nachlaß erfassen möchten, dann tragen Sie diesen ohne "
                        "Minuszeichen ein."));
    lastWarnedText = field->text();
  }
}

// The store shows the number in its own form: neither the typed text nor that form of it is
// warned about again.
void TX_LV::NachlassPrz_lostFocus() {
  // A read-only field shows the calculated counterpart; storing on leaving it would be pointless,
  // and the clearing below would wipe the real entry.
  if (NachlassPrz->isReadOnly()) return;
  // The counterpart no longer fits the new entry; storeData fills it again from the calculation.
  NachlassAbs->clear();
  if (NachlassPrz->text() != m_shownWarnedPercent) warnNegative(NachlassPrz, true, m_lastWarnedPercent);
  const QString warned = m_lastWarnedPercent;
  storeData();
  // Remembers how the store has rewritten a warned text. If -3 was warned about and comes back as
  // -3,00, the longer form is kept here, and the next focus loss skips the warning.
  if (!warned.isEmpty() && warned != m_shownWarnedPercent && NachlassPrz->text() != warned)
    m_shownWarnedPercent = NachlassPrz->text();
}

void TX_LV::NachlassAbs_lostFocus() {
  // The same steps as for the percentage, with the two fields in exchanged roles and a memory of
  // their own.
  if (NachlassAbs->isReadOnly()) return;
  NachlassPrz->clear();
  if (NachlassAbs->text() != m_shownWarnedAmount) warnNegative(NachlassAbs, false, m_lastWarnedAmount);
  const QString warned = m_lastWarnedAmount;
  storeData();
  if (!warned.isEmpty() && warned != m_shownWarnedAmount && NachlassAbs->text() != warned)
    m_shownWarnedAmount = NachlassAbs->text();
}

void TX_LV::Zeiteinheit_returnPressed() { NachlassPrz->setFocus(); }
// Moving the focus sends this field a focus-out, so Return also stores the entry through the focus
// handler.
void TX_LV::NachlassPrz_returnPressed() { NachlassAbs->setFocus(); }

void TX_LV::NachlassAbs_returnPressed() {
  // The net field takes entries only for a lump sum; without one the focus goes on to the VAT
  // rate.
  if (checkBoxPauschalsumme->checkState() != Qt::Unchecked) GBNachNachlass->setFocus();
  else UST->setFocus();
}

void TX_LV::checkBoxAbsolut_stateChanged(int state) {
  const bool absolute = state != Qt::Unchecked;
  const bool lock = m_controller.lockedBid();
  // Sets the other box to the opposite, which calls that box's handler, and that one sets this box
  // in turn. The chain ends there, because setChecked with an unchanged state sends no signal.
  checkProzentual->setChecked(!absolute);
  if (absolute) {
    // Swaps which field is open for entry and keeps both texts. The document follows with the next
    // storeData.
    showComputedText(NachlassPrz, NachlassPrz->text(), true);
    showEditableText(NachlassAbs, NachlassAbs->text(), true, lock, true);
  } else {
    showEditableText(NachlassPrz, NachlassPrz->text(), true, lock, true);
    showComputedText(NachlassAbs, NachlassAbs->text(), true);
  }
}

void TX_LV::checkBoxProzentual_stateChanged(int state) {
  const bool percent = state != Qt::Unchecked;
  const bool lock = m_controller.lockedBid();
  // Unticking this box ticks the other, so one discount mode is in force at any time.
  checkAbsolut->setChecked(!percent);
  if (percent) {
    showEditableText(NachlassPrz, NachlassPrz->text(), true, lock, true);
    showComputedText(NachlassAbs, NachlassAbs->text(), true);
  } else {
    showComputedText(NachlassPrz, NachlassPrz->text(), true);
    showEditableText(NachlassAbs, NachlassAbs->text(), true, lock, true);
  }
}

void TX_LV::checkBoxPauschalsumme_stateChanged(int state) {
  GaebElement* boq = m_shownNode;
  // Also ends the calls that come from showData, which holds m_shownNode at null while it sets the
  // box.
  if (!boq || !boq->Is("BoQ")) return;
  GaebElement* sums = boq->GetOrCreate("BoQInfo")->GetOrCreate("Totals");
  const TX_Numbers numbers(m_controller.fileState().calc, {});
  if (state != Qt::Unchecked) {
    // The lump sum starts from the present total after discount, so ticking the box does not by
    // itself make the net amount jump.
    storeNumber(*sums, "TotalLSUM", numberOf(sums, "TotAfterDisc"));
    // The field must hold the new net amount before storeData runs, because that call reads
    // TotalLSUM back from it.
    showEditableText(GBNachNachlass, numbers.formatAmount(calculate(*boq, false).net.text, false), true,
                     m_controller.lockedBid());
  } else {
    // Done here since storeData leaves TotalLSUM alone once the box is unticked. It must precede
    // the calculation, or the net amount would still be the lump sum.
    clearValue(*sums, "TotalLSUM");
    showComputedText(GBNachNachlass, numbers.formatAmount(calculate(*boq, false).net.text, false), true);
  }
  storeData();
  m_controller.nodeChanged(boq);
}

void TX_LV::pushButtonEPVerrechnen_clicked() {
  GaebElement* boq = m_shownNode;
  if (!boq || !boq->Is("BoQ")) return;
  // Brings the fields' present entries into the document, so that the percentage below is based on
  // them.
  storeData();
  // Read before the discount is cleared. The calculation supplies a percentage for a discount
  // entered as an amount too.
  const double percent = calculate(*boq, false).discountPercent.value;
  GaebElement* sums = boq->GetOrCreate("BoQInfo")->GetOrCreate("Totals");
  // The discount moves into the unit prices and must not remain beside them: at 3 percent, 100
  // would become 97 and then 94.09.
  clearValue(*sums, "DiscountPcnt");
  clearValue(*sums, "DiscountAmt");
  // The fields are emptied as well, because the last storeData reads them and would otherwise
  // write the old discount back.
  NachlassPrz->clear();
  NachlassAbs->clear();
  TX_Amounts(m_controller.fileState().calc).correctBoQPrices(*boq, percent);
  // The unit prices have changed, so the sums are computed anew before the form stores and shows
  // them.
  calculate(*boq, true);
  // With both fields blank this removes the emptied discount element and shows the new totals.
  storeData();
  // The tree can be absent, in which case there is no row to refresh.
  if (TX_TreeView* view = m_controller.tree()) view->refreshRow(*boq, false, true);
}

}  // namespace tendrix
