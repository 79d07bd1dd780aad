/*
 * Builds the menu bar and carries out its commands. Most entries take the name of their slot as
 * object name; add() connects the two by that name, and action() finds an entry again by it when
 * it has to be enabled or read. The slots hold little logic and pass the work to the controller
 * and its file operations. Starting or opening a bid first goes through leaveForAnotherFile(),
 * which can call the command off. The recent paths are kept in the file operations' settings, and
 * the menu rows are filled from there after each change.
 */
#include "tender/bidding/frame/menu.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>

#include "platform/os/handles.h"
#include "platform/os/process.h"
#include "tender/bidding/app/application.h"
#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/files/boxes.h"

namespace tendrix {
namespace {

// The German source text is the lookup key and also what appears when no translation is installed.
QString txt(const char* text) { return QCoreApplication::translate("TX_Menu", text); }
// Shortcuts are translatable too. The comment is part of the lookup, so changing it here alone
// loses the translated shortcut.
QString key(const char* text, const char* comment) { return QCoreApplication::translate("TX_Menu", text, comment); }

// The version the about box shows.
constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 8;
constexpr int kVersionPatch = 1;
constexpr int kBuild = 2123;

}  // namespace

TX_Menu::TX_Menu(TenDrix& controller, bool exchangeMode, QWidget* parent)
    : QMenuBar(parent), m_controller(controller) {
  setObjectName(QStringLiteral("menu"));
  QMenu* file = addMenu(txt("&Datei"));
  // In exchange mode the entries for choosing another file are not created. The m_recent pointers
  // and the separator then stay null, which showRecentFiles() tests for.
  if (!exchangeMode) {
    add(file, "newFile", txt("&Neu..."), key("Ctrl+N", "File->Open 83..."));
    add(file, "open", txt("&Öffnen..."), key("Ctrl+O", "File->Open 84..."));
    file->addSeparator();
    const char* recentSlots[] = {"fastopen1", "fastopen2", "fastopen3", "fastopen4"};
    for (int i = 0; i < 4; ++i) m_recent[i] = add(file, recentSlots[i], QString(), QString());
    m_recentSeparator = file->addSeparator();
    showRecentFiles();
  }
  add(file, "save", txt("&Speichern"), key("Ctrl+S", "File->Save"));
  add(file, "saveAs", txt("Speichern &unter..."), key("Ctrl+U", "File->Save as..."));
  file->addSeparator();
  add(file, "exportFile", txt("&Export..."), key("Ctrl+E", "File->Export..."));
  add(file, "importFile", txt("&Import..."), key("Ctrl+I", "File->Import..."));
  file->addSeparator();
  // Connected straight to the application, since this class has no quit slot that add() could
  // find; hence the object name set by hand.
  QAction* quit = file->addAction(txt("&Beenden"), QKeySequence(key("Ctrl+Q", "File->Quit")), qApp, &QCoreApplication::quit);
  quit->setObjectName(QStringLiteral("quit"));
  // Ctrl+Q from any window of the program, the text searches in front included; a modal box
  // still blocks it. The window holds the action too, so its shortcut does not hang on the menu
  // bar being shown.
  quit->setShortcutContext(Qt::ApplicationShortcut);
  if (parent) parent->addAction(quit);

  QMenu* edit = addMenu(txt("&Bearbeiten"));
  add(edit, "findText", txt("&Textsuche..."), key("F3", "Edit->Find text..."));
  add(edit, "findPosition", txt("&Erweiterte Suche..."), key("Alt+F3", "Edit->Find position..."));
  // Decides only whether the entry exists. The framework flag can differ for a document loaded
  // later, so setDocumentActionsEnabled() asks again.
  if (!controller.fileState().calc.framework) {
    edit->addSeparator();
    add(edit, "clear", txt("Löschen der Bieterangaben"), key("F6", "Edit->Clear"));
  }

  QMenu* view = addMenu(txt("&Ansicht"));
  // The popup's own caption (a torn-off menu's title) stays untranslated; the menu bar's entry
  // keeps its translated text and mnemonic.
  view->setWindowTitle(QStringLiteral("Ansicht"));
  add(view, "refresh", txt("&Aktualisieren"), key("F5", "View->Refresh"));
  view->addSeparator();
  add(view, "detailView", txt("&Einzelansicht"), key("F8", "View->Detail view"));
  add(view, "tableView", txt("&Tabellenansicht"), key("F7", "View->Table view"));

  QMenu* tools = addMenu(txt("&Extras"));
  tools->setWindowTitle(QStringLiteral("Extras"));
  add(tools, "check", txt("&Vollständigkeitsprüfung"), key("Alt+F7", "Tools->Check"));
  if (!exchangeMode) {
    tools->addSeparator();
    QAction* zero = add(tools, "zeroIsEmpty", txt("&Null ist Leer"), key("Alt+Z", "Tools->Zero is empty"));
    zero->setCheckable(true);
    // setChecked() does not emit triggered(), the signal add() connects, so setting the start
    // state does not run zeroIsEmpty().
    zero->setChecked(controller.fileState().calc.nulIsEmpty);
  }
  tools->addSeparator();
  add(tools, "options", txt("&Einstellungen..."), key("Alt+F8", "Tools->Options..."));

  QMenu* help = addMenu(txt("&Hilfe"));
  add(help, "manual", txt("&Hilfethemen"), key("F1", "Help->Manual"));
  help->addSeparator();
  add(help, "about", txt("&Über Tendrix"), QString());

  // Comes last because it looks the entries up by name and skips those not yet created.
  setDocumentActionsEnabled(false);
}

QAction* TX_Menu::add(QMenu* menu, const char* slotName, const QString& text, const QString& shortcut) {
  auto* entry = menu->addAction(text);
  entry->setObjectName(QString::fromLatin1(slotName));
  if (!shortcut.isEmpty()) entry->setShortcut(QKeySequence(shortcut));
  // The slot of the same name, found by the meta object: the entry and its slot cannot part.
  const QByteArray signature = QByteArray(slotName) + "()";
  // The name must be that of a slot without parameters: "save" is looked up as "save()". With no
  // match the entry is still made, but triggering it does nothing. A return value, such as
  // manual()'s bool, is dropped.
  const int index = metaObject()->indexOfSlot(signature.constData());
  if (index >= 0) connect(entry, &QAction::triggered, this, [this, index] {
    metaObject()->method(index).invoke(this, Qt::DirectConnection);
  });
  return entry;
}

QAction* TX_Menu::action(const char* slotName) const {
  // The search covers the whole subtree, which is needed because the entries are children of their
  // menus and not of the bar. The loop returns the first match.
  for (QAction* entry : findChildren<QAction*>(QString::fromLatin1(slotName))) return entry;
  return nullptr;
}

void TX_Menu::setDocumentActionsEnabled(bool on) {
  // Kept because the context menu reads it through documentActionsEnabled() to choose its own
  // entries.
  m_documentActions = on;
  for (const char* name : {"save", "saveAs", "exportFile", "importFile", "findText", "findPosition", "check"})
    if (QAction* entry = action(name)) entry->setEnabled(on);
  if (QAction* entry = action("clear")) entry->setEnabled(on && !m_controller.fileState().calc.framework);
}

// An empty path is no entry: its row stays hidden, and the separator below the recent files
// with it when none is left.
void TX_Menu::showRecentFiles() {
  const auto& recent = m_controller.fileOperations().settings().recentFiles;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    if (!m_recent[i]) continue;
    m_recent[i]->setText(recent[i]);
    m_recent[i]->setVisible(!recent[i].isEmpty());
    any = any || !recent[i].isEmpty();
  }
  if (m_recentSeparator) m_recentSeparator->setVisible(any);
}

// A path already first changes nothing; one further down swaps places with the first; a new
// one pushes the others down (empty entries are not moved down). Letter case counts.
void TX_Menu::updateRecentFiles(const QString& path) {
  // open() passes on the dialog's result unchecked; an empty path ends here and leaves the list
  // alone.
  if (path.isEmpty()) return;
  auto& r = m_controller.fileOperations().settings().recentFiles;
  if (path == r[0]) return;
  // With A, B, C, D in the list, opening C gives C, B, A, D; opening a new E gives E, A, B, C, and
  // D drops out.
  if (path == r[1]) r[1] = r[0];
  else if (path == r[2]) r[2] = r[0];
  else if (path == r[3]) r[3] = r[0];
  else {
    // Moved from the bottom up, so that each path is copied on before its own place is
    // overwritten.
    if (!r[2].isEmpty()) r[3] = r[2];
    if (!r[1].isEmpty()) r[2] = r[1];
    if (!r[0].isEmpty()) r[1] = r[0];
  }
  r[0] = path;
  showRecentFiles();
}

bool TX_Menu::leaveForAnotherFile() {
  // A bid that could not be saved stops the opening as "Abbrechen" does: the next opening
  // would drop it.
  const int answer = m_controller.askSave(false);
  if (answer == kSaveCancelled || answer == kSaveFailed) return false;
  // Reached only when the open bid has been dealt with, so a cancelled opening leaves the exchange
  // mode and its file as they were.
  m_controller.fileOperations().setExchangeMode(false);
  m_controller.fileOperations().clearExchangeFile();
  return true;
}

void TX_Menu::newFile() {
  if (!leaveForAnotherFile()) return;
  // The selection and the views refer to elements of the document, so they are let go before
  // Clear() empties it below.
  m_controller.selectNode(nullptr, 0);
  m_controller.releaseViews();
  TX_FileState& state = m_controller.fileState();
  state.tenderPath.clear();
  state.bidPath.clear();
  state.tenderFormat = GaebFormat::None;
  state.document.Clear();
  if (QWidget* window = m_controller.mainWindow()) window->setWindowTitle(txt("Tendrix"));
  m_controller.fileOperations().openD83Dialog();
  m_controller.askCompanyData();
}

void TX_Menu::open() {
  if (!leaveForAnotherFile()) return;
  updateRecentFiles(m_controller.fileOperations().openD84Dialog());
}

void TX_Menu::fastopen(int index) {
  if (!leaveForAnotherFile()) return;
  // A copy is needed: updateRecentFiles() takes a reference and overwrites other places before it
  // writes r[0]. A reference into the list could by then name a different file.
  const QString path = m_controller.fileOperations().settings().recentFiles[index];
  m_controller.fileOperations().openFile(path, QString());
  updateRecentFiles(path);
}

void TX_Menu::save() {
  TX_FileState& state = m_controller.fileState();
  // A bid without a path has never been given a file name, so the command turns into "save as".
  if (state.bidPath.isEmpty()) return saveAs();
  // The modified flag goes only when saving succeeds; after a failure the bid still counts as
  // unsaved.
  if (m_controller.fileOperations().save(state.bidPath, state.bidFormat)) state.modified = false;
}

void TX_Menu::saveAs() {
  if (m_controller.fileOperations().saveAs()) m_controller.fileState().modified = false;
}

// Names no part of the bill, unlike the context menu, which passes the top-level part around the
// selected node.
void TX_Menu::exportFile() { m_controller.fileOperations().exportFile(nullptr); }
void TX_Menu::findText() { m_controller.showSearch(); }
void TX_Menu::findPosition() { m_controller.showExtSearch(); }

void TX_Menu::importFile() { m_controller.fileOperations().importD84(); }

void TX_Menu::clear() {
  const auto answer = showBox("clear", this, QMessageBox::Warning, txt("Tendrix"),
                              txt("Einheitspreise und Textergänzungen sollen gelöscht werden.\nWollen Sie wirklich alle "
                                  "Bietereingaben dieses LVs löschen?"),
                              {{QMessageBox::Yes, txt("Ja")}, {QMessageBox::No, txt("Nein")}}, QMessageBox::No,
                              QMessageBox::NoButton);
  // Nothing is touched before this point, and any answer other than Yes ends the command.
  if (answer != QMessageBox::Yes) return;
  GaebElement& root = m_controller.fileState().document.Root();
  TX_Completion::removeBidderEntries(root);
  TX_Completion::clearBidderTexts(root);
  // Refreshed once, after both the entries and the texts are gone, so that no half-cleared state
  // is shown.
  m_controller.refreshAfterRecalc(&root);
}

void TX_Menu::refresh() { m_controller.refreshAfterRecalc(m_controller.currentNode()); }

void TX_Menu::detailView() {
  const TX_TreeView* tree = m_controller.tree();
  m_controller.fitTreeToColumns(tree ? tree->currentNodeType() : 0, false);
}

void TX_Menu::tableView() { m_controller.showTreeOnly(); }

void TX_Menu::check() { m_controller.checkCompleteness(); }

void TX_Menu::zeroIsEmpty() {
  QAction* entry = action("zeroIsEmpty");
  // Qt flips a checkable entry before it emits triggered(), so isChecked() is already the new
  // value. Without the entry, as in exchange mode, the stored option is reversed instead.
  const bool on = entry ? entry->isChecked() : !m_controller.fileState().calc.nulIsEmpty;
  m_controller.storeNulIsEmpty(on);
  // The option is stored first so that the refresh works with the new value. A document without a
  // bill has nothing to refresh.
  if (GaebElement* boq = pathOf(&m_controller.fileState().document.Root(), "Award/BoQ"))
    m_controller.refreshAfterRecalc(boq);
}

void TX_Menu::options() {
  m_controller.fitTreeToColumns(10, false);
  // The settings belong to no element of the bill, hence the null node.
  m_controller.showForm(10, nullptr);
}

bool TX_Menu::manual() {
  QDir folder(QCoreApplication::applicationDirPath());
  // If the folder does not exist, cd() leaves the path unchanged and the viewer starts in the
  // program's own directory.
  folder.cd(QStringLiteral("help"));
  const auto* application = dynamic_cast<const TX_Application*>(QCoreApplication::instance());
  // Stays empty when the application object is of another class; the file name is then
  // tenmark_help_.chm.
  const QString language = application ? application->language() : QString();
  platform::SpawnOptions options;
  options.currentDirectory = folder.absolutePath().toStdString();
  // The file name is relative, so it depends on the working directory set above; the part after
  // "::" is the page to open inside the help file.
  const std::string argument = QStringLiteral("tenmark_help_%1.chm::/tendrix.htm").arg(language).toStdString();
  HANDLE process = platform::SpawnProcess({"hh.exe", argument}, options);
  if (!process) {
    showWarning("help", this, txt("Tendrix"), txt("Die Hilfe konnte nicht gestartet werden."));
    return false;
  }
  // Gives up only this program's handle; the viewer keeps running.
  CloseHandle(process);
  return true;
}

void TX_Menu::about() {
  const QString version = QStringLiteral("Tendrix %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
  const QString build = QStringLiteral("Build %1").arg(kBuild);
  QMessageBox::about(this, txt("Über Tendrix"),
                     QStringLiteral("<br><p><nobr><big><b>") + version +
                         QStringLiteral("</b></big></nobr><br><nobr>") + build +
                         QStringLiteral("</nobr></p><p>Quillbox Tendrix<br>") +
                         txt("Alle Rechte vorbehalten.") + QStringLiteral("</p>"));
}

}  // namespace tendrix
