// TX_Bereich: the form of a section (BoQCtgy). It shows the section's number, label and net
// total and takes a correction in percent or as an amount, a lump sum and, for a lot, its VAT
// rate and the choice not to bid for it; a correction left on the section is spread over the
// unit prices or dropped when the form is left.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>

#include "tender/bidding/app/form_view.h"

class QCheckBox;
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
struct TotalsAmounts;

class TX_Bereich : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Bereich(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
  ~TX_Bereich() override;

  // TX_FormView
  QWidget* widget() override { return this; }
  void showData() override;
  void refreshTotals(GaebElement* node) override;
  void storeData() override { storeDataAsking(); }
  void focusEntry(bool) override;
  virtual void storeDataAsking() { storeData(false); }
  virtual void storeData(bool silent);

  GaebElement* shownNode() const { return m_shownNode; }

  QLabel* textInfo;
  QGroupBox* groupOZ;
  QLineEdit* OZ;
  QGroupBox* groupBezeichnung;
  QTextEdit* Bezeichnung;
  QGroupBox* groupSumme;
  QLineEdit* GB;
  QLabel* textCur1;
  QGroupBox* groupNachlassPrz;
  QLineEdit* NachlassPrz;
  QLabel* textLabelPrz;
  QCheckBox* checkProzentual;
  QGroupBox* groupNachlassAbs;
  QLineEdit* NachlassAbs;
  QLabel* textCur3;
  QCheckBox* checkAbsolut;
  QGroupBox* groupGBnachNachlass;
  QLineEdit* GBnachNachl;
  QLabel* textCur2;
  QPushButton* pushNachlassVerrechnen;
  QCheckBox* checkBoxPauschalsumme;
  QGroupBox* groupBoxLos;
  QCheckBox* checkBoxLosActive;
  QGroupBox* groupBoxUSt;
  QLineEdit* USt;
  QLabel* UstPrzSign;
  QGroupBox* groupBoxGBBrutto;
  QLineEdit* GBBrutto;
  QLabel* textCur4;

 public slots:
  virtual void NachlassPrz_lostFocus();
  virtual void NachlassAbs_lostFocus();
  virtual void NachlassPrz_returnPressed();
  virtual void NachlassAbs_returnPressed();
  virtual void GBnachNachl_returnPressed();
  virtual void USt_returnPressed();
  virtual void USt_lostFocus() { storeData(true); }
  virtual void checkBoxLosActive_stateChanged(int state);
  virtual void pushNachlassVerrechnen_clicked();
  virtual void checkBoxPauschalsumme_stateChanged(int state);
  virtual void GBnachNachl_lostFocus() { storeData(true); }
  virtual void checkBoxAbsolut_stateChanged(int state);
  virtual void checkBoxProzentual_stateChanged(int state);

 protected slots:
  virtual void languageChange();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void init();
  bool isSection() const;
  bool lot() const;
  TotalsAmounts calculate(GaebElement& section, bool recompute) const;
  void showTotals(const TotalsAmounts& totals);
  void negativeCorrection(QLineEdit* field, QLineEdit* other, bool percent, QString& lastWarnedText);

  TenDrix& m_controller;
  GaebElement* m_shownNode = nullptr;
  bool refreshing = false;
  QString m_lastWarnedPercent;
  QString m_lastWarnedAmount;
  QString m_shownWarnedPercent;  // the stored form of the last warned texts
  QString m_shownWarnedAmount;
  QHash<QObject*, void (TX_Bereich::*)()> m_focusSlots;
};

}  // namespace tendrix
