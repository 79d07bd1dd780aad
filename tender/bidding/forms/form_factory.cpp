#include "tender/bidding/forms/form_factory.h"

#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/forms/boq_form.h"
#include "tender/bidding/forms/complement_editor.h"
#include "tender/bidding/forms/item_form.h"
#include "tender/bidding/forms/section_form.h"

namespace tendrix {

TX_FormView* createForm(TenDrix& controller, int kind, QWidget* parent) {
  switch (kind) {
    case 7: return new TX_LV(controller, parent);
    case 8: return new TX_Bereich(controller, parent);
    case 9: return new TX_Position(controller, parent);
    default: return nullptr;
  }
}

}  // namespace tendrix

namespace tendrix {

int runComplementEditor(TenDrix& controller, const QString& link) {
  TX_Textergaenzung editor(controller, controller.mainWindow(), "Textergaenzung", true);
  return link.isEmpty() ? editor.execFirstTB() : editor.execTB(link);
}

}  // namespace tendrix
