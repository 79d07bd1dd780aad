// The owning group box.
#include "tender/signer/gui_util/widget_group_box.h"

namespace gui_util {

void WidgetGroupBox::addWidget(QWidget* widget) {
  m_widgets.push_back(widget);
  if (widget) widget->show();
}

void WidgetGroupBox::clearWidgets() {
  for (auto row = m_widgets.rbegin(); row != m_widgets.rend(); ++row) delete row->data();
  // Deleting leaves null pointers in the vector, which count() would still include until they are
  // cleared.
  m_widgets.clear();
}

}  // namespace gui_util
