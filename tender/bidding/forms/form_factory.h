// The detail forms of tendrix by kind, for TenDrix::setFormFactory.
#pragma once

#include <QString>

#include "tender/bidding/app/form_view.h"

class QWidget;

namespace tendrix {

// The form of a node type 1 to 10; null for any other kind.
TX_FormView* createForm(TenDrix& controller, int kind, QWidget* parent);
// TX_Textergaenzung on the current node at the link's complement (empty: the first bidder
// complement), parented to the main window.
int runComplementEditor(TenDrix& controller, const QString& link);

}  // namespace tendrix
