// Qt's own messages (its warnings about the platform, connections, painting) in the suite's
// form: one "quillbox: qt: <text>" line on standard error, as the platform layer notes a caught
// fault (platform/os/fault.h). Messages known to be harmless on the current platform say
// nothing: the offscreen platform of tests and headless runs answers every window call it does
// not implement ("This plugin does not support raise()", "... propagateSizeHints()") with one.
//
// Every QCoreApplication of a program that links this library installs the handler when it is
// made (a startup function of the library), so each program and server of the suite speaks
// only its own lines without a call of its own.
#pragma once

#include <QtGlobal>

#include <string>

#include "platform/os/export.h"

class QMessageLogContext;
class QString;

namespace platform::ui {

// Installs the handler for this process (again after another was installed); never throws.
QEM_PLATFORM_API void InstallQtMessageLog() noexcept;

// The line the handler writes for a message (with its line end), or empty when the message is
// a known harmless one.
QEM_PLATFORM_API std::string QtMessageLine(QtMsgType type, const char* category,
                                           const QString& text);

}  // namespace platform::ui
