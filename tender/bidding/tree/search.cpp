/*
 * Walks the element tree of the open bill depth first to find the next element whose description
 * contains a text or that is of a chosen kind, and offers both searches as dialogs. A button press
 * works out the start element and the walk, runs searchText or searchKind, and hands the result to
 * reveal, which stores it as the previous hit and selects it in the tree. The next press passes
 * that hit back in, and the walk accepts no candidate until it has met it again. A press without a
 * result clears the stored hit, so the one after it begins anew.
 */
#include "tender/bidding/tree/search.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "platform/gaeb/model/element.h"
#include "platform/ui/qt/dialog_script.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/tree/tree.h"

namespace tendrix {
namespace {

// The translation contexts are the dialogs' own names, without the namespace.
QString suche(const char* text) { return QCoreApplication::translate("TX_Suche", text); }
QString erwSuche(const char* text) { return QCoreApplication::translate("TX_ErwSuche", text); }

// Element children in the order of the walk.
std::vector<GaebElement*> walkOrder(const GaebElement& element, bool backwards) {
  std::vector<GaebElement*> children = element.ChildElements();
  // Only the local vector is reversed; the document keeps its order.
  if (backwards) std::reverse(children.begin(), children.end());
  return children;
}

// Looks at the Description children of an element and returns their owner, which can be the start
// element itself. The flag armed is shared by reference through the whole recursion: once lastHit
// is met deep in one branch, the remaining siblings on all levels above become candidates too. A
// lastHit that is not below the start never arms the walk, so the result is null.
GaebElement* textBelow(GaebElement& element, const QString& text, Qt::CaseSensitivity cs, bool backwards,
                       const GaebElement* lastHit, bool& armed) {
  for (GaebElement* child : walkOrder(element, backwards)) {
    if (armed && child->Is("Description")) {
      if (QString::fromStdString(child->PlainText()).contains(text, cs)) return &element;
      // A Description is judged once through its plain text and not descended into.
      continue;
    }
    // Skipping the subtree keeps the previous hit from being found again through its own
    // Description. With items A, B, C and lastHit A, A only arms the walk and B's Description is
    // the first one tested.
    if (!armed && child == lastHit) {
      armed = true;
      continue;
    }
    if (GaebElement* hit = textBelow(*child, text, cs, backwards, lastHit, armed)) return hit;
  }
  return nullptr;
}

bool isAnyItem(const GaebElement& element) { return element.Is("Item") || element.Is("MarkupItem"); }

// A number outside 1 to 6 matches nothing. The controller is needed for the incomplete kind alone,
// whose check reads the calculation in the file state.
bool matchesKind(const GaebElement& element, int kind, TenDrix& controller) {
  switch (kind) {
    case kSearchIncomplete:
      return (isAnyItem(element) || element.Is("SubDescr")) &&
             !TX_Completion(controller.fileState().calc).isComplete(element, false);
    case kSearchProvisional:
      return isAnyItem(element) &&
             (isWord(&element, "Provis", "WithoutTotal") || isWord(&element, "Provis", "WithTotal"));
    case kSearchSurcharge:
      return element.Is("MarkupItem");
    case kSearchHourly:
      // The hourly mark counts on an Item only; a MarkupItem or SubDescr that carries it does not
      // match.
      return element.Is("Item") && isWord(&element, "HourIt", "Yes");
    case kSearchBaseOrAlternative:
      return isAnyItem(element) && (TX_Amounts::isBaseItem(element) || TX_Amounts::isAlternativeItem(element));
    case kSearchBidderTexts:
      return (element.Is("Remark") || element.Is("PerfDescr") || isAnyItem(element) || element.Is("SubDescr")) &&
             TX_Completion::hasBidderTexts(element);
    default:
      return false;
  }
}

// Tests a child before descending into it, in both directions: backwards reverses the siblings,
// but an item still comes before its sub-descriptions. The start element is never a candidate,
// unlike in textBelow.
GaebElement* kindBelow(GaebElement& element, int kind, TenDrix& controller, bool backwards, const GaebElement* lastHit,
                       bool& armed) {
  for (GaebElement* child : walkOrder(element, backwards)) {
    if (armed && matchesKind(*child, kind, controller)) return child;
    // Arming comes after the test, so the previous hit is not returned twice, yet the recursion
    // below it already runs armed. With lastHit X1 the next candidate can be its own
    // sub-description X2.
    if (!armed && child == lastHit) armed = true;
    if (GaebElement* hit = kindBelow(*child, kind, controller, backwards, lastHit, armed)) return hit;
  }
  return nullptr;
}

QRadioButton* option(QWidget* box, const char* name, const QRect& rect) {
  auto* button = new QRadioButton(box);
  button->setObjectName(name);
  button->setGeometry(rect);
  // Independent options, not one choice of several.
  button->setAutoExclusive(false);
  return button;
}

// Both corners belong to a QRect, so edges(10, 175, 109, 199) makes a button of 100 by 25 pixels.
// Auto-default lets Enter press the button that has the focus.
QPushButton* button(QWidget* dialog, const char* name, const QRect& rect) {
  auto* pushButton = new QPushButton(dialog);
  pushButton->setObjectName(name);
  pushButton->setGeometry(rect);
  pushButton->setAutoDefault(true);
  return pushButton;
}

// The rectangles are given as left, top, right, bottom.
QRect edges(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

QLabel* heading(QWidget* dialog, const QRect& rect) {
  auto* label = new QLabel(dialog);
  // No member keeps this label: languageChange finds it by this name to set its text.
  label->setObjectName("textLabel1_2");
  label->setGeometry(rect);
  QFont font(QStringLiteral("Arial"), 10);
  font.setWeight(QFont::Bold);
  label->setFont(font);
  return label;
}

}  // namespace

GaebElement* searchText(GaebElement& start, const QString& text, bool caseSensitive, TX_SearchWalk walk) {
  bool armed = walk.lastHit == nullptr;
  return textBelow(start, text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, walk.backwards, walk.lastHit,
                   armed);
}

GaebElement* searchKind(GaebElement& start, int kind, TenDrix& controller, TX_SearchWalk walk) {
  bool armed = walk.lastHit == nullptr;
  return kindBelow(start, kind, controller, walk.backwards, walk.lastHit, armed);
}

QDialog* createSearchDialog(TenDrix& controller, bool extended, QWidget* parent) {
  // The cast gives null for a missing tree as well as for a view of another class. The dialogs
  // hold the tree by reference, so none can be made without it.
  auto* tree = dynamic_cast<TX_Tree*>(controller.tree());
  if (!tree) return nullptr;
  if (extended) return new TX_ErwSuche(controller, *tree, parent);
  return new TX_Suche(controller, *tree, parent);
}

// Leaves the widget pointers null. A derived constructor has to create the two radio buttons
// before startElement or walk is called.
TX_SearchBase::TX_SearchBase(TenDrix& controller, TX_Tree& tree, QWidget* parent, const char* name, bool modal,
                             Qt::WindowFlags flags)
    : QDialog(parent, flags), m_controller(controller), m_tree(tree) {
  setObjectName(QString::fromLatin1(name));
  setModal(modal);
  // A modeless tool window the user works in: a dialog script leaves it alone.
  setProperty(platform::ui::kTakesNoAnswerProperty, true);
}

// The build count is compared before the pointer is handed out, because after a rebuild the
// element may no longer exist. A stale hit thus reads as no hit and is never dereferenced.
const GaebElement* TX_SearchBase::lastHit() const { return m_builds == m_tree.builds() ? m_lastHit : nullptr; }

void TX_SearchBase::buttonCancel_clicked() { done(0); }

void TX_SearchBase::buttonSuche_clicked() {
  // Must come before the call below, a virtual step that would otherwise continue after the old
  // hit.
  forget();
  buttonWeitersuche_clicked();
}

// The marked node is read anew on each press. As reveal moves the selection to its hit, a second
// press with radioMarkiert on starts from that hit and not from the node first marked.
GaebElement* TX_SearchBase::startElement() const {
  if (!m_tree.rootRow()) return nullptr;
  if (radioMarkiert->isChecked()) return m_controller.currentNode();
  return childOf(&m_controller.fileState().document.Root(), "Award");
}

TX_SearchWalk TX_SearchBase::walk() const { return {radioRueckwaerts->isChecked(), lastHit()}; }

bool TX_SearchBase::reveal(GaebElement* hit) {
  m_lastHit = hit;
  // Taken together with the hit, so that lastHit can tell whether the pointer still belongs to the
  // present tree.
  m_builds = m_tree.builds();
  if (!hit) return false;
  std::vector<GaebElement*> sections;
  for (GaebElement* up = hit->Parent(); up; up = up->Parent())
    if (up->Is("BoQ") || up->Is("BoQCtgy")) sections.push_back(up);
  // The parents were collected innermost first, so they are selected in reverse. For an item in
  // category S1 of bill B1 the order is B1, S1, then the item, which ends up as the current row.
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) m_tree.selectObject(*it);
  m_tree.selectObject(hit);
  return true;
}

TX_Suche::TX_Suche(TenDrix& controller, TX_Tree& tree, QWidget* parent, const char* name, bool modal,
                   Qt::WindowFlags flags)
    : TX_SearchBase(controller, tree, parent, name ? name : "TX_Suche", modal, flags) {
  setFixedSize(330, 215);
  heading(this, edges(10, 10, 319, 29));
  auto* label = new QLabel(this);
  label->setObjectName("textLabel1");
  label->setGeometry(edges(10, 40, 61, 52));
  suchText = new QLineEdit(this);
  suchText->setObjectName("suchText");
  suchText->setGeometry(edges(75, 35, 319, 54));
  auto* group = new QGroupBox(this);
  group->setObjectName("groupBox1");
  group->setGeometry(edges(10, 65, 319, 164));
  radioMarkiert = option(group, "radioMarkiert", edges(20, 10, 274, 27));
  // The Tab key gives it the focus; a mouse click only switches it.
  radioMarkiert->setFocusPolicy(Qt::TabFocus);
  radioGrossKlein = option(group, "radioGrossKlein", edges(20, 30, 279, 47));
  radioGanzesWort = option(group, "radioGanzesWort", edges(20, 50, 274, 67));
  radioRueckwaerts = option(group, "radioRueckwaerts", edges(20, 70, 269, 87));
  buttonSuche = button(this, "buttonSuche", edges(10, 175, 109, 199));
  buttonSuche->setDefault(true);
  buttonWeitersuche = button(this, "buttonWeitersuche", edges(115, 175, 214, 199));
  buttonCancel = button(this, "buttonCancel", edges(220, 175, 319, 199));
  // Has to follow the creation of all widgets, since it sets texts through the members and through
  // the labels it finds by name.
  languageChange();
  setTabOrder(suchText, radioMarkiert);
  setTabOrder(radioMarkiert, radioGrossKlein);
  setTabOrder(radioGrossKlein, radioGanzesWort);
  setTabOrder(radioGanzesWort, radioRueckwaerts);
  setTabOrder(radioRueckwaerts, buttonSuche);
  setTabOrder(buttonSuche, buttonCancel);
  connect(buttonCancel, &QPushButton::clicked, this, &TX_Suche::buttonCancel_clicked);
  connect(buttonSuche, &QPushButton::clicked, this, &TX_Suche::buttonSuche_clicked);
  connect(buttonWeitersuche, &QPushButton::clicked, this, &TX_Suche::buttonWeitersuche_clicked);
  radioMarkiert->setChecked(true);
  init();
}

void TX_Suche::init() {
  forget();
  // Unchecking works because option turned auto-exclusive off; Qt does not let the checked button
  // of an exclusive group be unchecked.
  for (QRadioButton* each : {radioMarkiert, radioGrossKlein, radioGanzesWort, radioRueckwaerts}) each->setChecked(false);
}

void TX_Suche::languageChange() {
  setWindowTitle(suche("Textsuche"));
  findChild<QLabel*>("textLabel1_2")->setText(suche("Textsuche"));
  findChild<QLabel*>("textLabel1")->setText(suche("Suchtext:"));
  radioMarkiert->setText(suche("Nur markierten Bereich durchsuchen"));
  radioGrossKlein->setText(suche("Groß-/Kleinschreibung berücksichtigen"));
  radioGanzesWort->setText(suche("Ganzes Wort suchen"));
  radioRueckwaerts->setText(suche("Rückwärts suchen"));
  buttonSuche->setText(suche("&Suche"));
  buttonSuche->setShortcut(QKeySequence(suche("F")));
  buttonWeitersuche->setText(suche("&Weitersuchen"));
  // In Qt, setText also sets the shortcut from the ampersand in the text, so setShortcut must come
  // after it to replace that one.
  buttonWeitersuche->setShortcut(QKeySequence(suche("F3")));
  buttonCancel->setText(suche("&Abbrechen"));
  buttonCancel->setShortcut(QKeySequence(suche("Alt+A")));
}

void TX_Suche::buttonWeitersuche_clicked() {
  // Null, with no document open or a fixed node marked, counts as not found and leads to the same
  // box.
  GaebElement* start = startElement();
  GaebElement* hit = start ? searchText(*start, suchText->text(), radioGrossKlein->isChecked(), walk()) : nullptr;
  if (!reveal(hit))
    showInformation("textNotFound", this, suche("Tendrix - Textsuche"), suche("Der angegebene Text wurde nicht gefunden."));
}

TX_ErwSuche::TX_ErwSuche(TenDrix& controller, TX_Tree& tree, QWidget* parent, const char* name, bool modal,
                         Qt::WindowFlags flags)
    : TX_SearchBase(controller, tree, parent, name ? name : "TX_ErwSuche", modal, flags) {
  setFixedSize(330, 170);
  heading(this, edges(10, 10, 319, 29));
  auto* label = new QLabel(this);
  label->setObjectName("textLabel1");
  label->setGeometry(edges(10, 40, 84, 55));
  suchArt = new QComboBox(this);
  suchArt->setObjectName("suchArt");
  suchArt->setGeometry(edges(95, 35, 319, 54));
  suchArt->setEditable(false);
  auto* group = new QGroupBox(this);
  group->setObjectName("groupBox1");
  group->setGeometry(edges(10, 65, 319, 119));
  radioMarkiert = option(group, "radioMarkiert", edges(20, 10, 259, 27));
  radioMarkiert->setFocusPolicy(Qt::TabFocus);
  radioRueckwaerts = option(group, "radioRueckwaerts", edges(20, 30, 264, 47));
  buttonSuche = button(this, "buttonSuche", edges(10, 130, 109, 154));
  buttonWeitersuche = button(this, "buttonWeitersuche", edges(115, 130, 214, 154));
  // Enter continues the search here, while in TX_Suche the default button begins it anew.
  buttonWeitersuche->setDefault(true);
  buttonCancel = button(this, "buttonCancel", edges(220, 130, 319, 154));
  languageChange();
  setTabOrder(suchArt, radioMarkiert);
  setTabOrder(radioMarkiert, radioRueckwaerts);
  setTabOrder(radioRueckwaerts, buttonSuche);
  setTabOrder(buttonSuche, buttonCancel);
  connect(buttonCancel, &QPushButton::clicked, this, &TX_ErwSuche::buttonCancel_clicked);
  connect(buttonSuche, &QPushButton::clicked, this, &TX_ErwSuche::buttonSuche_clicked);
  connect(buttonWeitersuche, &QPushButton::clicked, this, &TX_ErwSuche::buttonWeitersuche_clicked);
  radioMarkiert->setChecked(true);
  init();
}

void TX_ErwSuche::init() {
  forget();
  for (QRadioButton* each : {radioMarkiert, radioRueckwaerts}) each->setChecked(false);
}

void TX_ErwSuche::languageChange() {
  setWindowTitle(erwSuche("Erweiterte Suche"));
  findChild<QLabel*>("textLabel1_2")->setText(erwSuche("Erweiterte Suche"));
  findChild<QLabel*>("textLabel1")->setText(erwSuche("Suche nach:"));
  // Without clearing, a second call would append the six entries again. The choice made before is
  // lost.
  suchArt->clear();
  // The order must match TX_SearchKind, because only the index is passed on.
  suchArt->addItems({erwSuche("Unvollständigen Positionen"), erwSuche("Bedarfspositionen"), erwSuche("Zuschlagspositionen"),
                     erwSuche("Stundenlohnarbeiten"), erwSuche("Grund- und Alternativpositionen"), erwSuche("Bietertextergänzungen")});
  radioMarkiert->setText(erwSuche("Nur markierten Bereich durchsuchen"));
  radioRueckwaerts->setText(erwSuche("Rückwärts suchen"));
  buttonSuche->setText(erwSuche("&Suche"));
  // Alt+F3 searches on from the previous hit, as the default button does.
  buttonWeitersuche->setText(erwSuche("&Weitersuchen"));
  buttonWeitersuche->setShortcut(QKeySequence(erwSuche("Alt+F3")));
  buttonCancel->setText(erwSuche("&Abbrechen"));
  buttonCancel->setShortcut(QKeySequence(erwSuche("Alt+A")));
}

void TX_ErwSuche::buttonWeitersuche_clicked() {
  GaebElement* start = startElement();
  // The fourth entry has index 3 and gives kind 4, kSearchHourly. With no entry chosen the index
  // is -1, which gives 0 and matches nothing.
  GaebElement* hit = start ? searchKind(*start, suchArt->currentIndex() + 1, m_controller, walk()) : nullptr;
  if (!reveal(hit))
    showInformation("propertyNotFound", this, erwSuche("Tendrix - Erweiterte Suche"),
                    erwSuche("Die angegebene Eigenschaft wurde nicht gefunden."));
}

}  // namespace tendrix
