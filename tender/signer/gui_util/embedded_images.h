// The images compiled into the program, looked up by name, and their named getters.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace gui_util {

// One row of the compiled-in table: our own pictures, drawn on first use.
struct EmbeddedImage {
  const char* name;
  int width;
  int height;
  int depth;          // 8: an indexed image with a colour table; 32: ARGB or RGB
  bool alpha;         // a transparent background
  unsigned colour;    // the picture's main colour (0xRRGGBB)
  const char* glyph;  // the few letters drawn on it
};

// The table in its order (65 rows; a name may occur twice, the first row wins).
const EmbeddedImage* embeddedImages(int* count);

// The image of that name (exact, case-sensitive), made once and kept; a null image for a null
// or unknown name.
QImage findImage(const char* name);
// The same as a pixmap (needs the application object).
QPixmap pixmap(const char* name);

QIcon saveImage();
QIcon openImage();
QIcon verifyImage();
QPixmap signatureUnknownImage();
QPixmap signatureInvalidImage();
QPixmap signatureOkImage();
QPixmap encryptImage();
QPixmap undoImage();
QPixmap redoImage();
QPixmap printImage();
QPixmap uploadImage();
QPixmap lebUploadImage();
QPixmap gaebImage();
QPixmap questionCatalogueImage();
// 1 "signature_ok.png", 2 "signature_invalid.png", any other value "signature_unknown.png".
QPixmap signatureStateImage(int state);

}  // namespace gui_util
