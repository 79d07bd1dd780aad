/*
 * Lets the user pick one of seven export formats and ends with that format's code as the dialog
 * result, or 0 when no offered button is checked. The constructor builds the widgets at fixed
 * positions and fills in their texts; setRangeText then names what is exported, returns the choice
 * to the first button, hides the CSV button if it is not wanted and brings up the dialog. The
 * button list and the code table are read side by side, so their orders must agree.
 */
#include "tender/bidding/files/export_dialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_Export", text); }

// The code of each button, in the order buttons() lists them.
constexpr int kButtonCodes[] = {4, 6, 8, 5, 7, 9, 10};

}  // namespace

TX_Export::TX_Export(bool showCsv, QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_showCsv(showCsv) {
  setObjectName(name ? QString::fromUtf8(name) : QStringLiteral("TX_Export"));
  setModal(modal);
  QFont heading(QStringLiteral("Arial"), 10);
  heading.setWeight(QFont::Bold);
  textLabel1_2 = new QLabel(this);
  textLabel1_2->setObjectName(QStringLiteral("textLabel1_2"));
  textLabel1_2->setGeometry(10, 10, 200, 20);
  textLabel1_2->setFont(heading);
  textBereich = new QLabel(this);
  textBereich->setObjectName(QStringLiteral("textBereich"));
  textBereich->setGeometry(210, 10, 290, 20);
  textBereich->setFont(heading);
  textBereich->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  groupBox1 = new QGroupBox(this);
  groupBox1->setObjectName(QStringLiteral("groupBox1"));
  groupBox1->setGeometry(10, 40, 490, 240);
  // Rows are 31 pixels apart, so row 0 sits at y 15 and row 6 at y 201, which still fits the
  // 240-pixel box.
  const auto radio = [this](const char* objectName, int row) {
    auto* button = new QRadioButton(groupBox1);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(15, 15 + row * 31, 460, 22);
    button->setAutoExclusive(false);  // the dialog keeps the seven exclusive itself
    return button;
  };
  radio83_90 = radio("radio83_90", 0);
  radio83_2000 = radio("radio83_2000", 1);
  radio83_Xml = radio("radio83_Xml", 2);
  radio84_90 = radio("radio84_90", 3);
  radio84_2000 = radio("radio84_2000", 4);
  radio84_Xml = radio("radio84_Xml", 5);
  radio_csv_format = radio("radio_csv_format", 6);
  radio83_90->setChecked(true);
  radio83_90->setFocusPolicy(Qt::TabFocus);
  buttonExport = new QPushButton(this);
  buttonExport->setObjectName(QStringLiteral("buttonExport"));
  buttonExport->setGeometry(290, 300, 100, 28);
  buttonExport->setDefault(true);
  buttonExport->setAutoDefault(true);
  buttonCancel = new QPushButton(this);
  buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
  buttonCancel->setGeometry(400, 300, 100, 28);
  buttonCancel->setAutoDefault(true);
  // The labels and buttons must all exist by now, as languageChange writes to them without
  // checking.
  languageChange();
  resize(QSize(511, 343).expandedTo(minimumSizeHint()));
  connect(radio83_90, &QRadioButton::clicked, this, &TX_Export::radio83_90_clicked);
  connect(radio83_2000, &QRadioButton::clicked, this, &TX_Export::radio83_2000_clicked);
  connect(radio84_90, &QRadioButton::clicked, this, &TX_Export::radio84_90_clicked);
  connect(radio84_2000, &QRadioButton::clicked, this, &TX_Export::radio84_2000_clicked);
  connect(radio83_Xml, &QRadioButton::clicked, this, &TX_Export::radio83_Xml_clicked);
  connect(radio84_Xml, &QRadioButton::clicked, this, &TX_Export::radio84_Xml_clicked);
  connect(radio_csv_format, &QRadioButton::clicked, this, &TX_Export::radio_csv_format_clicked);
  connect(buttonExport, &QPushButton::clicked, this, &TX_Export::buttonExport_clicked);
  connect(buttonCancel, &QPushButton::clicked, this, &TX_Export::buttonCancel_clicked);
  QWidget* order[] = {radio83_90, radio83_2000, radio83_Xml, radio84_90, radio84_2000, radio84_Xml,
                      radio_csv_format, buttonExport, buttonCancel};
  // setTabOrder links one pair at a time, so chaining neighbours from index 1 gives the whole
  // order.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

TX_Export::~TX_Export() = default;

void TX_Export::languageChange() {
  setWindowTitle(txt("Export"));
  textLabel1_2->setText(txt("Export GAEB-Datei"));
  // Puts the general heading back, so a range text set earlier is lost and setRangeText has to
  // follow.
  textBereich->setText(txt("Export GAEB-Datei"));
  radio83_90->setText(txt("DA83 im Format GAEB 90 (Angebotsaufforderung)"));
  radio83_2000->setText(txt("DA83 im Format GAEB 2000 (Angebotsaufforderung)"));
  radio83_Xml->setText(txt("DA83 im Format GAEB DA XML 3.1 (Angebotsaufforderung)"));
  radio84_90->setText(txt("DA84 im Format GAEB 90 (Angebotsabgabe)"));
  radio84_2000->setText(txt("DA84 im Format GAEB 2000 (Angebotsabgabe)"));
  radio84_Xml->setText(txt("DA84 im Format GAEB DA XML 3.1 (Angebotsabgabe)"));
  radio_csv_format->setText(txt("CSV Format"));
  buttonExport->setText(txt("&Export"));
  // The shortcut comes after the text because setText replaces it with the one taken from the
  // ampersand.
  buttonExport->setShortcut(QKeySequence(QStringLiteral("Alt+E")));
  buttonCancel->setText(txt("&Abbrechen"));
  buttonCancel->setShortcut(QKeySequence(QStringLiteral("Alt+A")));
}

// Position ties a button to its code: radio83_Xml at index 2 answers with the 8 at index 2 of
// kButtonCodes.
std::array<QRadioButton*, 7> TX_Export::buttons() const {
  return {radio83_90, radio83_2000, radio83_Xml, radio84_90, radio84_2000, radio84_Xml, radio_csv_format};
}

void TX_Export::setRangeText(const QString& text) {
  textBereich->setText(text.trimmed());
  // With auto-exclusion off, checking one button does not clear the others, so they are cleared by
  // hand.
  for (QRadioButton* button : {radio83_2000, radio83_Xml, radio84_90, radio84_2000, radio84_Xml})
    button->setChecked(false);
  radio83_90->setChecked(true);
  if (m_showCsv) radio_csv_format->setChecked(false);
  else radio_csv_format->hide();
  show();
}

void TX_Export::choose(int code) {
  const auto all = buttons();
  // Clearing comes before the lookup, so an unknown code leaves no button checked and Export then
  // answers 0.
  for (QRadioButton* button : all) button->setChecked(false);
  for (std::size_t i = 0; i < all.size(); ++i)
    if (kButtonCodes[i] == code) {
      all[i]->setChecked(true);
      all[i]->setFocus();
    }
}

void TX_Export::buttonExport_clicked() {
  const auto all = buttons();
  // A checked but hidden button is passed over, so choosing 10 while the CSV button is hidden ends
  // in 0, not in a CSV export.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i]->isChecked() && !all[i]->isHidden()) {
      done(kButtonCodes[i]);
      return;
    }
  // The same value as kExportCancelled, so an export without a choice reads as a cancelled one.
  done(0);
}

}  // namespace tendrix
