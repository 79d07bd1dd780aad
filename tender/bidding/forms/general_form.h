// TX_Allgemein: the overview of the whole bid for the node "Informationen": the bill's totals,
// the currency (the one entry: code and label, written into the award and the project), the
// format of the bid file and how many items are filled.
#pragma once

#include <QWidget>

#include "tender/bidding/app/form_view.h"

class QLabel;
class QLineEdit;

namespace tendrix {

class TenDrix;

class TX_Allgemein : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Allgemein(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override;

  QLabel* TitelLabel;
  QLineEdit* AngebostsummeNetto;
  QLineEdit* Nachlass;
  QLineEdit* AgbNettoNachNachlass;
  QLineEdit* Ust;
  QLineEdit* AgbSummeBrutto;
  QLineEdit* WaehrungKurz;
  QLineEdit* WaehrungLang;
  QLineEdit* GaebVersion;
  QLabel* PositionsInfos;

 public slots:
  virtual void WaehrungKurz_lostFocus() { storeData(); }
  virtual void WaehrungLang_lostFocus() { storeData(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TenDrix& m_controller;
};

}  // namespace tendrix
