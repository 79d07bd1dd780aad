// The numbered push button.
#include "tender/signer/gui_util/id_button.h"

namespace gui_util {

// Passes each click on as clickedID with the number given at construction, so that one slot can
// serve several buttons.
IDButton::IDButton(const QString& text, int id, QWidget* parent)
    : QPushButton(text, parent), m_id(id) {
  connect(this, &QPushButton::clicked, this, &IDButton::slotClicked);
}

void IDButton::slotClicked() { emit clickedID(m_id); }

}  // namespace gui_util
