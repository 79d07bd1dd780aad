// TenDrix: the one controller of the bidding application. It owns the main window's frame,
// the working document and its state, the file operations and the exchange document; it
// selects and shows nodes, asks to save and closes down with the program's exit code.
#pragma once

#include <array>
#include <functional>
#include <utility>

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "tender/bidding/app/file_operations.h"
#include "tender/bidding/app/form_view.h"
#include "tender/bidding/app/tenmark_exchange.h"
#include "tender/bidding/app/tree_view.h"
#include "tender/bidding/files/file_host.h"

class QApplication;
class QScrollArea;
class QSplitter;

namespace tendrix {

using platform::gaeb::GaebElement;

class TenDrix;
// Builds the text search (extended false) or the extended search as a child of parent; null
// when it cannot (no tree). The dialogs live in a component above this one.
using TX_SearchFactory = std::function<QDialog*(TenDrix& controller, bool extended, QWidget* parent)>;

// Results of askSave and closeDown.
inline constexpr int kSaveDone = 0;
inline constexpr int kSaveDeclined = 1;
inline constexpr int kSaveCancelled = 2;
inline constexpr int kSaveFailed = -1;

class TenDrix final : public QObject, public TX_FileHost {
  Q_OBJECT

 public:
  TenDrix();
  ~TenDrix() override;

  void setApplication(QApplication* application) { m_application = application; }
  // Set before setMainWindow: the frame builds the navigation tree through it.
  void setTreeFactory(TX_TreeFactory factory) { m_treeFactory = std::move(factory); }
  // Set before setMainWindow: showForm builds the detail forms through it.
  void setFormFactory(TX_FormFactory factory) { m_formFactory = std::move(factory); }
  void setComplementEditor(TX_ComplementEditor editor) { m_complementEditor = std::move(editor); }
  void setSearchFactory(TX_SearchFactory factory) { m_searchFactory = std::move(factory); }
  // Shows the search dialog, built on first use at its remembered position; closing only
  // remembers where it stands (the settings keep it).
  void showSearch(bool closing = false);
  void showExtSearch(bool closing = false);
  QDialog* searchDialog(bool extended) const { return extended ? m_extSearch : m_search; }
  // The complement editor at the current node's complement of the link (empty: its first
  // bidder complement); -1 without one.
  int editComplements(const QString& link = {}) { return m_complementEditor ? m_complementEditor(*this, link) : -1; }
  // Puts the long-text pane in its place of the frame (the frame's component builds it).
  void setTextView(QWidget* view);
  void setMainWindow(QWidget* window, bool exchangeMode);
  QWidget* mainWindow() override { return m_mainWindow; }
  QSplitter* mainSplitter() const { return m_mainSplitter; }
  QSplitter* topSplitter() const { return m_topSplitter; }
  QSplitter* bottomSplitter() const { return m_bottomSplitter; }

  void showForm(int kind, GaebElement* node);
  void selectNode(GaebElement* node, int kind);
  void nodeChanged(GaebElement* node);
  void askCompanyData();
  int askSave(bool twoButton);
  void flushEdits() override;
  int closeDown();
  bool storeNulIsEmpty(bool on);
  // The completeness box for the current node (entries filled, VAT, complete or not); returns
  // its text.
  QString checkCompleteness();
  void processPendingEvents();
  // The detail view: narrows the tree to its columns 0 and 1 and shows the form area; with
  // toggle and the tree already that narrow, widens it instead and answers false.
  bool fitTreeToColumns(int kind, bool toggle);
  // The table view: the tree takes the whole width of the top area.
  void showTreeOnly();
  // Rows of the node (downwards) and of its parent (upwards) after many elements changed.
  void refreshAfterRecalc(GaebElement* node);
  // Document actions of menu bar and tool bar: on with an open bill, off without.
  void setDocumentActionsEnabled(bool on) { emit documentActionsEnabled(on); }
  bool exchangeMode() const { return m_files.exchangeMode(); }
  TX_TreeView* tree() const { return m_tree ? m_treeView : nullptr; }
  // The detail form shown and its kind; null when none (or none was built for the kind).
  TX_FormView* form() const { return m_form ? m_formView : nullptr; }
  int formKind() const { return m_formKind; }
  // The price entry in the tree changed totals at the node: marks modified, the shown form
  // refreshes its totals, the totals list follows.
  void totalsChanged(GaebElement* node);
  // Recomputes the surcharge items that list items by sub-quantity ("ListInSubQty") and
  // refreshes their rows upwards.
  void recalculateListedSurcharges();
  // Posts a user event (1001, 1002) to the navigation tree.
  void postTreeEvent(int type);
  // Typed text as a canonical number (Part of the number entry): "" for no number, the limit
  // beyond it; the message boxes never stack (the number-message flag).
  QString parseNumberInput(const QString& typed, bool smallLimit);
  bool numberMessageOpen() const { return m_numberMessage; }
  // A framework contract: editable fields show read-only.
  bool lockedBid() const { return m_state.calc.framework; }
  // Puts the totals list in its place of the frame (the frame's component builds it).
  void setTotalsView(QWidget* view);

  GaebElement* currentNode() const { return m_currentNode; }
  TX_DateiOperationen& fileOperations() { return m_files; }
  TX_TenmarkExchange& exchange() { return m_exchange; }

  // Options of the exchange file.
  bool noTotalDiscount = false;
  bool showCsvExport = false;

  // TX_FileHost
  TX_FileState& fileState() override { return m_state; }
  void releaseViews() override;
  void rebuildViews() override { askCompanyData(); }
  void setCaption(const QString& bidPath, const QString& tenderPath) override {
    m_files.setCaption(bidPath, tenderPath);
  }
  BidderAddress settingsBidder() const override;
  bool bidFileExpectedNew() const override { return m_files.exchangeMode() && m_files.bidFileNew(); }
  void commentsPermitted(bool permitted) override { emit m_files.commentsPermitted(permitted); }

 signals:
  void documentActionsEnabled(bool on);
  // The node the totals list (and the text pane) show now, null for none.
  void nodeShown(GaebElement* node);

 private:
  void buildFrame();
  void showSearchDialog(bool extended, bool closing);

  QApplication* m_application = nullptr;
  QPointer<QWidget> m_mainWindow;
  QSplitter* m_mainSplitter = nullptr;
  QSplitter* m_topSplitter = nullptr;
  QSplitter* m_bottomSplitter = nullptr;
  TX_TreeFactory m_treeFactory;
  TX_FormFactory m_formFactory;
  TX_ComplementEditor m_complementEditor;
  TX_SearchFactory m_searchFactory;
  QPointer<QDialog> m_search;     // the text search once shown
  QPointer<QDialog> m_extSearch;  // the extended search once shown
  TX_FormView* m_formView = nullptr;  // m_form as a form; valid while m_form is
  bool m_numberMessage = false;
  QPointer<QWidget> m_tree;        // the navigation tree, or its place without a factory
  TX_TreeView* m_treeView = nullptr;  // m_tree as a tree; valid while m_tree is
  QScrollArea* m_formArea = nullptr;
  QPointer<QWidget> m_form;        // the one detail form shown, of kind m_formKind
  int m_formKind = 0;
  QWidget* m_totals = nullptr;     // the totals list's place
  QWidget* m_textPane = nullptr;   // the long-text pane's place
  GaebElement* m_currentNode = nullptr;
  TX_FileState m_state;
  TX_DateiOperationen m_files;
  TX_TenmarkExchange m_exchange;
};

// The one controller, built on first use and living until the program ends.
TenDrix& theTenDrix();

}  // namespace tendrix
