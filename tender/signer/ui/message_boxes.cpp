// Modal boxes with object-named buttons.
#include "tender/signer/ui/message_boxes.h"

#include <QPushButton>

#include <vector>

#include "tender/signer/ui/translation_contexts.h"

// The result is the button's position in the list: with Yes, No and Cancel, a press on No gives 1.
// A negative defaultIndex or escapeIndex leaves that choice to Qt, and any other value must be a
// valid position in the list.
int askBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
           const char* objectName, std::initializer_list<BoxButton> buttons, int defaultIndex,
           int escapeIndex) {
  QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
  box.setObjectName(objectName);
  std::vector<QPushButton*> made;
  for (const BoxButton& button : buttons) {
    QPushButton* pushed = box.addButton(button.text, QMessageBox::ActionRole);
    pushed->setObjectName(button.objectName);
    made.push_back(pushed);
  }
  if (defaultIndex >= 0) box.setDefaultButton(made[static_cast<size_t>(defaultIndex)]);
  if (escapeIndex >= 0) box.setEscapeButton(made[static_cast<size_t>(escapeIndex)]);
  box.exec();
  // The pressed button is matched by pointer, so neither its text nor its object name affects the
  // result.
  for (size_t i = 0; i < made.size(); ++i)
    if (box.clickedButton() == made[i]) return static_cast<int>(i);
  return -1;
}

void tellBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
             const char* objectName) {
  askBox(parent, icon, title, text, objectName, {{tmrk::tr("OK"), "IDOK"}}, 0, 0);
}
