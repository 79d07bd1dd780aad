// The system's save-file dialog with the parameter order of Qt's own function.
#pragma once

#include <QString>

class QWidget;

namespace gui_util {

// Filters are entries separated by ";;", each "description (pattern ...)" or a bare pattern.
// Gives the chosen path (the first pattern's extension added when the user typed none), or a
// null string when cancelled; *selectedFilter, when given, receives the chosen entry's text.
// The object name is not used.
QString getSaveFileName(const QString& startPath, const QString& filter, QWidget* parent,
                        const char* objectName, const QString& caption,
                        QString* selectedFilter = nullptr);

// The pattern of one filter entry: the text between its first "(" and the first ")" after it,
// else the whole entry.
QString filterPattern(const QString& entry);

}  // namespace gui_util
