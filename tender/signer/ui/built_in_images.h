// The application's small images: pictures drawn into the program, file-type icons from a
// cache, and the named images of gui_util.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

// Built once, on first use.
QPixmap blankIcon();      // 16 x 16, every pixel transparent
QPixmap checkMarkIcon();  // 16 x 13, a green (#00b000) check mark
QPixmap crossMarkIcon();  // 16 x 13, a red (#e00000) cross
QPixmap doneBadge();      // 16 x 16, a small filled green (#00ff00) mark in the upper left corner
QPixmap folderIcon(bool open);     // a yellow folder
QPixmap altFolderIcon(bool open);  // an orange folder with a black mark on its front
QPixmap siaIcon();                 // the SIA sign, opaque on white
QPixmap infoPicture();             // 93 x 81, the information panel's picture

// Every pixel whose alpha is not 0 as it is, every other white; no transparency left.
QPixmap opaqueOnWhite(const QImage& image);
// A copy made wholly opaque with the done badge drawn over it at (0, 0).
QPixmap withDoneBadge(const QPixmap& pixmap);

// The small icon of the name's file type (its lower-case extension after the last "."; empty
// without one), asked once per extension and kept until the program ends.
QPixmap fileTypeIcon(const QString& fileName);
// The number of extensions cached so far.
int fileTypeIconCacheSize();

QIcon saveIconSet();
QIcon openIconSet();
QPixmap printIcon();
QPixmap undoIcon();
QPixmap redoIcon();
QIcon verifyIconSet();
QPixmap signatureUnknownIcon();
QPixmap signatureInvalidIcon();
QPixmap signatureOkIcon();
QPixmap encryptIcon();
// 1 valid, 2 invalid, any other value undetermined.
QPixmap signStateIcon(int state);
