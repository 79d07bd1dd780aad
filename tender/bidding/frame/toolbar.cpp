/*
 * Builds the toolbar from a table of ten entries and passes each click on to the menu bar or, for
 * the import and the completeness check, straight to the controller. The constructor paints a
 * picture for each button, connects it to its slot and ends with the document buttons disabled.
 * From then on setDocumentActionsEnabled switches them, addressing each by its position in the
 * table. Menu and controller are held by reference, so both must outlive any click.
 */
#include "tender/bidding/frame/toolbar.h"

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QToolButton>

#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/frame/menu.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_Toolbar", text); }

// A small picture per button: a framed square in the button's colour with a mark.
QPixmap buttonPicture(int width, int height, const QColor& fill, int mark) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.fillRect(1, 1, width - 2, height - 2, fill);
  painter.setPen(Qt::black);
  // QPainter draws a one-pixel outline one pixel larger than the given size, so width - 3 puts the
  // frame on the edge of the fill: at width 16 both span pixels 1 to 14.
  painter.drawRect(1, 1, width - 3, height - 3);
  for (int i = 0; i < mark; ++i) painter.drawLine(4, 4 + 2 * i, width - 5, 4 + 2 * i);
  painter.end();
  return QPixmap::fromImage(image);
}

struct ButtonEntry {
  const char* text;
  int width, height;
  QRgb fill;
  bool document;  // follows the document actions
  void (TX_Toolbar::*slot)();
};

}  // namespace

TX_Toolbar::TX_Toolbar(TX_Menu& menu, TenDrix& controller, bool exchangeMode, QMainWindow* window)
    : QToolBar(txt("Toolbar"), window), m_menu(menu), m_controller(controller) {
  setObjectName(QStringLiteral("toolbar"));
  // The table stands inside the constructor because the slots are private and their addresses can
  // be taken only within the class. An entry's position is its button index.
  const ButtonEntry entries[kButtons] = {
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Neue Datei"), 14, 14, 0xffffffff, false,
       &TX_Toolbar::newFile},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Angebotsdatei öffnen"), 16, 13, 0xffffcc33, false,
       &TX_Toolbar::open},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Angebotsdatei speichern"), 14, 14, 0xff3366cc, true,
       &TX_Toolbar::save},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Angebotsdatei exportieren"), 16, 16, 0xff99cc99, true,
       &TX_Toolbar::exportFile},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Angebotsdatei importieren"), 16, 16, 0xffcc9999, true,
       &TX_Toolbar::importFile},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Textsuche"), 16, 16, 0xffcccccc, true,
       &TX_Toolbar::findText},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Erweiterte Suche"), 16, 16, 0xff999999, true,
       &TX_Toolbar::findPosition},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Einzelansicht"), 16, 16, 0xffccccff, false,
       &TX_Toolbar::detailView},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Tabellenansicht"), 16, 16, 0xffccffcc, false,
       &TX_Toolbar::tableView},
      {QT_TRANSLATE_NOOP("TX_Toolbar", "Vollständigkeitsprüfung"), 16, 16, 0xffffffcc, true,
       &TX_Toolbar::check},
  };
  // Exchange mode starts at entry 2, so m_buttons[0] and [1] keep their initial null and the other
  // buttons keep their indices.
  for (int i = exchangeMode ? 2 : 0; i < kButtons; ++i) {
    const ButtonEntry& entry = entries[i];
    auto* button = new QToolButton(this);
    // The name is the untranslated text, so finding a button by name does not depend on the
    // language.
    button->setObjectName(QString::fromUtf8(entry.text));
    button->setText(txt(entry.text));
    button->setToolTip(txt(entry.text));
    button->setIcon(QIcon(buttonPicture(entry.width, entry.height, QColor::fromRgba(entry.fill), i % 4 + 1)));
    connect(button, &QToolButton::clicked, this, entry.slot);
    addWidget(button);
    m_buttons[i] = button;
  }
  setDocumentActionsEnabled(false);
}

void TX_Toolbar::setDocumentActionsEnabled(bool on) {
  m_documentActions = on;
  // Positions in the constructor's table: save, export, import, both searches and the check.
  // Reordering the table means changing this list too.
  for (int i : {2, 3, 4, 5, 6, 9})
    if (m_buttons[i]) m_buttons[i]->setEnabled(on);
}

void TX_Toolbar::newFile() { m_menu.newFile(); }
void TX_Toolbar::open() { m_menu.open(); }
void TX_Toolbar::save() { m_menu.save(); }
void TX_Toolbar::exportFile() { m_menu.exportFile(); }
void TX_Toolbar::importFile() { m_controller.fileOperations().importD84(); }
void TX_Toolbar::findText() { m_menu.findText(); }
void TX_Toolbar::findPosition() { m_menu.findPosition(); }
void TX_Toolbar::detailView() { m_menu.detailView(); }
void TX_Toolbar::tableView() { m_menu.tableView(); }
void TX_Toolbar::check() { m_controller.checkCompleteness(); }

}  // namespace tendrix
