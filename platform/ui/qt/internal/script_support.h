// What the dialog answerer and MessageBoxA share: button id names and the script's log.
#pragma once

#include <string>
#include <string_view>

namespace platform::ui {

// IDOK..IDCONTINUE for their names or decimal numbers; 0 for anything else (an object name).
int StandardButtonId(std::string_view name);
// "IDOK" ... for a standard id, else the number.
std::string ButtonIdName(int id);

// The QDialogButtonBox::StandardButton (as a number) of IDOK..IDHELP; 0 for the others, which
// Qt has no standard button for. ButtonIdFromQt maps back, 0 for buttons without an id.
unsigned QtStandardButton(int id);
int ButtonIdFromQt(unsigned standardButton);

// One line "dialog script: <text>" on stderr.
void ScriptLog(std::string_view text);

}  // namespace platform::ui
