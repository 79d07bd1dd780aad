// The registrar: registry scripts of COM servers, with a replacement table, run forwards or back.
//
// The script language is the registrar's: a hive (HKCR, HKCU, HKLM or their long names) holds
// keys in braces; a key is a name (bare or in single quotes, '' for a quote) with an optional
// default value `= s 'text'` and an optional brace block of keys and values `val name = s
// 'text'` or `val name = d 'number'`. A key may be marked NoRemove (never deleted; only what
// it holds is), ForceRemove (deleted with its subtree before it is written) or Delete
// (deleted on registration, ignored on unregistration). %NAME% is replaced from the table
// before the script is read, %% gives one %, and %MODULE% is the running program's path unless
// the table names it. Registration writes every key and value; unregistration deletes every
// key not marked NoRemove with its subtree and, inside NoRemove keys, the values the script
// names.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/ole_types.h"
#include "platform/os/export.h"

namespace platform {

using ScriptReplacements = std::vector<std::pair<std::string, std::string>>;

// S_OK; DISP_E_EXCEPTION for a script that does not parse or names an unknown replacement
// (nothing written then); the registry's failure as HRESULT_FROM_WIN32 (registration stops
// there; unregistration goes on and answers the first failure). Keys already absent are no
// failure.
QEM_PLATFORM_API HRESULT RunRegistryScript(std::string_view script,
                                           const ScriptReplacements& replacements,
                                           bool registering) noexcept;

// What registering a type library writes, without a type library to serve:
// HKCR\TypeLib\{libid}\<major>.<minor> = description, its 0\linux64 = path, FLAGS = 0 and
// HELPDIR = the folder of path. Unregistering removes the version key and then the library's
// key when nothing else is left in it.
QEM_PLATFORM_API HRESULT RegisterTypeLibKey(const GUID& libid, WORD major, WORD minor,
                                            std::string_view description,
                                            std::string_view path) noexcept;
QEM_PLATFORM_API HRESULT UnregisterTypeLibKey(const GUID& libid, WORD major,
                                              WORD minor) noexcept;

}  // namespace platform
