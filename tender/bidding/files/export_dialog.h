// TX_Export: the modal dialog in which the bidder picks the kind of an export (DA83 or DA84 in
// GAEB 90, GAEB 2000 or DA XML 3.1, or CSV); exec returns its code (0 when cancelled).
#pragma once

#include <array>

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tendrix {

class TX_Export : public QDialog {
  Q_OBJECT

 public:
  // showCsv: the exchange file's show_csv_export.
  TX_Export(bool showCsv, QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
            Qt::WindowFlags flags = {});
  ~TX_Export() override;

  // The range shown in the heading; preselects DA83 in GAEB 90 and shows the dialog.
  void setRangeText(const QString& text);

  QLabel* textLabel1_2;
  QLabel* textBereich;
  QGroupBox* groupBox1;
  QRadioButton* radio83_90;
  QRadioButton* radio83_2000;
  QRadioButton* radio83_Xml;
  QRadioButton* radio84_90;
  QRadioButton* radio84_2000;
  QRadioButton* radio84_Xml;
  QRadioButton* radio_csv_format;
  QPushButton* buttonExport;
  QPushButton* buttonCancel;

 public slots:
  virtual void radio83_90_clicked() { choose(4); }
  virtual void radio83_2000_clicked() { choose(6); }
  virtual void radio84_90_clicked() { choose(5); }
  virtual void radio84_2000_clicked() { choose(7); }
  virtual void radio83_Xml_clicked() { choose(8); }
  virtual void radio84_Xml_clicked() { choose(9); }
  virtual void radio_csv_format_clicked() { choose(10); }
  virtual void buttonExport_clicked();
  virtual void buttonCancel_clicked() { done(0); }
  virtual void newSlot() {}

 protected slots:
  virtual void languageChange();

 private:
  void choose(int code);
  std::array<QRadioButton*, 7> buttons() const;

  bool m_showCsv;
};

}  // namespace tendrix
