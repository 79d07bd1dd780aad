// Binding qemViewX by name: buttons, texts, images and commands.
#include "viewer/ui/extension_buttons.h"

#include <QPainter>

#include <memory>

#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/resources.h"

namespace {

using GetButtonCountFn = LONG (*)();
using GetButtonTextFn = LONG (*)(LONG index, char* buffer, ULONG size);
using GetButtonResourceFn = LONG (*)(LONG index, LONG kind);
using IsButtonEnabledFn = LONG (*)(LONG index);
using InvokeCommandFn = LONG (*)(HWND window, LONG form, const char* data, LONG selector);

constexpr int kImageWidth = 32;
constexpr int kImageHeight = 31;
constexpr LONG kBitmapKind = 2;
constexpr ULONG kTextBufferSize = 1024;

struct LibraryCloser {
  void operator()(HINSTANCE__* module) const noexcept {
    if (module) static_cast<void>(FreeLibrary(module));
  }
};
using Library = std::unique_ptr<HINSTANCE__, LibraryCloser>;

template <class F>
F Entry(const Library& library, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(library.get(), name));
}

}  // namespace

CqemExtensionButtons ReadExtensionButtons(const std::string& path, const QColor& buttonFace) {
  CqemExtensionButtons out;
  Library library(LoadLibraryA(path.c_str()));
  if (!library) return out;
  out.loaded = true;
  const auto count = Entry<GetButtonCountFn>(library, "GetButtonCount");
  const auto text = Entry<GetButtonTextFn>(library, "GetButtonText");
  const auto resource = Entry<GetButtonResourceFn>(library, "GetButtonResource");
  const auto enabled = Entry<IsButtonEnabledFn>(library, "IsButtonEnabled");
  const LONG n = count ? count() : 0;
  out.count = n < 0 ? 0 : (n > kMaxExtensionButtons ? kMaxExtensionButtons : static_cast<int>(n));
  for (int j = 0; enabled && j < out.count; ++j) out.enabled[j] = enabled(j) != 0 ? 1 : 0;
  for (int j = 0; text && j < out.count; ++j) {
    char buffer[kTextBufferSize] = {};
    const LONG length = text(j, buffer, kTextBufferSize);
    // A length that did not fit leaves the buffer as it was: empty.
    out.texts.push_back(length > 0 && static_cast<ULONG>(length) < kTextBufferSize
                            ? QString::fromUtf8(buffer)
                            : QString());
  }
  if (resource && out.count > 0) {
    QImage strip(kImageWidth * out.count, kImageHeight, QImage::Format_ARGB32);
    strip.fill(buttonFace);
    QPainter painter(&strip);
    for (int j = 0; j < out.count; ++j) {
      const LONG id = resource(j, kBitmapKind) & 0xFFFF;
      if (id == 0) continue;
      HBITMAP bitmap = LoadBitmapA(library.get(), MAKEINTRESOURCEA(id));
      if (!bitmap) continue;
      QImage image = platform::ui::BitmapImage(bitmap).convertToFormat(QImage::Format_ARGB32);
      static_cast<void>(DeleteObject(bitmap));
      if (image.isNull()) continue;
      // The top-left pixel's colour is transparent, so the button face shows through it.
      const QImage mask = image.createMaskFromColor(image.pixel(0, 0), Qt::MaskOutColor);
      image.setAlphaChannel(mask);
      painter.drawImage(kImageWidth * j, 0, image.copy(0, 0, kImageWidth, kImageHeight));
    }
    painter.end();
    out.strip = strip;
  }
  return out;
}

std::string ExtensionFileList(const std::string& path, const std::string& name) {
  std::string list = path;
  list.push_back('\0');
  list += name;
  list.push_back('\0');
  list.push_back('\0');
  return list;
}

bool InvokeExtensionCommand(const std::string& libraryPath, HWND window, const std::string& fileList,
                            int index) {
  Library library(LoadLibraryA(libraryPath.c_str()));
  if (!library) return false;
  const auto invoke = Entry<InvokeCommandFn>(library, "InvokeCommand");
  if (!invoke) return false;
  static_cast<void>(invoke(window, 0, fileList.data(), index));
  return true;
}

QString ToolTipText(const QString& text) {
  QString out = text;
  const qsizetype feed = out.indexOf('\n');
  if (feed > 0) out = out.mid(feed + 1);
  return out.left(79);
}
