// The manager's properties and product information sheets (tray commands 0x1700 and 0x16nn):
// a CqemPropertySheet titled with the product caption, " - " and the choice's text, with the
// pages CqemKernelSheetPages names, in that order. Pages not built yet are left out.
#pragma once

#include <QWidget>

#include "platform/os/types.h"
#include "platform/ui/ui_types.h"

class CqemOptionsClient;
class CqemTokenEntry;

// The page of that run-time class name, or null for a name this build has no page for (and for
// a reader or card page without its reader or card).
QWidget* CqemCreateSheetPage(const char* name, QWidget* parent, CqemOptionsClient* options,
                             CqemTokenEntry* reader = nullptr);

// Runs the sheet of the command modally over the kernel window; OK applies every page that
// writes options. IDOK, IDCANCEL, or 0 when the command names no sheet.
int CqemShowManagerSheet(HWND kernelWindow, UINT command, CqemOptionsClient* options = nullptr);
