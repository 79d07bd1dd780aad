// The value conventions the token modules' exports share: result slots, data ids, byte and text
// values, and the module's own folder.
#pragma once

#include <string>

#include "platform/automation/variant.h"
#include "platform/os/types.h"

namespace qem::token {

// Stores status in the result slot (when there is one) and returns it.
DWORD Store(LONG* plResult, DWORD status);
// The kernel sends ids such as 0x80001140 as VT_I4: their 32 bits are the id.
bool DataId(const VARIANT& key, DWORD& id);
// The bytes of a byte value; empty when it holds none.
std::string Bytes(const VARIANT& value);
DWORD PutBytes(VARIANT* out, const std::string& bytes);
// A text or number answer: 0 when the out value is null or cannot be cleared.
DWORD PutText(VARIANT* out, const std::string& text, DWORD ok);
DWORD PutNumber(VARIANT* out, LONG number);
// The text of a VT_BSTR value (UTF-8); empty for other types.
std::string TextOf(const VARIANT& value);
// The folder of the module's own file, with its trailing separator.
std::string ModuleFolder();

}  // namespace qem::token
