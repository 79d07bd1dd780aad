// What the command line of the signing application asks for.
#pragma once

#include <QString>
#include <QStringList>

namespace tenmark {

// Of the arguments after the program's name, the first that does not begin with "-"; an empty
// text when there is none. Arguments beginning with "-" are never opened.
QString fileToOpen(const QStringList& arguments);

}  // namespace tenmark
