/*
 * Builds the bidding window from nested splitters and keeps the tree, detail form, totals list and
 * text pane in step with the working document. The tree and form factories must be set before
 * setMainWindow, because buildFrame already calls them; a missing one leaves an empty place. A
 * selection runs from selectNode to showForm, which stores the old form before it shows the new
 * node, and ends in the signal nodeShown. Changes set the modified flag, which askSave reads and
 * clears; closeDown flushes the edited field, asks, then writes settings and exchange result.
 */
#include "tender/bidding/app/tendrix.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMainWindow>
#include <QScrollArea>
#include <QSizePolicy>
#include <QSplitter>
#include <QStatusBar>
#include <QWidget>

#include "platform/ui/qt/platform_features.h"
#include "tender/bidding/app/registry_text.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/files/boxes.h"
#include "tender/signer/ui/when_shown.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TenDrix", text); }

// A view's place in the frame until the view itself lands.
QWidget* place(const char* name, QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TenDrix& theTenDrix() {
  static TenDrix controller;
  return controller;
}

TenDrix::TenDrix() : m_files(*this) {
  // Only the exact text "true" turns the option on, so "1" or "True" leave it off; storeNulIsEmpty
  // writes the matching words under the same key.
  m_state.calc.nulIsEmpty =
      readRegistryString(QStringLiteral("Ten-Mark"), QStringLiteral("TenDrix"), QStringLiteral("NulIsEmpty"),
                         QStringLiteral("false")) == QLatin1String("true");
}

TenDrix::~TenDrix() = default;

void TenDrix::setMainWindow(QWidget* window, bool exchangeMode) {
  m_mainWindow = window;
  m_files.setExchangeMode(exchangeMode);
  buildFrame();
  // Set once the window is on the screen: the file is read, decoded and scaled for the window's
  // icon property, which the first window does not need.
  const QString icon = QCoreApplication::applicationDirPath() + QStringLiteral("/ZYL.png");
  tenmark::whenShown(window, [window, icon] {
    if (QFileInfo::exists(icon)) window->setWindowIcon(QIcon(icon));
  });
}

void TenDrix::buildFrame() {
  // The window's present size is the base for the shares below: 1000 by 800 gives 300 and 700
  // across, 640 and 160 down.
  const int width = m_mainWindow->width();
  const int height = m_mainWindow->height();
  auto* window = qobject_cast<QMainWindow*>(m_mainWindow.data());
  // The menu bar and tool bar (with or without the stand-alone entries) are views of their own;
  // the status bar is the frame's.
  if (window) window->statusBar()->setObjectName(QStringLiteral("statusbar"));
  m_mainSplitter = new QSplitter(Qt::Vertical, m_mainWindow);
  m_mainSplitter->setObjectName(QStringLiteral("main"));
  if (window) window->setCentralWidget(m_mainSplitter);
  m_topSplitter = new QSplitter(Qt::Horizontal, m_mainSplitter);
  m_topSplitter->setObjectName(QStringLiteral("top"));
  m_bottomSplitter = new QSplitter(Qt::Horizontal, m_mainSplitter);
  m_bottomSplitter->setObjectName(QStringLiteral("bottom"));
  if (m_treeFactory) {
    m_treeView = m_treeFactory(*this, m_topSplitter);
    m_tree = m_treeView->widget();
  } else {
    m_tree = place("tree", m_topSplitter);
  }
  // Creates the form area as the second child of the top splitter. A splitter lines up its
  // children in the order of creation, so this has to follow the tree, and it must come before
  // m_formArea is resized below.
  showForm(1, nullptr);
  m_totals = place("totals", m_bottomSplitter);
  m_textPane = place("text", m_bottomSplitter);
  m_tree->resize(static_cast<int>(0.3 * width), static_cast<int>(0.8 * height));
  m_formArea->resize(static_cast<int>(0.7 * width), static_cast<int>(0.8 * height));
  m_totals->resize(static_cast<int>(0.3 * width), static_cast<int>(0.2 * height));
  m_textPane->resize(static_cast<int>(0.7 * width), static_cast<int>(0.2 * height));
  m_mainSplitter->setSizes({static_cast<int>(0.8 * height), static_cast<int>(0.2 * height)});
  m_topSplitter->setSizes({static_cast<int>(0.3 * width), static_cast<int>(0.7 * width)});
  m_bottomSplitter->setSizes({static_cast<int>(0.3 * width), static_cast<int>(0.7 * width)});
  m_mainSplitter->show();
}

void TenDrix::showForm(int kind, GaebElement* node) {
  if (!m_formArea) {
    m_formArea = new QScrollArea(m_topSplitter);
    m_formArea->setObjectName(QStringLiteral("forms"));
    m_formArea->setWidgetResizable(false);
  }
  // A form of the same kind is reused. It stores while m_currentNode still names the old node; in
  // the other order a form working on currentNode() would put old entries into the new node.
  // m_form is tested again because storeData may run code that deletes the form.
  if (m_form && m_formKind == kind) {
    if (m_formView) m_formView->storeData();
    m_currentNode = node;
    if (m_form && m_formView) m_formView->showData();
    return;
  }
  if (m_form) {
    if (m_formView) m_formView->storeData();
    // Deleted once control is back in the event loop: the form may be running a slot of its own.
    if (m_form && m_formArea->widget() == m_form) m_formArea->takeWidget();
    // takeWidget has released the form from the scroll area, whose setWidget would otherwise
    // delete it at once when the next form goes in.
    if (m_form) {
      m_form->hide();
      m_form->deleteLater();
    }
    m_form = nullptr;
  }
  m_formView = nullptr;
  m_currentNode = node;
  m_formKind = kind;
  // Kinds 1 to 10 can have a form. Another kind, such as the 0 from releaseViews, leaves the area
  // empty and form() null, with node and kind already recorded.
  if (!m_formFactory || kind < 1 || kind > 10) return;
  m_formView = m_formFactory(*this, kind, m_formArea->viewport());
  if (!m_formView) return;
  m_form = m_formView->widget();
  m_form->move(0, 0);
  m_formArea->setWidget(m_form);
  m_formArea->viewport()->setBackgroundRole(m_form->backgroundRole());
  if (kind == 10) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHorizontalStretch(10);
    policy.setVerticalStretch(10);
    m_form->setSizePolicy(policy);
  }
  m_form->show();
}

void TenDrix::selectNode(GaebElement* node, int kind) {
  // Selecting the current node again changes nothing, even with another kind. Null is let through,
  // so releaseViews can clear the form when no node is current.
  if (node && node == m_currentNode) return;
  showForm(kind, node);
  emit nodeShown(m_currentNode);
}

// Puts the view at the index of the old one, where it takes over its geometry. Qt leaves the
// replaced widget without a parent, so it has to be deleted here. Before buildFrame the call does
// nothing.
void TenDrix::setTotalsView(QWidget* view) {
  if (!m_bottomSplitter || !view) return;
  QWidget* old = m_totals;
  m_bottomSplitter->replaceWidget(m_bottomSplitter->indexOf(old), view);
  m_totals = view;
  delete old;
}

void TenDrix::setTextView(QWidget* view) {
  if (!m_bottomSplitter || !view) return;
  QWidget* old = m_textPane;
  m_bottomSplitter->replaceWidget(m_bottomSplitter->indexOf(old), view);
  m_textPane = view;
  delete old;
}

void TenDrix::nodeChanged(GaebElement* node) {
  if (!node) return;
  m_state.modified = true;
  if (TX_TreeView* view = tree()) view->refreshObject(*node);
  emit nodeShown(node);
}

void TenDrix::totalsChanged(GaebElement* node) {
  if (!node) return;
  m_state.modified = true;
  if (TX_FormView* shown = form(); shown && m_formKind >= 7 && m_formKind <= 9) shown->refreshTotals(node);
  emit nodeShown(node);
}

void TenDrix::recalculateListedSurcharges() {
  GaebElement* boq = m_state.document.Find("Award/BoQ");
  if (!boq) return;
  TX_Amounts(m_state.calc).recalculateListedSurcharges(*boq, [this](GaebElement& markup) {
    if (TX_TreeView* view = tree()) view->refreshRow(markup, true, false);
  });
}

void TenDrix::postTreeEvent(int type) {
  // The event queue takes ownership of the event, hence new without delete. The tree handles it
  // later, from the event loop.
  if (m_tree) QCoreApplication::postEvent(m_tree, new QEvent(static_cast<QEvent::Type>(type)));
}

QString TenDrix::parseNumberInput(const QString& typed, bool smallLimit) {
  // The callback first lets waiting events run and then tests the flag, since those events may
  // lead to another number check that opens a box. While one box is open, further notices are
  // dropped.
  const TX_Numbers numbers(m_state.calc, [this](TX_NoticeKind, const QString& text) {
    processPendingEvents();
    if (m_numberMessage) return;
    m_numberMessage = true;
    showInformation("number", m_mainWindow, txt("Tendrix"), text);
    m_numberMessage = false;
  });
  return numbers.parseNumberInput(typed, smallLimit);
}

bool TenDrix::fitTreeToColumns(int /*kind*/, bool toggle) {
  if (!m_topSplitter || !m_tree || !m_formArea) return true;
  const int treeWidth = m_tree->isVisible() ? m_tree->width() : 0;
  const int formWidth = m_formArea->isVisible() ? m_formArea->width() : 0;
  // With a tree of 300, a form of 695, a handle of 5 and marker columns of 90, columns is 100, d
  // is 200 and the top splitter gets 100 and 900.
  const int columns = (tree() ? tree()->markerColumnsWidth() : 0) + 10;
  int d = treeWidth - columns;
  bool result = true;
  // The tree is already within 20 pixels of the narrow width. With tree 105 and form 890, d
  // becomes 20 - 890 = -870, so the position is 975 and the form keeps 25 of 1000. The bottom
  // splitter then stays where it is.
  if (std::abs(d) < 20 && toggle) {
    d = 20 - formWidth;
    result = false;
  }
  if (treeWidth - d < columns) d += 10;
  const int position = treeWidth - d;
  const int whole = treeWidth + formWidth + m_topSplitter->handleWidth();
  const auto moveTo = [whole](QSplitter* splitter, int at) { splitter->setSizes({at, std::max(0, whole - at)}); };
  if (result && formWidth == 1) moveTo(m_topSplitter, position);
  moveTo(m_topSplitter, position);
  if (result && m_bottomSplitter) moveTo(m_bottomSplitter, position);
  m_topSplitter->show();
  if (result && m_bottomSplitter) m_bottomSplitter->show();
  m_formArea->show();
  return result;
}

void TenDrix::showSearch(bool closing) { showSearchDialog(false, closing); }
void TenDrix::showExtSearch(bool closing) { showSearchDialog(true, closing); }

void TenDrix::showSearchDialog(bool extended, bool closing) {
  QPointer<QDialog>& dialog = extended ? m_extSearch : m_search;
  // A reference into the settings held by m_files, so the position assigned on closing is what
  // closeDown later writes with saveSettings.
  QPoint& position = extended ? m_files.settings().extSearchPos : m_files.settings().searchPos;
  if (closing) {
    if (dialog) position = dialog->pos();
    return;
  }
  if (!dialog) {
    if (!m_searchFactory || !m_mainWindow) return;
    dialog = m_searchFactory(*this, extended, m_mainWindow);
    if (!dialog) return;
    dialog->setObjectName(extended ? QStringLiteral("ErwSuche") : QStringLiteral("Suche"));
    dialog->setModal(false);
    // setWindowFlags hides a widget, so it has to come before show.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    // (0, 0) in the settings means no position was kept.
    if (!position.isNull()) dialog->move(position);
    // The dialog lives until the program ends and is only hidden: its position is taken when
    // it closes, so the settings written at the end carry it.
    connect(dialog, &QDialog::finished, this, [this, extended] { showSearchDialog(extended, true); });
  }
  dialog->show();
  platform::ui::RaiseWindow(*dialog);
}

void TenDrix::showTreeOnly() {
  if (!m_topSplitter || !m_tree || !m_formArea) return;
  const int treeWidth = m_tree->isVisible() ? m_tree->width() : 0;
  const int formWidth = m_formArea->isVisible() ? m_formArea->width() : 0;
  // The form keeps 1 pixel: tree 300 and form 700 become 999 and 1. fitTreeToColumns tests for
  // this width.
  m_topSplitter->setSizes({treeWidth + formWidth - 1, 1});
  m_topSplitter->show();
  m_formArea->show();
}

void TenDrix::refreshAfterRecalc(GaebElement* node) {
  if (!node) return;
  if (m_mainWindow) m_mainWindow->setCursor(Qt::WaitCursor);
  // Lets the wait cursor appear before the rows are worked through. A return added below would
  // have to unset the cursor first.
  processPendingEvents();
  if (TX_TreeView* view = tree()) {
    view->refreshRow(*node, false, true);
    if (GaebElement* parent = node->Parent()) view->refreshRow(*parent, true, false);
  }
  if (TX_FormView* shown = form()) {
    // Kind 1 reads all its data again, kinds 7 to 9 just the totals, and those of the current
    // node, which need not be the node recalculated.
    if (m_formKind == 1) shown->showData();
    else if (m_formKind >= 7 && m_formKind <= 9) shown->refreshTotals(m_currentNode);
  }
  emit nodeShown(m_currentNode);
  if (m_mainWindow) m_mainWindow->unsetCursor();
}

void TenDrix::releaseViews() {
  // Stores the shown form's entries while the document still exists, then removes the form and
  // sends null to the nodeShown listeners.
  selectNode(nullptr, 0);
  // Rows point into the document that is about to go; an event between now and the rebuild
  // must find none of them.
  if (TX_TreeView* view = tree()) view->dropNodes();
}

BidderAddress TenDrix::settingsBidder() const {
  return const_cast<TX_DateiOperationen&>(m_files).settings().bidder;
}

// Also serves as rebuildViews. m_currentNode is cleared directly and not through selectNode, so
// the form stays in place without storing; it then shows its data with no current node.
void TenDrix::askCompanyData() {
  m_currentNode = nullptr;
  emit nodeShown(nullptr);
  if (TX_TreeView* view = tree()) view->buildNodes();
  if (m_tree) m_tree->show();
  if (TX_FormView* shown = form(); shown && (m_formKind == 1 || m_formKind == 5 || (m_formKind >= 7 && m_formKind <= 9)))
    shown->showData();
  if (m_files.settings().bidder.name1.isEmpty() && m_mainWindow) {
    showInformation("companyData", m_mainWindow, txt("Tendrix"), txt("Bitte erfassen Sie zuerst Ihre Firmendaten."));
    showForm(10, nullptr);
  }
}

// Answers kSaveDone without a question when nothing was modified, and kSaveDeclined when there is
// neither a path nor a format to go by.
int TenDrix::askSave(bool twoButton) {
  if (!m_state.modified) return kSaveDone;
  if (m_state.tenderPath.isEmpty() && m_state.bidPath.isEmpty() && m_state.tenderFormat == GaebFormat::None)
    return kSaveDeclined;
  bool viaSaveAs = false;
  // Without a bid file the name is derived from the tender's, before the box that shows it; saving
  // then goes through saveAs.
  if (m_state.bidPath.isEmpty()) {
    m_state.bidPath = siblingFileName(m_state.tenderPath, QStringLiteral("84"));
    viaSaveAs = true;
  }
  bool save = false;
  if (twoButton) {
    const auto answer =
        showBox("keepEntries", m_mainWindow, QMessageBox::Question, QStringLiteral("Tendrix"),
                txt("Wollen Sie ihre bisherigen Eingaben speichern?\n\n"),
                {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::No);
    if (answer == QMessageBox::No) return kSaveDeclined;
    // Yes skips the second box. An answer that is neither Yes nor No falls through to it.
    save = answer == QMessageBox::Yes;
  }
  if (!save) {
    const auto answer =
        showBox("saveBid", m_mainWindow, QMessageBox::Question, QStringLiteral("Tendrix"),
                txt("Soll die Datei \"%1\" gespeichert werden?\n\n").arg(m_state.bidPath),
                {{QMessageBox::Yes, txt("Ja")},
                 {QMessageBox::No, txt("Nein")},
                 {QMessageBox::Cancel, txt("Abbrechen")}},
                QMessageBox::Yes, QMessageBox::Cancel);
    if (answer == QMessageBox::No) return kSaveDeclined;
    if (answer != QMessageBox::Yes) return kSaveCancelled;
  }
  const bool saved = viaSaveAs ? m_files.saveAs() : m_files.save(m_state.bidPath, m_state.bidFormat);
  // After a failed save modified stays set, so the next askSave asks again.
  if (!saved) return kSaveFailed;
  m_state.modified = false;
  return kSaveDone;
}

// Moving the focus to the tree and back makes the edited field lose it, which is when an input
// field's focus-out or editingFinished handler can hand over its text.
void TenDrix::flushEdits() {
  if (!m_application) return;
  QWidget* focus = QApplication::focusWidget();
  // A window that is not the active one gets no focus events: a form whose field holds the
  // window's focus stores itself.
  QWidget* held = m_mainWindow ? m_mainWindow->focusWidget() : nullptr;
  if (m_tree) m_tree->setFocus();
  if (focus) focus->setFocus();
  if (!focus && held && m_form && m_form->isAncestorOf(held))
    if (TX_FormView* shown = form()) shown->storeData();
}

int TenDrix::closeDown() {
  // Has to come before askSave: an entry still sitting in its field would not yet count as a
  // change.
  flushEdits();
  const int answer = askSave(false);
  // Only kSaveFailed is negative. kSaveCancelled passes the settings block by and is returned at
  // the end, so nothing is written when the user cancels.
  if (answer < 0) return answer;
  if (answer == kSaveDone || answer == kSaveDeclined) {
    // A search dialog still open at the end keeps where it stands too.
    showSearch(true);
    showExtSearch(true);
    m_files.saveSettings();
  }
  // An unmodified document counts as done too, so its exchange result is written without a save.
  // After No it is not written.
  if (answer == kSaveDone) return m_files.writeExchangeResult() ? kSaveDone : kSaveFailed;
  return answer;
}

QString TenDrix::checkCompleteness() {
  const TX_Completion completion(m_state.calc);
  const int total = m_currentNode ? TX_Completion::countItems(*m_currentNode) : 0;
  const int open = m_currentNode ? completion.countOpen(*m_currentNode, false) : 0;
  const bool vat = TX_Completion::isVatEntered(m_state.document.Root());
  QString word = QCoreApplication::translate("TenDrix", "Bereich", "Nominativ");
  bool complete = open == 0;
  // VAT bears on completeness just for the whole bill; a section with no open items is complete
  // without it.
  if (m_currentNode && m_currentNode == m_state.document.Find("Award/BoQ")) {
    word = QCoreApplication::translate("TenDrix", "LV", "Nominativ");
    complete = complete && vat;
  }
  const QString text =
      txt("Es sind %1 von %2 Positionen ausgefüllt.").arg(total - open).arg(total) + QLatin1Char('\n') +
      txt("Die Umsatzsteuer ist %1.").arg(vat ? txt("eingetragen") : txt("nicht eingetragen")) + QLatin1Char('\n') +
      txt("Die Angebotsdaten in diesem %1 sind %2.").arg(word, complete ? txt("vollständig") : txt("unvollständig"));
  showInformation("completeness", m_mainWindow, txt("Tendrix - Vollständigkeitsprüfung"), text);
  return text;
}

bool TenDrix::storeNulIsEmpty(bool on) {
  // The new value counts at once, even when the registry write fails; the result reports the write
  // alone.
  m_state.calc.nulIsEmpty = on;
  return writeRegistryString(QStringLiteral("Ten-Mark"), QStringLiteral("TenDrix"), QStringLiteral("NulIsEmpty"),
                             on ? QStringLiteral("true") : QStringLiteral("false"));
}

void TenDrix::processPendingEvents() {
  // Does nothing until setApplication was called. Waiting events can run slots that change the
  // controller's state, so callers must not rely on what they read before the call.
  if (m_application) QCoreApplication::processEvents();
}

}  // namespace tendrix
