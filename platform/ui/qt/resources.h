// Icons and bitmaps of a module by resource id, from the Qt resources the module carries.
//
// A module's icon <id> is the Qt resource ":/qem/<module>/icons/<id>.png" (or ".xpm"), its bitmap
// <id> ":/qem/<module>/bitmaps/<id>.png" (or ".xpm"), where <module> is the module's file name
// without folder and ".so" ("qemTrayLib"), the program's name for a null instance. A library
// registers its resources while it is loaded (qt_add_resources). Handles are tokens of the
// process's handle table; the images behind them (images.h) can be used on any thread.
// Failures return null and set the last error: ERROR_RESOURCE_NAME_NOT_FOUND (no such
// resource, or a name that is not a MAKEINTRESOURCE id), ERROR_MOD_NOT_FOUND (unknown module),
// ERROR_INVALID_HANDLE (DestroyIcon, DeleteObject of an unknown handle).
#pragma once

#include "platform/os/export.h"
#include "platform/ui/ui_types.h"

#define IMAGE_BITMAP 0u
#define IMAGE_ICON 1u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_SHARED 0x8000u

#ifndef ERROR_RESOURCE_NAME_NOT_FOUND
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#endif

using HGDIOBJ = void*;

// A shared icon: every call for the same icon answers the same handle, and DestroyIcon leaves it.
QEM_PLATFORM_API HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) noexcept;
// IMAGE_ICON or IMAGE_BITMAP (then an HBITMAP); an icon is shared with LR_SHARED (as LoadIconA
// gives it), else the caller's own until DestroyIcon. cx and cy are accepted and not used.
QEM_PLATFORM_API HANDLE LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy,
                                   UINT fuLoad) noexcept;
QEM_PLATFORM_API HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) noexcept;
// TRUE for any icon handle; only an icon of LoadImageA without LR_SHARED goes.
QEM_PLATFORM_API BOOL DestroyIcon(HICON hIcon) noexcept;
// Deletes a bitmap of LoadBitmapA / LoadImageA.
QEM_PLATFORM_API BOOL DeleteObject(HGDIOBJ ho) noexcept;
