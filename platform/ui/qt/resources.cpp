// Module icons and bitmaps from Qt resources, handed out as handle-table tokens.
#include "platform/ui/qt/resources.h"

#include "platform/os/fault.h"
#include "platform/ui/qt/images.h"

#include <QFile>
#include <QString>

#include <map>
#include <mutex>
#include <string>

#include "platform/os/handles.h"
#include "platform/os/last_error.h"
#include "platform/os/library.h"
#include "platform/os/process.h"

namespace {

// Turns a module handle and an integer resource id into a Qt resource path, loads the picture
// found there and stores it in the process's handle table, whose token is given out as HICON or
// HBITMAP. The load functions meet in ResourcePath, which sets the last error itself when it
// returns an empty path, so callers just pass the failure on. Shared icons are also remembered by
// path in one map under a mutex, and their handles stay in the table; private icons and bitmaps
// leave it through DestroyIcon and DeleteObject. IconImage and BitmapImage lead back from a handle
// to the Qt object.
class IconObject final : public platform::HandleObject {
 public:
  IconObject(QIcon image, bool isShared) : icon(std::move(image)), shared(isShared) {}
  QIcon icon;
  // Fixed at creation; DestroyIcon reads it to decide whether the handle may be erased.
  bool shared;
};

// Shared icons by resource path: LoadIconA hands out one handle per icon, as Windows does.
struct SharedIcons {
  std::mutex lock;
  std::map<QString, HICON> icons;
};

SharedIcons& Shared() {
  static SharedIcons shared;
  return shared;
}

class BitmapObject final : public platform::HandleObject {
 public:
  explicit BitmapObject(QImage picture) : image(std::move(picture)) {}
  QImage image;
};

// "qemTrayLib" for ".../qemTrayLib.so"; empty with the last error set for an unknown module.
std::string ModuleName(HINSTANCE instance) {
  char path[4096];
  const DWORD length = GetModuleFileNameA(instance, path, sizeof path);
  if (length == 0 || length >= sizeof path) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return {};
  }
  std::string name(path, length);
  // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole string is kept.
  name = name.substr(name.find_last_of('/') + 1);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
    name.resize(name.size() - 3);
  return name;
}

// The resource file of the module's icon or bitmap <id>, or "" with the last error set.
QString ResourcePath(HINSTANCE instance, LPCSTR name, const char* kind) {
  // The id travels in the pointer value itself, so a real string must be turned away before the
  // cast below.
  if (!name || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  const std::string module = ModuleName(instance);
  if (module.empty()) return {};
  const unsigned id = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
  // Id 101 of qemTrayLib with kind "icons" gives ":/qem/qemTrayLib/icons/101", tried first with
  // ".png", then with ".xpm".
  const QString base = QStringLiteral(":/qem/%1/%2/%3")
                           .arg(QString::fromStdString(module), QLatin1String(kind))
                           .arg(id);
  for (const char* extension : {".png", ".xpm"}) {
    const QString path = base + QLatin1String(extension);
    if (QFile::exists(path)) return path;
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return {};
}

template <class T>
T Insert(std::shared_ptr<platform::HandleObject> object) {
  const DWORD token = platform::HandleInsert(std::move(object));
  return reinterpret_cast<T>(static_cast<std::uintptr_t>(token));
}

DWORD Token(const void* handle) {
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}

// The icon of a resource path: the one shared handle, or a new private one.
HICON LoadIconFrom(HINSTANCE instance, LPCSTR name, bool shared) noexcept {
  // This function is noexcept, so an exception that got out would end the process; it becomes a
  // null handle with an error instead.
  try {
    const QString path = ResourcePath(instance, name, "icons");
    if (path.isEmpty()) return nullptr;
    if (!shared) return Insert<HICON>(std::make_shared<IconObject>(QIcon(path), false));
    SharedIcons& icons = Shared();
    // Held across both lookup and insertion, so two threads asking for the same new icon cannot
    // create two handles.
    std::lock_guard lock(icons.lock);
    // operator[] adds a null entry for a new path; if the insertion below throws, that null stays
    // and the next call tries again.
    HICON& icon = icons.icons[path];
    if (!icon) icon = Insert<HICON>(std::make_shared<IconObject>(QIcon(path), true));
    return icon;
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

}  // namespace

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) noexcept {
  return LoadIconFrom(hInstance, lpIconName, true);
}

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) noexcept {
  try {
    const QString path = ResourcePath(hInstance, lpBitmapName, "bitmaps");
    if (path.isEmpty()) return nullptr;
    QImage image(path);
    // The resource exists but could not be decoded as an image; callers get the same error as for
    // a missing one.
    if (image.isNull()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return Insert<HBITMAP>(std::make_shared<BitmapObject>(std::move(image)));
  } catch (...) {
    platform::NoteCaught(__func__);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int, int, UINT fuLoad) noexcept {
  if (type == IMAGE_ICON) return LoadIconFrom(hInst, name, (fuLoad & LR_SHARED) != 0);
  // LR_SHARED has no effect here: each bitmap load makes a new handle that needs its own
  // DeleteObject.
  if (type == IMAGE_BITMAP) return LoadBitmapA(hInst, name);
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL DestroyIcon(HICON hIcon) noexcept {
  const auto icon = platform::HandleGet<IconObject>(Token(hIcon));
  if (!icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A shared icon stays: other callers hold the same handle.
  if (!icon->shared) platform::HandleErase(Token(hIcon));
  return TRUE;
}

BOOL DeleteObject(HGDIOBJ ho) noexcept {
  if (!platform::HandleGet<BitmapObject>(Token(ho))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  platform::HandleErase(Token(ho));
  return TRUE;
}

namespace platform::ui {

// Returns a QIcon by value, so the caller's copy stays usable after the handle is destroyed; an
// unknown handle gives a null QIcon.
QIcon IconImage(HICON icon) {
  const auto found = platform::HandleGet<IconObject>(Token(icon));
  return found ? found->icon : QIcon();
}

QImage BitmapImage(HBITMAP bitmap) {
  const auto found = platform::HandleGet<BitmapObject>(Token(bitmap));
  return found ? found->image : QImage();
}

}  // namespace platform::ui
