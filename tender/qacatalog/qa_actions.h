// The tool's action set: the shared language table with the modules "rulecheck", "guiutil"
// and "qt" (Qt's own catalogue), the options menu with the language sub-menu (built and translated, not attached
// to the menu bar), and the menu-bar titles in the current language.
#pragma once

#include "tender/signer/gui_util/translator_table.h"

class QMainWindow;
class QMenu;

namespace qacatalog {

// The menu items the tool titles, found by these object names (the ids of the menu bar and of
// the options menu).
inline constexpr const char* kFileMenuName = "menu100";
inline constexpr const char* kEditMenuName = "menu101";
inline constexpr const char* kLanguageMenuName = "menu104";
inline constexpr const char* kHelpMenuName = "menu107";

class QAActions : public TranslatorTable {
  Q_OBJECT

 public:
  explicit QAActions(QMainWindow* window);
  QMenu* optionsMenu() const { return m_options; }
  QMenu* languageMenu() const { return m_language; }

 public slots:
  void translate();

 private:
  QMainWindow* m_window;
  QMenu* m_options;
  QMenu* m_language;
};

}  // namespace qacatalog
