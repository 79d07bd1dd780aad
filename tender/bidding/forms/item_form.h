// TX_Position: the item form in the form area while an entry below the bill is current (item,
// surcharge item, sub-description, remark, performance description, additional text). It
// shows the entry's figures, kind and properties and stores the bidder's free quantity,
// hours, unit price, price parts, correction and surcharge rate into the document.
#pragma once

#include <array>

#include <QHash>
#include <QString>
#include <QWidget>

#include "tender/bidding/app/form_view.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;
class TenDrix;
class TX_Numbers;

class TX_Position : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Position(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr,
              Qt::WindowFlags flags = {});
  ~TX_Position() override;

  // TX_FormView
  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override;
  void refreshTotals(GaebElement* node) override { refreshPrices(node); }
  void refreshPrices(GaebElement* node) override;
  void focusEntry(bool skipHours) override { focusFirstInput(skipHours); }

  virtual void storePriceParts(bool keepUnitPrice);
  virtual void storePrices();
  virtual void focusFirstInput(bool skipHours);

  GaebElement* shownNode() const { return m_shownNode; }

  QGroupBox* groupOZ;
  QLineEdit* OZ;
  QGroupBox* groupKurztext;
  QTextEdit* Kurztext;
  QGroupBox* groupBoxStunden;
  QGroupBox* groupStunden;
  QLineEdit* Stunden;
  QGroupBox* groupStundenEinh;
  QLineEdit* StundenEinh;
  QGroupBox* groupMenge;
  QLineEdit* Menge;
  QLabel* textEinheit;
  QGroupBox* groupPreisanteile;
  std::array<QLabel*, 6> textPreisanteil{};  // textPreisanteil1 .. 6
  std::array<QLineEdit*, 6> EPAnteil{};       // EPAnteil1 .. 6
  std::array<QLabel*, 6> textCur{};           // textCur1 .. 6
  QGroupBox* groupEPGB;
  QGroupBox* groupGB;
  QLabel* textCurGB;
  QLineEdit* GB;
  QPushButton* pushNachlassVerrechnen;
  QGroupBox* groupNachNachlass;
  QLineEdit* GBnachNachl;
  QLabel* textCurGB2;
  QGroupBox* groupNachlass;
  QLabel* textPrz;
  QLineEdit* Nachlass;
  QGroupBox* groupEP;
  QLineEdit* EP;
  QLabel* textCurEP;
  QGroupBox* groupPosInfo;
  QTextEdit* PosInfo;
  QLabel* textPosArt;
  QLabel* textStlNr;

 public slots:
  virtual void setupPositions(int offsetMenge, int offsetStdEinh, int offsetEPAnteile, int offsetEPGB);
  virtual void TX_Position_destroyed(QObject*) {}
  virtual void hideElements(bool menge, bool stunden, bool epAnteil, bool preise);
  virtual void EP_textChanged(const QString&) {}
  virtual void pushNachlassVerrechnen_clicked();
  virtual void EPAnteil_lostFocus(int part);
  virtual void StundenEinh_lostFocus();
  virtual void EP_lostFocus();
  virtual void Nachlass_lostFocus();
  virtual void Menge_lostFocus();
  virtual void Menge_returnPressed();
  virtual void StundenEinh_returnPressed();
  virtual void EPAnteil_returnPressed(int part);
  virtual void EP_returnPressed();
  virtual void Nachlass_returnPressed();

 protected slots:
  virtual void languageChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  virtual void askDiscardPriceParts();

 private:
  void build();
  void connectFields();
  void showItem(GaebElement& item);
  void showMarkupItem(GaebElement& item);
  void showSubDescription(GaebElement& sub);
  QString parsed(const QLineEdit* field, bool percent = false);
  double parsedValue(const QLineEdit* field, bool percent = false);
  double roundD(double value) const;
  int partCount() const;
  void notifyChanged();
  bool locked() const;
  TX_Numbers numbers() const;

  TenDrix& m_controller;
  GaebElement* m_shownNode = nullptr;
  bool filling = false;
  bool partsBusy = false;
  bool askingDiscard = false;
  bool countsInTotal = false;
  bool preisanteileShown = false;
  bool nachlassShown = false;
  int topStunden = 0, topPreisanteile = 0, topEPGB = 0, topPosInfo = 0;
  int dyMenge = 0, dyStdEinh = 0, dyEPAnteile = 0, dyEPGB = 0;
  QString m_lastWarnedMarkup;      // the EP text of the last negative-markup warning
  QString m_lastWarnedCorrection;  // the Nachlass text of the last negative-correction warning
  QHash<QObject*, int> m_focusSlots;  // field -> its lostFocus slot (see eventFilter)
};

}  // namespace tendrix
