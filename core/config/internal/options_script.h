// File mode of the options client: values read from the registry script instead of the object.
//
// The script is a registry export read as an ini file: the section of option id is
// "HKEY_LOCAL_MACHINE\SOFTWARE\Quillbox\Options\0x" plus eight lower-case hex digits, the entry
// is "Value" with its quotes, numbers are written "dword:" plus eight hex digits.
#pragma once

#include "core/base/byte_string.h"

namespace qem::options {

// The file-mode switch of the kernel build's script: its entry for 0x80000000 was read, is not
// empty and holds a number other than 0.
bool ReadScriptSwitch(const CqemString& script) noexcept;

// A boolean or numeric option: 0x21000001 with the number; 0 (value 0) when the section or
// entry is missing or empty; 0xE100FFFA when memory runs out.
DWORD ReadScriptNumber(const CqemString& script, DWORD id, DWORD& value) noexcept;

// A text option. Kernel build: doubled backslashes fold into one, then every "%INSTALLDIR%" is
// replaced by libraryFolder or, without one, every "%TEMP%" by the temporary folder. Connector
// build: the text as written; id 48 reads nothing and answers the temporary folder plus
// "qemData/CRLs/" with the temporary-folder call's result (its length, 0 when it failed).
// Otherwise 0x21000001 with the text, 0 (empty) when missing or empty, 0xE100FFFA without memory.
DWORD ReadScriptText(const CqemString& script, DWORD id, const CqemString& libraryFolder,
                     CqemString& value) noexcept;

// The temporary folder with its trailing separator into out: its length, or 0 (out empty) when
// the system cannot give it.
DWORD GetTempFolder(CqemString& out) noexcept;

}  // namespace qem::options
