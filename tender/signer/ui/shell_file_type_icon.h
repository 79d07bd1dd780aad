// The file-type icon of an extension, and the status texts of service-entry sheets.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

#include "tender/libs/util/byte_string.h"

// The icon-theme icon of the extension's MIME type (its generic icon when the theme has no
// specific one), else a built-in document picture; 16 pixels high, background transparent.
QPixmap shellFileTypeIcon(const pelmo::ByteString& extension);
// The icon drawn on the colour and scaled to 16 pixels high.
QImage renderIcon(const QIcon& icon, const QColor& background);
// Pixels equal on both renderings keep that colour, opaque; the others become transparent.
QImage transparentFromRenderings(const QImage& onWhite, const QImage& onBlack);

// The status of a service-entry sheet, as stored; shown translated in the context "Status".
inline constexpr const char* kSheetStatusNew = QT_TRANSLATE_NOOP("Status", "new");
inline constexpr const char* kSheetStatusInProcess = QT_TRANSLATE_NOOP("Status", "in process");
inline constexpr const char* kSheetStatusCommitted = QT_TRANSLATE_NOOP("Status", "committed");
inline constexpr const char* kSheetStatusInconsistent = QT_TRANSLATE_NOOP("Status", "inconsistent");
