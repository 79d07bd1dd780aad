/*
 * Holds the control elements and the origin of their values as process-wide state, which a control
 * action changes once when built and again when executed.
 */
#include "tender/signer/model/package/form_action.h"

namespace tenmark {

QMap<QString, QDomElement>& controlElements() {
  static QMap<QString, QDomElement> elements;
  return elements;
}

int& controlValueSource() {
  static int source = 0;
  return source;
}

TxControlAction::TxControlAction(const QDomElement& control) : m_control(control.cloneNode(true).toElement()) {
  if (control.isNull()) return;
  // A second copy, so that removing the value affects neither m_control nor the rule's own XML.
  QDomElement withoutValue = control.cloneNode(true).toElement();
  withoutValue.removeAttribute("value");
  controlElements()[withoutValue.attribute("name")] = withoutValue;
  controlValueSource() = 0;
}

void TxControlAction::execute() {
  controlElements()[m_control.attribute("name")] = m_control;
  controlValueSource() = 2;
}

RuleMessage::RuleMessage(const QString& messageText, const QString& levelText) : text(messageText) {
  const QString upper = levelText.toUpper();
  const char* const names[] = {"INFO", "WARN", "ERROR", "FATAL"};
  // "warn" gives 1; an unknown word leaves level at -9.
  for (int i = 0; i < 4; ++i)
    if (upper == QLatin1String(names[i])) level = i;
}

}  // namespace tenmark
