// Pdf2ImgAPI on poppler-qt6.
#include "platform/pdfkit/pdf2img.h"

#include <poppler-qt6.h>

#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>

#include "platform/os/fault.h"
#include "platform/os/handles.h"

namespace {

// Renders PDF pages into image files through Poppler, with the state of each job in an ImageObject
// behind a handle token. A caller creates an object, opens a document and names an image file, in
// either order, and then renders; rotate mode and resolution are optional and have defaults.
// Entries that take a token look it up with Find() and answer failure when it gives nothing.
// Exceptions are caught inside the entries, because they must not cross the C interface.
constexpr int kDefaultDpi = 96;
constexpr int kMinimumDpi = 10;
// Pixels grow with the square of this: an A4 page at 1200 dpi is about 9921 by 14031 pixels, some
// 557 million bytes at 4 bytes each.
constexpr int kMaximumDpi = 1200;

// Opening or closing a document changes only the document; image path, rotate mode and resolution
// stay for the next one.
class ImageObject final : public platform::HandleObject {
 public:
  std::unique_ptr<Poppler::Document> document;
  std::string imagePath;
  int rotateMode = 0;
  int dpi = kDefaultDpi;
};

// Poppler reports a wrong password or a damaged file on standard error; here they are answers.
void QuietPoppler(const QString&, const QVariant&) {}

// The shared_ptr keeps the object alive for the rest of the calling entry, even if its token is
// erased meanwhile.
std::shared_ptr<ImageObject> Find(DWORD object) { return platform::HandleGet<ImageObject>(object); }

}  // namespace

extern "C" {

BOOL Pdf2ImgInitialize() { return TRUE; }
BOOL Pdf2ImgUnInitialize() { return TRUE; }

DWORD Pdf2ImgCreateObject() {
  try {
    return platform::HandleInsert(std::make_shared<ImageObject>());
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

void Pdf2ImgDestroyObject(DWORD object) {
  try {
    if (Find(object)) static_cast<void>(platform::HandleErase(object));
  } catch (...) {
    platform::NoteCaught(__func__);
  }
}

BOOL Pdf2ImgOpenA(DWORD object, const char* path, const char* password) {
  try {
    const auto image = Find(object);
    if (!image || !path) return FALSE;
    // Dropped before the load, so a failed open leaves no document rather than the previous one. A
    // null path is refused earlier and leaves it open.
    image->document.reset();
    // The error function is global to Poppler; the static sets it once, at the first open.
    static const bool quiet = [] {
      Poppler::setDebugErrorFunction(&QuietPoppler, QVariant());
      return true;
    }();
    static_cast<void>(quiet);
    const QByteArray secret = password ? QByteArray(password) : QByteArray();
    // The one password is offered as both owner and user password, so either opens the file.
    std::unique_ptr<Poppler::Document> document =
        Poppler::Document::load(QString::fromLocal8Bit(path), secret, secret);
    // With a wrong password Poppler still returns a document, but a locked one.
    if (!document || document->isLocked()) return FALSE;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    image->document = std::move(document);
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

BOOL Pdf2ImgClose(DWORD object) {
  try {
    const auto image = Find(object);
    if (!image) return FALSE;
    image->document.reset();
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

int Pdf2ImgGetPageCount(DWORD object) {
  try {
    const auto image = Find(object);
    return image && image->document ? image->document->numPages() : 0;
  } catch (...) {
    return platform::Caught(__func__, 0);
  }
}

BOOL Pdf2ImgCreateImageA(DWORD object, const char* imagePath) {
  try {
    const auto image = Find(object);
    if (!image || !imagePath || !*imagePath) return FALSE;
    // Only remembered here; the file is written by Pdf2ImgRenderPage. The path stays set
    // afterwards, so a second render writes to the same file.
    image->imagePath = imagePath;
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

BOOL Pdf2ImgCloseImage(DWORD object) {
  try {
    const auto image = Find(object);
    if (!image) return FALSE;
    image->imagePath.clear();
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

BOOL Pdf2ImgSetRotateMode(DWORD object, int mode) {
  try {
    const auto image = Find(object);
    if (!image) return FALSE;
    // Not checked: a value other than 0 acts like 1 when rendering.
    image->rotateMode = mode;
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

BOOL Pdf2ImgSetResolution(DWORD object, int dpi) {
  try {
    const auto image = Find(object);
    // Both limits are allowed: 10 and 1200 pass, 9 and 1201 are refused and the earlier value
    // stays.
    if (!image || dpi < kMinimumDpi || dpi > kMaximumDpi) return FALSE;
    image->dpi = dpi;
    return TRUE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

BOOL Pdf2ImgRenderPage(DWORD object, int page) {
  try {
    const auto image = Find(object);
    if (!image || !image->document || image->imagePath.empty()) return FALSE;
    if (page < 1 || page > image->document->numPages()) return FALSE;
    // Callers count from 1, Poppler from 0: of three pages, 1 to 3 become 0 to 2.
    const std::unique_ptr<Poppler::Page> pdfPage = image->document->page(page - 1);
    if (!pdfPage) return FALSE;
    // Poppler turns by /Rotate itself; mode 0 turns it back.
    Poppler::Page::Rotation rotation = Poppler::Page::Rotate0;
    // The added turn completes a full circle: Landscape is /Rotate 90, and 90 + 270 = 360.
    if (image->rotateMode == 0) {
      switch (pdfPage->orientation()) {
        case Poppler::Page::Landscape: rotation = Poppler::Page::Rotate270; break;
        case Poppler::Page::UpsideDown: rotation = Poppler::Page::Rotate180; break;
        case Poppler::Page::Seascape: rotation = Poppler::Page::Rotate90; break;
        default: break;
      }
    }
    // The four -1 values ask for the whole page instead of a part of it.
    const QImage rendered = pdfPage->renderToImage(image->dpi, image->dpi, -1, -1, -1, -1, rotation);
    if (rendered.isNull()) return FALSE;
    // A page without its own background is white paper, not transparent.
    QImage opaque = rendered.convertToFormat(QImage::Format_RGB32);
    // No format is passed, so Qt picks it from the file extension; an extension it cannot write
    // gives FALSE.
    return opaque.save(QString::fromLocal8Bit(image->imagePath.c_str())) ? TRUE : FALSE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

}  // extern "C"
