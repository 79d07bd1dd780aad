// The package's signature entries after a change: all verified again with their tree items
// repainted, and whether a document is covered by a signature that verifies.
#pragma once

#include <QString>

#include <vector>

#include "tender/signer/model/operation_record.h"

class MainWindow;
class SignItemProxy;

namespace tenmark {

// The signature items below the signature trees (root items 2, then 3), every item's children
// before the item.
std::vector<SignItemProxy*> collectSignatures(MainWindow& window);

// Verifies every signature, last first, and has the main window repaint their items.
void verifySignatures(MainWindow& window, ALock& operation);

// True when a signature whose state is valid (1) covers the entry path.
bool isDocumentSigned(MainWindow& window, ALock& operation, const QString& path);

}  // namespace tenmark
