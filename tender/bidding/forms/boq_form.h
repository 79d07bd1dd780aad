// TX_LV: the form of the bill of quantities. It shows the bill's name, label, price-part
// names, time unit and totals, and takes the overall discount (percent or amount), the lump
// sum, the VAT rate and the time unit; "Verrechnung mit EP" folds the discount into the unit
// prices. Below, the processing state of the whole bid.
#pragma once

#include <array>

#include <QHash>
#include <QString>
#include <QWidget>

#include "tender/bidding/app/form_view.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;
class TenDrix;
struct TotalsAmounts;

class TX_LV : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_LV(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
  ~TX_LV() override;

  // TX_FormView
  QWidget* widget() override { return this; }
  void showData() override;
  void refreshTotals(GaebElement* node) override;
  void storeData() override;
  void focusEntry(bool) override { focusDiscount(); }
  virtual void focusDiscount();

  GaebElement* shownNode() const { return m_shownNode; }
  // The processing-state text of the whole award (three lines).
  QString processingState() const;

  QLabel* textLabel1;
  QGroupBox* groupBox2;
  QLineEdit* Name;
  QGroupBox* groupBox1;
  QLineEdit* Bezeichnung;
  QGroupBox* groupBoxEPName;
  std::array<QLabel*, 6> textLabelEP{};  // textLabelEP1 .. 6
  std::array<QLineEdit*, 6> EPName{};    // EPName1 .. 6
  QGroupBox* groupBoxZeiteinheit;
  QLineEdit* Zeiteinheit;
  QGroupBox* groupBoxGB;
  QLineEdit* GB;
  QLabel* textCur1;
  QGroupBox* groupBoxNachlassPrz;
  QLineEdit* NachlassPrz;
  QLabel* textPrz1;
  QCheckBox* checkProzentual;
  QGroupBox* groupBoxNachlassAbs;
  QLineEdit* NachlassAbs;
  QLabel* textCur2;
  QCheckBox* checkAbsolut;
  QGroupBox* groupBoxGBNachNachlass;
  QLineEdit* GBNachNachlass;
  QLabel* textCur3;
  QCheckBox* checkBoxPauschalsumme;
  QPushButton* pushButtonEPVerrechnen;
  QGroupBox* groupBoxUST;
  QLineEdit* UST;
  QLabel* textPrz2;
  QGroupBox* groupBoxUST_Betrag;
  QLineEdit* UST_Betrag;
  QLabel* textCur4;
  QGroupBox* groupBoxGBBrutto;
  QLineEdit* GBBrutto;
  QLabel* textCur5;
  QGroupBox* groupBoxBearbeitungsstand;
  QLabel* textBearbeitungsstand;

 public slots:
  virtual void NachlassPrz_lostFocus();
  virtual void NachlassAbs_lostFocus();
  virtual void UST_lostFocus() { storeData(); }
  virtual void Zeiteinheit_lostFocus() { storeData(); }
  virtual void Zeiteinheit_returnPressed();
  virtual void NachlassPrz_returnPressed();
  virtual void NachlassAbs_returnPressed();
  virtual void GBNachNachlass_lostFocus() { storeData(); }
  virtual void GBNachNachlass_returnPressed() { storeData(); }
  virtual void UST_returnPressed() { storeData(); }
  virtual void pushButtonEPVerrechnen_clicked();
  virtual void checkBoxPauschalsumme_stateChanged(int state);
  virtual void checkBoxAbsolut_stateChanged(int state);
  virtual void checkBoxProzentual_stateChanged(int state);

 protected slots:
  virtual void languageChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void init();
  TotalsAmounts calculate(GaebElement& boq, bool recompute) const;
  void showTotals(const TotalsAmounts& totals, GaebElement& boq);
  void warnNegative(QLineEdit* field, bool percent, QString& lastWarnedText);
  double rounded(const QLineEdit* field, bool percent, bool& empty);

  TenDrix& m_controller;
  GaebElement* m_shownNode = nullptr;
  bool m_movedUp = false;  // the VAT boxes took the discount boxes' place
  QString m_lastWarnedPercent;
  QString m_lastWarnedAmount;
  QString m_shownWarnedPercent;  // the stored form of the last warned texts
  QString m_shownWarnedAmount;
  QHash<QObject*, void (TX_LV::*)()> m_focusSlots;
};

}  // namespace tendrix
