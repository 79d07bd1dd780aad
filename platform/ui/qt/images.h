// The Qt images behind the icon and bitmap handles of resources.h.
#pragma once

#include <QIcon>
#include <QImage>

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

namespace platform::ui {

// The image behind a handle; a null icon or image for an unknown one.
QEM_PLATFORM_API QIcon IconImage(HICON icon);
QEM_PLATFORM_API QImage BitmapImage(HBITMAP bitmap);

}  // namespace platform::ui
