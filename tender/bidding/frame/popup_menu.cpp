/*
 * Builds the context menu for the state found at construction: the entries depend on whether the
 * document actions are on, a node is selected and the bid is a framework contract. Nothing updates
 * them afterwards, so a changed state needs a new menu. Most slots call the main menu's slot for
 * the same command. Export and deletion differ, as they work from the selected node and not on the
 * whole document.
 */
#include "tender/bidding/frame/popup_menu.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/boxes.h"
#include "tender/bidding/frame/menu.h"

namespace tendrix {
namespace {

QString txt(const char* text) { return QCoreApplication::translate("TX_PopupMenu", text); }

}  // namespace

// Climbs until the parent is the body directly below the BoQ. For an item in a section nested in
// S1 the result is S1. Null comes back for a null node, for the BoQ itself and for anything
// outside its body.
GaebElement* topLevelPart(GaebElement* node) {
  for (GaebElement* at = node; at; at = at->Parent()) {
    const GaebElement* body = at->Parent();
    if (body && body->Is("BoQBody") && body->Parent() && body->Parent()->Is("BoQ")) return at;
  }
  return nullptr;
}

TX_PopupMenu::TX_PopupMenu(TX_Menu& menu, TenDrix& controller, QWidget* parent)
    : QMenu(parent), m_menu(menu), m_controller(controller) {
  setObjectName(QStringLiteral("PopupMenu"));
  const bool document = menu.documentActionsEnabled();
  const bool node = document && controller.currentNode();
  const auto entry = [this](const char* name, const QString& text, void (TX_PopupMenu::*slot)()) {
    // The slot is given as a member pointer, so a wrong one fails to compile; the name serves only
    // to find the entry.
    QAction* action = addAction(text, this, slot);
    action->setObjectName(QString::fromLatin1(name));
  };
  if (document) entry("save", txt("Speichern"), &TX_PopupMenu::save);
  if (node) {
    entry("findText", txt("Suchen"), &TX_PopupMenu::findText);
    entry("findPosition", txt("Erweiterte Suche"), &TX_PopupMenu::findPosition);
    addSeparator();
    entry("check", txt("Vollständigkeitsprüfung"), &TX_PopupMenu::check);
    if (!controller.fileState().calc.framework) {
      addSeparator();
      entry("clear", txt("Löschen der Bieterangaben"), &TX_PopupMenu::clear);
    }
  }
  if (document) {
    addSeparator();
    entry("exportFile", txt("Export GAEB-Datei"), &TX_PopupMenu::exportFile);
  }
  entry("import84", txt("Import DA 84"), &TX_PopupMenu::import84);
}

// Null when nothing below the BoQ is selected; the export then gets the same argument as from the
// main menu.
GaebElement* TX_PopupMenu::exportPart() const { return topLevelPart(m_controller.currentNode()); }

void TX_PopupMenu::save() { m_menu.save(); }
// Export lands with its own component; the part it writes is exportPart().
void TX_PopupMenu::exportFile() { m_controller.fileOperations().exportFile(exportPart()); }
void TX_PopupMenu::import84() { m_menu.importFile(); }
void TX_PopupMenu::findText() { m_menu.findText(); }
void TX_PopupMenu::findPosition() { m_menu.findPosition(); }
void TX_PopupMenu::check() { m_menu.check(); }

void TX_PopupMenu::clear() {
  GaebElement* node = m_controller.currentNode();
  const GaebElement* boq = pathOf(&m_controller.fileState().document.Root(), "Award/BoQ");
  // The "Genitiv" comment tells translators which case the sentence needs. A selected BoQ is
  // called LV, any other node Bereich.
  const QString word = boq && node == boq
                           ? QCoreApplication::translate("TX_PopupMenu", "LV", "Genitiv")
                           : QCoreApplication::translate("TX_PopupMenu", "Bereich", "Genitiv");
  const auto answer = showBox("clearPart", this, QMessageBox::Warning, txt("Tendrix"),
                              txt("Einheitspreise und Textergänzungen sollen gelöscht werden.\nWollen Sie wirklich alle "
                                  "Bietereingaben dieses markierten %1 löschen?")
                                  .arg(word),
                              {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::No,
                              QMessageBox::NoButton);
  // The node is read again: a box runs the event loop.
  node = m_controller.currentNode();
  if (answer != QMessageBox::Yes || !node) return;
  // Both calls start at the selected node, so entries outside it are kept.
  TX_Completion::removeBidderEntries(*node);
  TX_Completion::clearBidderTexts(*node);
  m_controller.refreshAfterRecalc(node);
}

}  // namespace tendrix
