/*
 * Builds the options menu with its language sub-menu, both children of the main window, and titles
 * the menus; translate looks the texts up at each call, so it can run again after a change of
 * language.
 */
#include "tender/qacatalog/qa_actions.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "tender/qacatalog/translate.h"

namespace qacatalog {

namespace {
constexpr const char* kApplicationKey = "ten-mark";
}  // namespace

QAActions::QAActions(QMainWindow* window) : TranslatorTable(kApplicationKey), m_window(window) {
  setParent(window);
  // "qt": Qt's own texts (the print dialog, the About box's button) in the language chosen.
  modules() << QStringLiteral("rulecheck") << QStringLiteral("guiutil") << QStringLiteral("qt");
  window->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  m_options = new QMenu(window);
  m_options->setObjectName(QStringLiteral("optionsMenu"));
  m_language = new QMenu(qaTr("QAActions", "Language"), window);
  m_language->setObjectName(QString::fromLatin1(kLanguageMenuName));
  m_options->addMenu(m_language);
  initLanguage(m_language);
  translate();
}

void QAActions::translate() {
  m_language->setTitle(qaTr("QAActions", "&Language"));
  const struct {
    const char* name;
    const char* title;
  } titles[] = {{kFileMenuName, QT_TRANSLATE_NOOP("QAActions", "&File")},
                {kEditMenuName, QT_TRANSLATE_NOOP("QAActions", "&Edit")},
                {kHelpMenuName, QT_TRANSLATE_NOOP("QAActions", "&Help")}};
  // QT_TRANSLATE_NOOP only marks the texts above; qaTr looks them up here. A menu not found under
  // the menu bar is skipped. The language menu is a child of the window, so it is reached by
  // pointer instead.
  for (const auto& t : titles)
    if (auto* menu = m_window->menuBar()->findChild<QMenu*>(QString::fromLatin1(t.name)))
      menu->setTitle(qaTr("QAActions", t.title));
}

}  // namespace qacatalog
