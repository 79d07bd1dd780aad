/*
 * Turns a form number into a form object and runs the complement editor, so that callers need not
 * know the form classes.
 */
#include "tender/bidding/forms/form_factory.h"

#include "tender/bidding/app/tendrix.h"
#include "tender/bidding/forms/bidder_forms.h"
#include "tender/bidding/forms/boq_form.h"
#include "tender/bidding/forms/complement_editor.h"
#include "tender/bidding/forms/general_form.h"
#include "tender/bidding/forms/info_forms.h"
#include "tender/bidding/forms/item_form.h"
#include "tender/bidding/forms/section_form.h"

namespace tendrix {

// An unknown kind gives null, which the caller must check. The new form belongs to parent; without
// a parent the caller has to delete it.
TX_FormView* createForm(TenDrix& controller, int kind, QWidget* parent) {
  switch (kind) {
    case 1: return new TX_Allgemein(controller, parent);
    case 2: return new TX_Projekt(controller, parent);
    case 3: return new TX_Vergabe(controller, parent);
    case 4: return new TX_Auftraggeber(controller, parent);
    case 5: return new TX_Bieter(controller, parent);
    case 6: return new TX_GAEB_Datei(controller, parent);
    case 7: return new TX_LV(controller, parent);
    case 8: return new TX_Bereich(controller, parent);
    case 9: return new TX_Position(controller, parent);
    case 10: return new TX_Einstellung_Bieter(controller, parent);
    default: return nullptr;
  }
}

}  // namespace tendrix

namespace tendrix {

// The editor lives on the stack for one modal run. An empty link starts at the first complement;
// the result is 1, 0 or -1 as from the exec methods.
int runComplementEditor(TenDrix& controller, const QString& link) {
  TX_Textergaenzung editor(controller, controller.mainWindow(), "Textergaenzung", true);
  return link.isEmpty() ? editor.execFirstTB() : editor.execTB(link);
}

}  // namespace tendrix
