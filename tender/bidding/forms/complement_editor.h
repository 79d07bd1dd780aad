// TX_Textergaenzung: the modal editor of the bidder text complements of one description, one
// complement at a time, with the description's text before and after it and steps back and
// forth that store the complement they leave.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QTextEdit;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;
class TenDrix;

class TX_Textergaenzung : public QDialog {
  Q_OBJECT

 public:
  TX_Textergaenzung(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                    Qt::WindowFlags flags = {});
  ~TX_Textergaenzung() override;

  // The description whose complements the current node holds, or null.
  static GaebElement* descriptionOf(GaebElement* node);

  QLabel* titleInfo;
  QTextEdit* tb_pretext;
  QTextEdit* tb_text;
  QTextEdit* tb_posttext;
  QPushButton* pre_tb;
  QPushButton* post_tb;
  QPushButton* ok;
  QPushButton* cancel;

  int index() const { return tbIndex; }

 public slots:
  // 1 after "Fertig", 0 after "Abbrechen"; -1 without a current node, description or
  // bidder complement (the dialog is not shown).
  virtual int execFirstTB();
  // At the complement of a complement link ("...&nr=<n>").
  virtual int execTB(const QString& search_knr);
  virtual void cancel_clicked();
  virtual void ok_clicked();
  virtual void pre_tb_clicked();
  virtual void post_tb_clicked();
  // Stores the editor's text; false keeps the dialog on the complement.
  virtual bool saveTB();

 protected slots:
  virtual void languageChange();

 protected:
  virtual void init();
  virtual bool showTB();
  virtual bool splitTB(int index, QString& before, QString& label, QString& body, QString& after);

 private:
  int bidderCount() const;
  int run();

  TenDrix& m_controller;
  int tbIndex = 0;
  GaebElement* tbDescription = nullptr;
  GaebElement* tbBody = nullptr;
};

// The markup a typed complement body is stored as: escaped text in spans, line feeds as
// "</span><br/><span>", carriage returns dropped.
QString complementMarkup(const QString& typed);

}  // namespace tendrix
