// The main window's menus, standard tool bar and commands: their texts in the current
// language, their enabled states by what is open, and the help and online-support commands.
#pragma once

#include <QString>

#include "tender/signer/gui_util/translator_table.h"
#include "tender/signer/ui/main_window.h"

class QAction;
class QMenu;
class QToolBar;
class RecentFiles;

// The menu items found by these object names (the fixed ids of the menu bar and the menus).
namespace doku_menu {
inline constexpr const char* kFile = "menu100";
inline constexpr const char* kEdit = "menu101";
inline constexpr const char* kExtras = "menu102";
inline constexpr const char* kLanguage = "menu103";
inline constexpr const char* kToolbar = "menu104";
inline constexpr const char* kView = "menu105";
inline constexpr const char* kHelp = "menu106";
inline constexpr const char* kTips = "menu107";
inline constexpr const char* kHelpTopics = "menu108";
inline constexpr const char* kManual = "menu109";
inline constexpr const char* kOnlineSupport = "menu110";
inline constexpr const char* kUpdateCheck = "menu111";
inline constexpr const char* kAbout = "menu112";
// The user setting (group "menu") that greys out (1) or removes (2) the online-support item.
inline constexpr const char* kOnlineSupportSetting = "menu/Launch &online support...";
}  // namespace doku_menu

// A child of the main window (object name "ten-mark"); the commands are the window's slots.
class MainWindow::DokuActions : public TranslatorTable {
  Q_OBJECT

 public:
  explicit DokuActions(MainWindow* window);
  ~DokuActions() override;

  // The commands, in the order init() makes them.
  QAction* open = nullptr;
  QAction* close = nullptr;
  QAction* updatePackage = nullptr;
  QAction* save = nullptr;
  QAction* saveAs = nullptr;
  QAction* print = nullptr;
  QAction* exit = nullptr;
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* fillForm = nullptr;
  QAction* newSupplementaryOffer = nullptr;
  QAction* biddingWizard = nullptr;
  QAction* integrityCheck = nullptr;
  QAction* inspectionProtocol = nullptr;
  QAction* signContract = nullptr;
  QAction* signCoverSheet = nullptr;
  QAction* signAward = nullptr;
  QAction* signRecipients = nullptr;
  QAction* verifySignature = nullptr;
  QAction* encryptDecrypt = nullptr;
  QAction* commitSheets = nullptr;
  QAction* pdfViewerChoice = nullptr;
  QAction* standardToolBar = nullptr;
  QAction* statusBarToggle = nullptr;
  QAction* buttonText = nullptr;

  QToolBar* toolBar() const { return m_toolBar; }
  RecentFiles* recentFiles() const { return m_recentFiles; }
  QMenu* menu(const char* objectName) const;
  QAction* helpItem(const char* objectName) const;
  // The manual in the help folder: "tenmark_help_<code>.pdf", else the one of the code's part
  // before its first "_" (de_DE: de); empty when neither exists.
  static QString manualFile(const QString& helpFolder, const QString& languageCode);

 public slots:
  void init();
  void updateMenu();
  void translate();
  void helpTips();
  void helpTopics();
  void helpManual();
  void helpOnlinesupport();

 private:
  QAction* add(const char* slot, QMenu* menu, const QIcon& icon);
  QAction* addHelpItem(QMenu* menu, const char* objectName, QObject* receiver, const char* slot);
  void runHelp(const QString& argument);

  MainWindow* m_window;
  QMenu* m_file = nullptr;
  QMenu* m_edit = nullptr;
  QMenu* m_extras = nullptr;
  QMenu* m_view = nullptr;
  QMenu* m_toolbarMenu = nullptr;
  QMenu* m_languageMenu = nullptr;
  QMenu* m_help = nullptr;
  QAction* m_onlineSeparator = nullptr;
  QToolBar* m_toolBar = nullptr;
  RecentFiles* m_recentFiles = nullptr;  // child of this object
};
