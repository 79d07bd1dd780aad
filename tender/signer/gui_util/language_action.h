// One entry of the language menu.
#pragma once

#include <QAction>
#include <QString>

namespace gui_util {

// A menu entry for the language code it carries; an empty code is the "Default" entry.
class LanguageAction : public QAction {
 public:
  LanguageAction(const QString& code, QObject* parent) : QAction(parent), m_code(code) {}
  const QString& code() const { return m_code; }

 private:
  QString m_code;
};

}  // namespace gui_util
