// The compiled-in image table: each picture is a coloured plate with a few letters, drawn to the
// size, depth and transparency of its row when first asked for.
#include "tender/signer/gui_util/embedded_images.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <QColor>
#include <QFont>
#include <QPainter>

namespace gui_util {

namespace {

// Names are not unique: "cert32.png", "logo.png" and "pelmoIcon.png" appear twice. findImage()
// takes the first match, so "cert32.png" gives the 0xb08020 plate, and the later rows are reached
// only through embeddedImages(). Changing the order of such rows changes the picture shown.
constexpr EmbeddedImage kImages[] = {
    {"01_A_Lupe.png", 16, 16, 32, true, 0x3060c0, "L"},
    {"02_B_Dateioeffnen.png", 16, 16, 8, false, 0xe0b030, "O"},
    {"03_C_speichern.png", 16, 16, 32, true, 0x2050a0, "S"},
    {"04_D_exportieren.png", 16, 16, 32, true, 0x208060, "E"},
    {"05_E_drucken.png", 16, 16, 32, true, 0x505050, "P"},
    {"06_F_schliessen.png", 16, 16, 32, true, 0xa03030, "X"},
    {"07_G_naechste_Aktion.png", 16, 16, 32, true, 0x3080c0, ">"},
    {"08_H_vorherige_Aktion.png", 16, 16, 32, true, 0x3080c0, "<"},
    {"09_I_zum_Angang.png", 16, 16, 32, true, 0x3080c0, "|<"},
    {"10_J_zum_Ende.png", 16, 16, 32, true, 0x3080c0, ">|"},
    {"11_K_rueckgaengig.png", 16, 16, 32, true, 0x806020, "U"},
    {"12_L_wiederherstellen.png", 16, 16, 32, true, 0x806020, "R"},
    {"13_M_Aktion_starten.png", 16, 16, 32, true, 0x20a040, "G"},
    {"14_N_abbrechen.png", 16, 16, 32, true, 0xc04020, "C"},
    {"15_O_beenden.png", 16, 16, 32, true, 0x802020, "Q"},
    {"16_P_online.png", 16, 16, 32, true, 0x2080e0, "@"},
    {"17_Q_signieren.png", 16, 16, 32, true, 0x6040a0, "S"},
    {"18_R_signatur_pruefen.png", 16, 16, 32, true, 0x40a040, "V"},
    {"19_S_verschluesseln.png", 16, 16, 32, true, 0xc09020, "E"},
    {"20_T_entschluesseln.png", 16, 16, 32, true, 0x909090, "D"},
    {"21_U_Ausrufezeichen.png", 16, 16, 32, true, 0xe0a000, "!"},
    {"22_V_Fragezeichen.png", 16, 16, 32, true, 0x2060c0, "?"},
    {"23_W_Dok_korrekt.png", 16, 16, 32, true, 0x00a000, "+"},
    {"24_X_Dok_unklar.png", 16, 16, 32, true, 0xc0a000, "?"},
    {"25_Y_Dok_gefaelscht.png", 16, 16, 32, true, 0xd00000, "-"},
    {"26_Z_Dok_verschluesselt.png", 16, 16, 32, true, 0xc09020, "E"},
    {"27_a_Dok_signiert.png", 16, 16, 32, true, 0x6040a0, "S"},
    {"28_b_Dok_tmrk.png", 16, 16, 32, true, 0x205090, "T"},
    {"29_c_Dok_Quittung.png", 16, 16, 32, true, 0x207070, "R"},
    {"30_d_Abgabeassistent.png", 16, 16, 32, true, 0x4070b0, "W"},
    {"31_e_Vollstaendigkeitpruef.png", 16, 16, 32, true, 0x30a070, "C"},
    {"32_f_Hilfe.png", 16, 16, 32, true, 0x2060c0, "?"},
    {"33_qa_ico.png", 16, 16, 32, true, 0x8040a0, "QA"},
    {"cert32.png", 32, 32, 32, true, 0xb08020, "C"},
    {"logo.png", 272, 171, 32, false, 0x205090, "ten-mark"},
    {"pelmoIcon.png", 16, 16, 32, false, 0x205090, "p"},
    {"cert32.png", 32, 32, 32, true, 0x808080, "c"},
    {"logo.png", 272, 171, 32, false, 0x808080, "logo"},
    {"pelmoIcon.png", 16, 16, 32, false, 0x808080, "p"},
    {"ec_no_error.png", 32, 32, 32, false, 0x00a000, "ok"},
    {"ec_error.png", 32, 32, 32, false, 0xe0a000, "!"},
    {"ec_critical_error.png", 32, 32, 32, false, 0xd00000, "!!"},
    {"gaeb.png", 16, 16, 32, false, 0x2080a0, "G"},
    {"wizard_side.png", 162, 314, 32, false, 0x4070b0, "ten-mark"},
    {"taveno.png", 162, 314, 32, false, 0x307050, "taveno"},
    {"morvane_icon.png", 48, 48, 32, false, 0x703050, "M"},
    {"new.png", 16, 16, 8, true, 0xf0f0f0, "N"},
    {"open.png", 16, 16, 8, true, 0xe0b030, "O"},
    {"verify.png", 16, 16, 8, true, 0x40a040, "V"},
    {"save.png", 16, 16, 8, true, 0x2050a0, "S"},
    {"mail.png", 16, 16, 32, true, 0x3070b0, "@"},
    {"sign.png", 16, 16, 8, true, 0x6040a0, "S"},
    {"send.png", 16, 16, 8, true, 0x2080e0, ">"},
    {"enc.png", 16, 16, 8, true, 0xc09020, "E"},
    {"signature_unknown.png", 16, 16, 8, true, 0xa0a0a0, "?"},
    {"signature_invalid.png", 16, 16, 8, true, 0xe00000, "X"},
    {"signature_ok.png", 16, 16, 8, true, 0x00b000, "V"},
    {"wizard.png", 16, 16, 8, true, 0x4070b0, "W"},
    {"upload.png", 82, 82, 32, true, 0x2080e0, "UP"},
    {"leb_upload.png", 22, 22, 32, true, 0x2080a0, "L"},
    {"print.png", 16, 16, 8, true, 0x505050, "P"},
    {"undo.png", 16, 16, 8, true, 0x806020, "U"},
    {"redo.png", 16, 16, 8, true, 0x806020, "R"},
    {"tenmark_info.png", 272, 171, 32, false, 0x205090, "ten-mark"},
    {"tenmark_info_alt.png", 272, 171, 8, false, 0x307050, "ten-mark"},
};
// Adding or removing a row fails to compile until this number is changed with it.
static_assert(sizeof kImages / sizeof kImages[0] == 65, "the table has 65 rows");

// Paints one row's picture in 32 bits and reduces it at the end if the row asks for 8. Text
// drawing needs Qt's fonts, so a QGuiApplication must exist by the time an image is first
// requested.
QImage draw(const EmbeddedImage& row) {
  QImage image(row.width, row.height, row.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // The plate's rounded corners leave some pixels uncovered: they stay transparent with alpha and
  // white without it.
  image.fill(row.alpha ? QColor(Qt::transparent) : QColor(Qt::white));
  {
    // The painter lives in its own block so that it has finished with the image before the image
    // is converted or returned.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // fromRgb() ignores the alpha byte, so a table value such as 0x3060c0, whose top byte is zero,
    // still gives an opaque colour.
    const QColor colour = QColor::fromRgb(row.colour);
    // The half-pixel inset puts the one-pixel border on whole pixels: at width 16 the outline runs
    // from 0.5 to 15.5 and its stroke covers 0 to 16.
    const QRectF plate(0.5, 0.5, row.width - 1.0, row.height - 1.0);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    // Icons up to 22 pixels wide get a radius of 3, larger pictures a tenth of their width: 8.2 at
    // 82 and 27.2 at 272.
    const qreal radius = row.width <= 22 ? 3 : row.width / 10.0;
    painter.drawRoundedRect(plate, radius, radius);
    QFont font("DejaVu Sans");
    font.setBold(true);
    // Seven tenths of the height or of the width per letter, whichever is smaller, but at least 7
    // pixels. "L" on 16 by 16 gives 16 * 7 / 10 = 11; "QA" gives 8 * 7 / 10 = 5, raised to 7;
    // "ten-mark" on 272 by 171 gives 34 * 7 / 10 = 23. The inner maximum prevents a division by
    // zero for an empty text.
    font.setPixelSize(std::max(
        7, std::min(row.height, row.width / std::max<int>(1, std::strlen(row.glyph))) * 7 / 10));
    painter.setFont(font);
    // Lightness is the mean of the largest and smallest colour component. 0xf0f0f0 has 240 and
    // gets black letters, while 0xa0a0a0 has exactly 160 and still gets white ones.
    painter.setPen(colour.lightness() > 160 ? Qt::black : Qt::white);
    painter.drawText(plate, Qt::AlignCenter, QString::fromLatin1(row.glyph));
  }
  // QPainter cannot draw on an indexed image, so the conversion to a palette has to come after the
  // painting.
  if (row.depth == 8) return image.convertToFormat(QImage::Format_Indexed8);
  return image;
}

}  // namespace

// The pointer refers to the static table, so the caller must not free it; count may be null when
// the number of rows is not wanted.
const EmbeddedImage* embeddedImages(int* count) {
  if (count) *count = static_cast<int>(sizeof kImages / sizeof kImages[0]);
  return kImages;
}

// Draws an image on its first request and answers later ones from a cache that is never emptied.
// Names must match exactly, including case. A null or unknown name gives a null image; an unknown
// one is not remembered, so the table is searched again each time.
QImage findImage(const char* name) {
  if (!name) return {};
  static std::mutex mutex;
  static std::map<std::string, QImage> made;
  // Held during the drawing too, so two threads asking for the same name cannot both draw it or
  // change the map at once.
  std::lock_guard<std::mutex> lock(mutex);
  const auto found = made.find(name);
  if (found != made.end()) return found->second;
  for (const EmbeddedImage& row : kImages) {
    if (std::strcmp(row.name, name) != 0) continue;
    QImage image = draw(row);
    // The cache and the caller share the pixel data until one of them modifies its copy, so a
    // caller painting on the result does not alter the cached picture.
    made.emplace(name, image);
    return image;
  }
  return {};
}

// Converts on each call, since only the QImage is cached. Pixmaps belong to the GUI thread, so
// other threads should use findImage(). An unknown name gives a null pixmap.
QPixmap pixmap(const char* name) {
  const QImage image = findImage(name);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// The accessors from here on tie a purpose to a table name. A row renamed without its accessor
// still compiles, but the accessor then returns an empty picture.
QIcon saveImage() { return QIcon(pixmap("save.png")); }
QIcon openImage() { return QIcon(pixmap("open.png")); }
QIcon verifyImage() { return QIcon(pixmap("verify.png")); }
QPixmap signatureUnknownImage() { return pixmap("signature_unknown.png"); }
QPixmap signatureInvalidImage() { return pixmap("signature_invalid.png"); }
QPixmap signatureOkImage() { return pixmap("signature_ok.png"); }
QPixmap encryptImage() { return pixmap("enc.png"); }
QPixmap undoImage() { return pixmap("undo.png"); }
QPixmap redoImage() { return pixmap("redo.png"); }
QPixmap printImage() { return pixmap("print.png"); }
QPixmap uploadImage() { return pixmap("upload.png"); }
QPixmap lebUploadImage() { return pixmap("leb_upload.png"); }
QPixmap gaebImage() { return pixmap("gaeb.png"); }
QPixmap questionCatalogueImage() { return pixmap("33_qa_ico.png"); }

// State 1 gives the ok picture and 2 the invalid one; other values, 0 and negative ones included,
// fall back to unknown, so an unexpected state is never shown as valid.
QPixmap signatureStateImage(int state) {
  if (state == 1) return signatureOkImage();
  if (state == 2) return signatureInvalidImage();
  return signatureUnknownImage();
}

}  // namespace gui_util
