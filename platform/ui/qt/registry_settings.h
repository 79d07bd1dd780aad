// QSettings over the platform's registry, for the tendering programs: the user scope is
// HKEY_CURRENT_USER\Software\<organisation>\<application>, the system scope the same path under
// HKEY_LOCAL_MACHINE. Groups are subkeys; a value is REG_SZ, REG_DWORD for integers and bools.
//
// Qt keeps a settings format in files: each QSettings here also has a small marker file in a
// folder private to the process, which only names the registry key it stands for. A QSettings
// reads its keys from the registry when it is made and after its own or another instance's write
// in this process; writes of other processes are seen by the next QSettings made after Qt's
// cache of that key is released (when no QSettings of the process holds it).
#pragma once

#include <memory>

#include <QSettings>
#include <QString>

#include "platform/os/export.h"

namespace platform::ui {

// The format, registered on first use (GUI or not, any thread).
QEM_PLATFORM_API QSettings::Format RegistrySettingsFormat();

// A QSettings of the format for the scope, organisation and application; user scope falls back
// to the machine's values as QSettings does. Needs a QCoreApplication.
QEM_PLATFORM_API std::unique_ptr<QSettings> OpenRegistrySettings(QSettings::Scope scope,
                                                                 const QString& organisation,
                                                                 const QString& application);

}  // namespace platform::ui
