// The pictures drawn into the program (XPM), the file-type icon cache and the forwarders to the
// named images.
#include "tender/signer/ui/built_in_images.h"

#include <map>

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "tender/signer/gui_util/embedded_images.h"
#include "tender/signer/ui/shell_file_type_icon.h"

namespace {

// In this XPM data the first string gives the width, height, number of colours and characters per
// pixel, then follow one string per colour and one per pixel row. The number of strings must agree
// with that header, here 1 + 2 + 16 = 19, and each row needs as many characters as the width,
// because a bare pointer tells the loader no array length. The colour "None" is transparent.
const char* const kBlank[] = {
    "16 16 2 1",        ". c None",         "# c #000000",      "................",
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "................"};

const char* const kCheckMark[] = {
    "16 13 2 1",        ". c None",         "# c #00b000",      "..............##",
    ".............###", "............###.", "...........###..", "..........###...",
    "##.......###....", "###.....###.....", ".###...###......", "..###.###.......",
    "...#####........", "....###.........", ".....#..........", "................"};

const char* const kCrossMark[] = {
    "16 13 2 1",        ". c None",         "# c #e00000",      "..##.........##.",
    "..###.......###.", "...###.....###..", "....###...###...", ".....###.###....",
    "......#####.....", ".......###......", "......#####.....", ".....###.###....",
    "....###...###...", "...###.....###..", "..###.......###.", "..##.........##."};

// Only the first five rows have opaque pixels, five each, which makes a 5 x 5 square. The
// transparent rest lets the picture below show through when withDoneBadge draws this one over it.
const char* const kDoneBadge[] = {
    "16 16 2 1",        "# c #00ff00",      ". c None",         "#####...........",
    "#####...........", "#####...........", "#####...........", "#####...........",
    "................", "................", "................", "................",
    "................", "................", "................", "................",
    "................", "................", "................"};

const char* const kFolderClosed[] = {
    "16 16 6 1",        "# c #000000",      "g c #808080",      "l c #c0c0c0",
    "y c #ffff00",      "w c #ffffff",      ". c None",         "................",
    "................", "..#####.........", ".#wyyyy#........", "#yyyyyyy######..",
    "#wwwwwwwwwwwww#.", "#wyyyyyyyyyyyl#g", "#wyyyyyyyyyyyl#g", "#wyyyyyyyyyyyl#g",
    "#wyyyyyyyyyyyl#g", "#wyyyyyyyyyyyl#g", "#wyyyyyyyyyyyl#g", "#lllllllllllll#g",
    "###############g", ".gggggggggggggg.", "................"};

const char* const kFolderOpen[] = {
    "16 16 6 1",        "# c #000000",      "g c #808080",      "l c #c0c0c0",
    "y c #ffff00",      "w c #ffffff",      ". c None",         "................",
    "................", "..#####.........", ".#wyyyy#........", "#yyyyyyy######..",
    "#wyyyyyyyyyyy#..", "#wy###########g#", "#wy#wwwwwwwwwww#", "#w#wyyyyyyyyyy#g",
    "#w#wyyyyyyyyyl#g", "##wyyyyyyyyyl#g.", "##wyyyyyyyyyl#g.", "#llllllllllll#g.",
    "##############g.", ".ggggggggggggg..", "................"};

// The codes o and p are the same orange, so the row of p on the front is not visible as a stripe.
// A new folder colour has to go into both entries.
const char* const kAltFolderClosed[] = {
    "16 16 6 1",        "# c #000000",      "g c #808080",      "o c #ff9000",
    "p c #ff9000",      "w c #ffffff",      ". c None",         "................",
    "................", "..#####.........", ".#wooooo#.......", "#ooooooo######..",
    "#wwwwwwwwwwwww#.", "#woooooooooooo#g", "#woooo##oooooo#g", "#woooo##oooooo#g",
    "#woooooooooooo#g", "#wpppppppppppp#g", "#woooooooooooo#g", "#oooooooooooooo#",
    "###############g", ".gggggggggggggg.", "................"};

// The mark has its own code m, also black, where the closed folder draws its mark with the
// outline's #. That makes seven colours and 1 + 7 + 16 = 24 strings.
const char* const kAltFolderOpen[] = {
    "16 16 7 1",        "# c #000000",      "m c #000000",      "g c #808080",
    "o c #ff9000",      "p c #ff9000",      "w c #ffffff",      ". c None",
    "................", "................", "..#####.........", ".#wooooo#.......",
    "#ooooooo######..", "#wooooooooooo#..", "#wo###########g#", "#wo#wwwwwwwwwww#",
    "#w#wooommooooo#g", "#w#woooommoooo#g", "##wppppppppppp#.", "##woooooooooo#g.",
    "#oooooooooooo#g.", "##############g.", ".ggggggggggggg..", "................"};

// The surroundings of the sign are transparent here too; siaIcon has them turned white.
const char* const kSia[] = {
    "16 16 15 1",       "# c #000000",      "a c #1d1d1d",      "b c #2e2e2e",
    "c c #404040",      "d c #525252",      "e c #636363",      "f c #757575",
    "g c #868686",      "h c #989898",      "i c #a9a9a9",      "j c #b5b5b5",
    "k c #c6c7c6",      "y c #ffff0f",      "z c #bdbdbd",      ". c None",
    "......####......", ".....#yyyy#.....", "....#yyyyyy#....", "...#yy#yy#yy#...",
    "....#yyyyyy#....", ".....#yyyy#.....", "......#cd#......", ".......##.......",
    "................", ".bbb.aaa..cccc..", "#....f....d..#..", ".ddd..e...eeeee.",
    "....#.g...h...i.", "jjjj.kkk..z...z.", "................", "................"};

QPixmap fromXpm(const char* const* xpm) { return QPixmap(xpm); }

QImage makeInfoPicture() {
  // A new QImage of a given size starts with undefined pixels, so the sky, which fills the whole
  // rectangle, has to be painted first.
  QImage image(93, 81, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient sky(0, 0, 0, 81);
  sky.setColorAt(0, QColor(0x1c, 0x4e, 0x8a));
  sky.setColorAt(1, QColor(0xd8, 0xe8, 0xf8));
  painter.fillRect(image.rect(), sky);
  // Outside its radius of 18 the gradient continues with its last stop, whose alpha is 0. Filling
  // the whole rectangle therefore changes only the disc around (70, 20) and leaves the sky
  // elsewhere.
  QRadialGradient sun(70, 20, 18);
  sun.setColorAt(0, QColor(0xff, 0xf0, 0x80));
  sun.setColorAt(1, QColor(0xff, 0xa0, 0x20, 0));
  painter.fillRect(image.rect(), sun);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xf8, 0xf8, 0xf0));
  painter.drawRect(18, 26, 38, 46);
  painter.setBrush(QColor(0x20, 0x50, 0x90));
  // Five bars, at y = 34, 41, 48, 55 and 62, each 3 high with a gap of 4. The last one ends at 64,
  // inside the sheet, which reaches down to 71.
  for (int y = 34; y <= 62; y += 7) painter.drawRect(24, y, 26, 3);
  painter.setBrush(QColor(0x00, 0xa0, 0x40));
  // Painted last, because the disc overlaps the sheet's lower right corner and has to lie on top
  // of it.
  painter.drawEllipse(46, 56, 20, 20);
  return image;
}

}  // namespace

// The picture is a local static, as in the functions below, because a QPixmap may only be made
// once the QGuiApplication exists; a static at namespace scope would be built before main. The
// returned copy shares its pixel data, so calling this often is cheap.
QPixmap blankIcon() {
  static const QPixmap picture = fromXpm(kBlank);
  return picture;
}
QPixmap checkMarkIcon() {
  static const QPixmap picture = fromXpm(kCheckMark);
  return picture;
}
QPixmap crossMarkIcon() {
  static const QPixmap picture = fromXpm(kCrossMark);
  return picture;
}
QPixmap doneBadge() {
  static const QPixmap picture = fromXpm(kDoneBadge);
  return picture;
}
// The first call builds both pictures, whichever of them is asked for.
QPixmap folderIcon(bool open) {
  static const QPixmap closedPicture = fromXpm(kFolderClosed);
  static const QPixmap openPicture = fromXpm(kFolderOpen);
  return open ? openPicture : closedPicture;
}
QPixmap altFolderIcon(bool open) {
  static const QPixmap closedPicture = fromXpm(kAltFolderClosed);
  static const QPixmap openPicture = fromXpm(kAltFolderOpen);
  return open ? openPicture : closedPicture;
}
QPixmap siaIcon() {
  static const QPixmap picture = opaqueOnWhite(QImage(kSia));
  return picture;
}
QPixmap infoPicture() {
  static const QPixmap picture = QPixmap::fromImage(makeInfoPicture());
  return picture;
}

// Works on single pixels without blending: a half-transparent red 0x80ff0000 ends as full red
// 0xffff0000, not as pink. Only pixels with alpha 0 become white, whatever colour they carry.
QPixmap opaqueOnWhite(const QImage& source) {
  const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
  QImage result(argb.size(), QImage::Format_RGB32);
  for (int y = argb.height() - 1; y >= 0; --y)
    for (int x = argb.width() - 1; x >= 0; --x) {
      const QRgb pixel = argb.pixel(x, y);
      // An ARGB value exceeds 0xffffff exactly when its alpha byte is not 0, so this one
      // comparison tests the alpha. The RGB32 target then stores the pixel as opaque.
      result.setPixel(x, y, pixel > 0xffffffu ? pixel : 0xffffffffu);
    }
  return QPixmap::fromImage(result);
}

// Unlike opaqueOnWhite, this puts no white under transparent pixels: they show the colour stored
// in their lower 24 bits, so 0x00000000 turns into opaque black.
QPixmap withDoneBadge(const QPixmap& pixmap) {
  QImage copy = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  // The OR sets the alpha byte to 255 and keeps red, green and blue. It runs before the badge is
  // drawn, so the badge's own transparent pixels have an opaque ground.
  for (int y = 0; y < copy.height(); ++y)
    for (int x = 0; x < copy.width(); ++x) copy.setPixel(x, y, copy.pixel(x, y) | 0xff000000u);
  QPainter painter(&copy);
  painter.drawPixmap(0, 0, doneBadge());
  // Ends the painting before the image is converted, so the badge is complete in the pixmap.
  painter.end();
  return QPixmap::fromImage(copy);
}

namespace {
// Shared by fileTypeIcon and fileTypeIconCacheSize and created on first use. There is no lock, and
// the values are pixmaps, so both belong on the GUI thread.
std::map<QString, QPixmap>& iconCache() {
  static std::map<QString, QPixmap> cache;
  return cache;
}
}  // namespace

// The cache key is the lower-case extension, so "A.PDF" and "b.pdf" share one entry, and
// "x.tar.gz" counts as "gz". A name without a dot and one that ends in a dot both use the empty
// key.
QPixmap fileTypeIcon(const QString& fileName) {
  const QString lower = fileName.toLower();
  // The whole text is searched, so callers should pass a bare file name: "a.b/c" would give the
  // extension "b/c".
  const qsizetype dot = lower.lastIndexOf('.');
  const QString extension = dot < 0 ? QString() : lower.mid(dot + 1);
  std::map<QString, QPixmap>& cache = iconCache();
  const auto found = cache.find(extension);
  if (found != cache.end()) return found->second;
  const QByteArray bytes = extension.toLocal8Bit();
  const QPixmap icon = shellFileTypeIcon(
      pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Whatever the lookup returned is kept, even a null pixmap, so an extension is not asked for a
  // second time.
  cache.emplace(extension, icon);
  return icon;
}

// The empty extension counts as an entry like the others.
int fileTypeIconCacheSize() { return static_cast<int>(iconCache().size()); }

QIcon saveIconSet() { return gui_util::saveImage(); }
QIcon openIconSet() { return gui_util::openImage(); }
QPixmap printIcon() { return gui_util::printImage(); }
QPixmap undoIcon() { return gui_util::undoImage(); }
QPixmap redoIcon() { return gui_util::redoImage(); }
QIcon verifyIconSet() { return gui_util::verifyImage(); }
QPixmap signatureUnknownIcon() { return gui_util::signatureUnknownImage(); }
QPixmap signatureInvalidIcon() { return gui_util::signatureInvalidImage(); }
QPixmap signatureOkIcon() { return gui_util::signatureOkImage(); }
QPixmap encryptIcon() { return gui_util::encryptImage(); }
QPixmap signStateIcon(int state) { return gui_util::signatureStateImage(state); }
