// The bidder's own address: TX_Bieter edits it in the open bid (the award's CTR), taking the
// settings' data over for an empty address; TX_Einstellung_Bieter edits the bidder data kept
// in the settings, from which new bids take theirs.
#pragma once

#include <array>

#include <QWidget>

#include "tender/bidding/app/form_view.h"
#include "tender/bidding/calc/bidder_address.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tendrix {

class TenDrix;

// The eleven address fields of both forms, in record order.
inline constexpr int kAddressFields = 11;

class TX_Bieter : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Bieter(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

  QWidget* widget() override { return this; }
  void showData() override { init(); }
  void storeData() override;
  virtual bool isEmpty() const;
  virtual BidderAddress collectData() const;

  QLabel* TitelLabel;
  std::array<QLineEdit*, kAddressFields> fields{};  // FirmennameZeile1 .. Email
  QLineEdit* DVNummer;
  QLineEdit* VergabeNummer;
  QPushButton* pushButtonUebernahme;

 public slots:
  void init();
  virtual void fromD84();
  virtual void fromSettings();
  // Every field's textChanged: the bidder typed, the bid takes it.
  virtual void fieldChanged();

 private:
  TenDrix& m_controller;
  bool m_filling = false;  // fromD84 and fromSettings set texts that are no entries
};

class TX_Einstellung_Bieter : public QWidget, public TX_FormView {
  Q_OBJECT

 public:
  TX_Einstellung_Bieter(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr,
                        Qt::WindowFlags flags = {});

  QWidget* widget() override { return this; }
  void showData() override;
  void storeData() override {}  // every keystroke is already in the settings

  QLabel* TitelLabel;
  std::array<QLineEdit*, kAddressFields> fields{};
  QLabel* BeschreibungLabel;

 public slots:
  virtual void fieldChanged(int index);

 private:
  TenDrix& m_controller;
  bool m_filling = false;
};

}  // namespace tendrix
