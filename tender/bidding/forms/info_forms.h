// The read-mostly forms of the fixed nodes: the client (TX_Auftraggeber, the award's OWN), the
// award data (TX_Vergabe, only the bid date editable), the GAEB file read (TX_GAEB_Datei) and
// the project (TX_Projekt).
#pragma once

#include <QString>
#include <QWidget>

#include "tender/bidding/app/form_view.h"

class QLabel;
class QLineEdit;
class QTextEdit;

namespace tendrix {

class TenDrix;

class TX_Auftraggeber : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Auftraggeber(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override {}  // the client's data belong to the tender

  QLineEdit* field(const char* name) const;

 private:
  TenDrix& m_controller;
};

// The German text of an award procedure code (Cat); "Unbekanntes Verfahren" for others.
QString procedureText(const QString& code);

class TX_Vergabe : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Vergabe(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override;

  QLineEdit* Vergabeart;
  QLineEdit* Angebotsdatum;
  QLineEdit* Eroeffnungstermin1;
  QLineEdit* Eroeffnungstermin2;
  QLineEdit* EndeZuschlagsfrist;
  QLineEdit* Abgabeort;
  QLineEdit* Ausfuehrungsbeginn;
  QLineEdit* Ausfuehrungsende;

 public slots:
  virtual void Angebotsdatum_textChanged(const QString&) { storeData(); }

 private:
  TenDrix& m_controller;
};

// "GAEB 90", "GAEB 2000", "GAEB XML" by the bid's format; "" for none.
QString gaebKindText(int format);

class TX_GAEB_Datei : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_GAEB_Datei(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override {}

  QLineEdit* Version;
  QLineEdit* DP;
  QLineEdit* DP_Text;
  QLineEdit* G2K_Version;
  QLineEdit* G2K_VersMonat;
  QLineEdit* G2K_VersJahr;

 private:
  TenDrix& m_controller;
};

class TX_Projekt : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Projekt(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});
  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override {}

  QLineEdit* Projektname;
  QLineEdit* Bezeichnung;
  QTextEdit* Beschreibung;

 private:
  TenDrix& m_controller;
};

}  // namespace tendrix
