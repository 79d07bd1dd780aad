// The application's language table: loads the translations of a language for every module,
// builds the language menu and keeps the choice in the user's settings.
#pragma once

#include <memory>
#include <vector>

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QActionGroup;
class QIcon;
class QMenu;

namespace gui_util {
class LanguageAction;
// The maker's domain name: its first label is the organisation of the settings.
inline constexpr const char* kMakerDomain = "pelmoware.de";
}  // namespace gui_util

// (Outside the namespace: its meta-object name "TranslatorTable" is its translation context.)
// Translation files are <module>_<code>.qm in the language folder beside the program, with
// <module>_<major>.qm standing in for a missing full form. The first module decides which
// languages the menu offers and its texts win over the later modules'. The choice is stored as
// "language" (major part) and "language_minor" under the maker's settings for the application
// (user scope; the machine's value stands in when the user has none).
class TranslatorTable : public QObject {
  Q_OBJECT

 public:
  explicit TranslatorTable(const char* applicationName);
  ~TranslatorTable() override;

  // The owner fills these before initLanguage.
  QStringList& modules() { return m_modules; }
  const QString& languageFolder() const { return m_languageFolder; }
  // Tests and installations that keep the catalogues elsewhere.
  void setLanguageFolder(const QString& folder) { m_languageFolder = folder; }

  // One toggle entry per <first module>_*.qm (sorted by name, case ignored), a separator and
  // "Default"; then the stored language is applied when every module offers it, else "Default".
  void initLanguage(QMenu* menu);
  // Releases the translations of the earlier language and loads this one's (an empty code, or
  // one no file exists for, loads none); stores the code when it changed.
  void setLanguage(const QString& code);
  const QString& currentLanguage() const { return m_current; }
  // The system locale's name ("de_DE") when every module has a catalogue for it, else empty.
  QString systemLanguage() const;
  // True for the empty code and when every module has a file for the code or its major part.
  bool hasLanguage(const QString& code) const;
  // Each entry on when its code is the current one, enabled when hasLanguage says so.
  void updateLanguageActions();
  const std::vector<gui_util::LanguageAction*>& languageActions() const { return m_entries; }
  // The stored choice, "language" + "_" + "language_minor" when the latter is set.
  QString readLanguageSetting() const;

  static QString languageMajor(const QString& code);
  static QString languageMinor(const QString& code);

  // A new action of the receiver (texts "text" and "menuText" until setActionTexts, no
  // shortcut), connected to the receiver's slot when one is given and added to the menu when
  // one is given.
  static QAction* createAction(QObject* receiver, const char* slot, QMenu* menu, const QIcon& icon);
  // The plain text (every "&" removed) becomes the action's icon text, the text as given its
  // text (what menus show, with its mnemonic); the shortcut, and the tool tip when not empty.
  static void setActionTexts(QAction* action, const QString& text, const QKeySequence& shortcut,
                             const QString& toolTip);

 public slots:
  void slotAction(QAction* action);

 private:
  struct LoadedTranslation;
  bool loadTranslationFile(const QString& path);
  bool loadModule(const QString& module, const QString& code);
  void retranslateLanguageActions();
  void addEntry(QMenu* menu, const QString& code);

  QString m_languageFolder;
  QString m_applicationName;
  QString m_current;
  QStringList m_modules;
  QActionGroup* m_group = nullptr;
  std::vector<std::shared_ptr<LoadedTranslation>> m_loaded;
  std::vector<gui_util::LanguageAction*> m_entries;  // children of their group
};
