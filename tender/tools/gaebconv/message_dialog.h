// Shows the converter's collected lines to a person: a dialog when a display is there, else
// the lines on standard error (where the print tool picks them up for its log).
#pragma once

#include <string>

namespace gaebconv {

class MessageCollector;

// Returns when the dialog was closed or the lines were written; nothing happens when nothing
// was collected.
void showMessages(const MessageCollector& messages, int argc, char** argv);

}  // namespace gaebconv
