// Where the signing application finds the outside programs it starts: its own folder first,
// then the search path.
#pragma once

#include <QString>

namespace tenmark {

// The program of a Windows name ("tendrix.exe"): the file of our name in the application's
// folder when it is executable there, else our bare name for the search path.
QString outsideProgram(const char* windowsName);

}  // namespace tenmark
