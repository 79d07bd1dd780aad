// The text search (TX_Suche) and the extended search (TX_ErwSuche): two modeless dialogs that
// find the next element of the open bill below the award or below the selected node, forwards
// or backwards, and select it in the navigation tree.
#pragma once

#include <QDialog>
#include <QString>

class QRadioButton;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;

class TenDrix;
class TX_Tree;

// The kinds of the extended search, in the order of its list (index plus 1).
enum TX_SearchKind : int {
  kSearchIncomplete = 1,
  kSearchProvisional = 2,
  kSearchSurcharge = 3,
  kSearchHourly = 4,
  kSearchBaseOrAlternative = 5,
  kSearchBidderTexts = 6,
};

// One step of a search: where it starts, how, and the previous hit to continue after.
struct TX_SearchWalk {
  bool backwards = false;
  const GaebElement* lastHit = nullptr;  // null: every element is a candidate from the start
};

// The owner of the next description below start that contains the text; the previous hit's
// subtree is skipped.
GaebElement* searchText(GaebElement& start, const QString& text, bool caseSensitive, TX_SearchWalk walk);
// The next element below start of the kind; a parent is tested before its descendants, and
// the previous hit's descendants follow it.
GaebElement* searchKind(GaebElement& start, int kind, TenDrix& controller, TX_SearchWalk walk);

// The controller's search factory (TenDrix::setSearchFactory): the dialog of the kind on the
// controller's tree; null without a tree.
QDialog* createSearchDialog(TenDrix& controller, bool extended, QWidget* parent);

// What both dialogs share: the tree they select in, the previous hit and the rebuild count it
// belongs to (a hit of a replaced or rebuilt document is forgotten).
class TX_SearchBase : public QDialog {
  Q_OBJECT

 public:
  TX_SearchBase(TenDrix& controller, TX_Tree& tree, QWidget* parent, const char* name, bool modal,
                Qt::WindowFlags flags);

  const GaebElement* lastHit() const;

 public slots:
  void buttonCancel_clicked();
  void buttonSuche_clicked();
  virtual void buttonWeitersuche_clicked() = 0;

 protected:
  // The award, or with "Nur markierten Bereich" the selected node's element; null when there
  // is none (no document, a fixed node).
  GaebElement* startElement() const;
  // Remembers the hit, opens its sections and selects it; false without one.
  bool reveal(GaebElement* hit);
  void forget() { m_lastHit = nullptr; }
  TX_SearchWalk walk() const;

  TenDrix& m_controller;
  TX_Tree& m_tree;
  QRadioButton* radioMarkiert = nullptr;
  QRadioButton* radioRueckwaerts = nullptr;
  QPushButton* buttonSuche = nullptr;
  QPushButton* buttonWeitersuche = nullptr;
  QPushButton* buttonCancel = nullptr;

 private:
  GaebElement* m_lastHit = nullptr;
  unsigned m_builds = 0;
};

class TX_Suche final : public TX_SearchBase {
  Q_OBJECT

 public:
  TX_Suche(TenDrix& controller, TX_Tree& tree, QWidget* parent = nullptr, const char* name = nullptr,
           bool modal = false, Qt::WindowFlags flags = {});
  void init();

 public slots:
  void buttonWeitersuche_clicked() override;

 protected slots:
  void languageChange();

 private:
  QLineEdit* suchText = nullptr;
  QRadioButton* radioGrossKlein = nullptr;
  QRadioButton* radioGanzesWort = nullptr;
};

class TX_ErwSuche final : public TX_SearchBase {
  Q_OBJECT

 public:
  TX_ErwSuche(TenDrix& controller, TX_Tree& tree, QWidget* parent = nullptr, const char* name = nullptr,
              bool modal = false, Qt::WindowFlags flags = {});
  void init();

 public slots:
  void buttonWeitersuche_clicked() override;

 protected slots:
  void languageChange();

 private:
  QComboBox* suchArt = nullptr;
};

}  // namespace tendrix
