#include "tender/bidding/forms/form_factory.h"

#include "tender/bidding/forms/item_form.h"

namespace tendrix {

TX_FormView* createForm(TenDrix& controller, int kind, QWidget* parent) {
  switch (kind) {
    case 9: return new TX_Position(controller, parent);
    default: return nullptr;
  }
}

}  // namespace tendrix
