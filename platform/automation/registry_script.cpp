// The registrar: replacement, a small parser into a key tree, and the tree written or removed.
#include "platform/automation/registry_script.h"

#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/automation/internal/guard.h"
#include "platform/automation/internal/key_names.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"

namespace platform {
namespace {

using automation::ComFailure;

// Turns a registrar script into registry changes in three stages: Replace fills in the %name%
// parts, Parser builds a tree of hives, keys and values, and Register or Unregister walks that
// tree. The tree is complete before the registry is touched, so a malformed script changes
// nothing. Registering stops at the first error by throwing ComFailure, while unregistering goes
// on and returns the first error. The type library functions reach the same registry helpers
// without a script.
struct Value {
  std::string name;  // empty: the key's default value
  bool isNumber = false;
  std::string text;
  DWORD number = 0;
};

// Register acts on ForceRemove (delete the tree, then write it) and Delete (delete only).
// Unregister acts on NoRemove, which keeps the key, and skips Delete. A key without a mark is
// merged into what exists when registering and removed with its whole tree when unregistering.
enum class Mark { None, NoRemove, ForceRemove, Delete };

struct Key {
  std::string name;
  Mark mark = Mark::None;
  std::vector<Value> values;
  std::vector<Key> keys;
};

struct Hive {
  HKEY root;
  std::vector<Key> keys;
};

[[noreturn]] void Malformed() { throw ComFailure{DISP_E_EXCEPTION}; }

// Replaces each %name% in one pass; inserted text is not scanned again, so a % inside a value
// stays. %% gives one %. The table is searched before the built-in MODULE, so a caller can supply
// its own; any other unknown name is malformed.
std::string Replace(std::string_view script, const ScriptReplacements& table) {
  std::string out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '%') {
      out += script[i];
      continue;
    }
    const std::size_t end = script.find('%', i + 1);
    if (end == std::string_view::npos) Malformed();
    const std::string_view name = script.substr(i + 1, end - i - 1);
    i = end;
    if (name.empty()) {
      out += '%';
      continue;
    }
    bool found = false;
    for (const auto& [key, value] : table) {
      if (EqualsNoCase(key, name)) {
        out += value;
        found = true;
        break;
      }
    }
    if (found) continue;
    if (!EqualsNoCase(name, "MODULE")) Malformed();
    char program[4096];
    const DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) throw ComFailure{E_UNEXPECTED};
    out.append(program, length);
  }
  return out;
}

// A recursive descent parser over borrowed text: the script must outlive it, while the hives it
// returns own their strings. AtEnd accepts the end of the text, whereas Peek and Token throw
// there, so a missing } ends in an error rather than an endless loop.
class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  std::vector<Hive> Script() {
    std::vector<Hive> hives;
    while (!AtEnd()) {
      const std::string name = Token();
      Hive hive{RootOf(name), {}};
      Expect('{');
      while (!Peek('}')) hive.keys.push_back(ParseKey());
      Expect('}');
      hives.push_back(std::move(hive));
    }
    return hives;
  }

 private:
  static HKEY RootOf(std::string_view name) {
    if (EqualsNoCase(name, "HKCR") || EqualsNoCase(name, "HKEY_CLASSES_ROOT"))
      return HKEY_CLASSES_ROOT;
    if (EqualsNoCase(name, "HKCU") || EqualsNoCase(name, "HKEY_CURRENT_USER"))
      return HKEY_CURRENT_USER;
    if (EqualsNoCase(name, "HKLM") || EqualsNoCase(name, "HKEY_LOCAL_MACHINE"))
      return HKEY_LOCAL_MACHINE;
    Malformed();
  }

  // Reads an optional mark, the name, an optional default value and an optional block. For
  // example, NoRemove CLSID { 'X' = s 'Text' } gives a NoRemove key with one child X whose default
  // value is Text.
  Key ParseKey() {
    Key key;
    std::string name = Token();
    if (EqualsNoCase(name, "NoRemove")) key.mark = Mark::NoRemove;
    if (EqualsNoCase(name, "ForceRemove")) key.mark = Mark::ForceRemove;
    if (EqualsNoCase(name, "Delete")) key.mark = Mark::Delete;
    if (key.mark != Mark::None) name = Token();
    key.name = std::move(name);
    if (Peek('=')) {
      Expect('=');
      key.values.push_back(ParseData(""));
    }
    if (Peek('{')) {
      Expect('{');
      while (!Peek('}')) {
        SkipSpace();
        // Only a bare val starts a named value; a quoted 'val' is a subkey of that name, which is
        // why SkipSpace records the quote.
        if (!m_quoted && IsWord("val")) {
          Token();
          Value value;
          const std::string valueName = Token();
          Expect('=');
          key.values.push_back(ParseData(valueName));
        } else {
          key.keys.push_back(ParseKey());
        }
      }
      Expect('}');
    }
    return key;
  }

  Value ParseData(const std::string& name) {
    const std::string type = Token();
    const std::string data = Token();
    Value value;
    value.name = name;
    if (EqualsNoCase(type, "s")) {
      value.text = data;
    } else if (EqualsNoCase(type, "d")) {
      char* end = nullptr;
      // Base 0 follows the prefix: 16 and 0x10 both give 16, and 010 gives 8. Text left over, as
      // in 12x, is malformed.
      const unsigned long number = std::strtoul(data.c_str(), &end, 0);
      if (data.empty() || *end) Malformed();
      value.isNumber = true;
      value.number = static_cast<DWORD>(number);
    } else {
      Malformed();
    }
    return value;
  }

  void SkipSpace() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
      ++m_pos;
    m_quoted = m_pos < m_text.size() && m_text[m_pos] == '\'';
  }
  bool AtEnd() {
    SkipSpace();
    return m_pos >= m_text.size();
  }
  bool Peek(char c) {
    SkipSpace();
    if (m_pos >= m_text.size()) Malformed();
    return m_text[m_pos] == c;
  }
  void Expect(char c) {
    if (!Peek(c)) Malformed();
    ++m_pos;
  }
  // The next bare word, without consuming it, equals word.
  bool IsWord(std::string_view word) {
    const std::size_t end = m_pos + word.size();
    return end < m_text.size() && EqualsNoCase(m_text.substr(m_pos, word.size()), word) &&
           std::isspace(static_cast<unsigned char>(m_text[end]));
  }
  // Quoted text may be empty and may hold spaces, braces and =; a doubled quote stands for one, so
  // 'it''s' gives it's. A bare token ends before a space, brace or = and cannot be empty, so a }
  // where a name is due is malformed.
  std::string Token() {
    SkipSpace();
    if (m_pos >= m_text.size()) Malformed();
    std::string out;
    if (m_text[m_pos] == '\'') {
      for (++m_pos;; ++m_pos) {
        if (m_pos >= m_text.size()) Malformed();
        if (m_text[m_pos] == '\'') {
          if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\'') {
            out += '\'';
            ++m_pos;
            continue;
          }
          ++m_pos;
          return out;
        }
        out += m_text[m_pos];
      }
    }
    while (m_pos < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_pos])) &&
           m_text[m_pos] != '{' && m_text[m_pos] != '}' && m_text[m_pos] != '=')
      out += m_text[m_pos++];
    if (out.empty()) Malformed();
    return out;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_quoted = false;
};

HRESULT FromWin32(LONG rv) { return rv == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rv); }
bool Absent(LONG rv) { return rv == ERROR_FILE_NOT_FOUND || rv == ERROR_PATH_NOT_FOUND; }

void ThrowIf(LONG rv) {
  if (rv != ERROR_SUCCESS) throw ComFailure{FromWin32(rv)};
}

void WriteValue(HKEY key, const Value& value) {
  if (value.isNumber) {
    ThrowIf(RegSetValueExA(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD)));
    return;
  }
  // The size of a REG_SZ value counts the terminator: abc is stored as 4 bytes.
  ThrowIf(RegSetValueExA(key, value.name.empty() ? nullptr : value.name.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(value.text.c_str()),
                         static_cast<DWORD>(value.text.size() + 1)));
}

// Creates or opens the key, writes its values, then recurses with its full name as the children's
// path. A failure throws, and whatever was written until then stays.
void Register(HKEY root, const std::string& path, const Key& key) {
  const std::string name = path.empty() ? key.name : path + "\\" + key.name;
  if (key.mark == Mark::ForceRemove || key.mark == Mark::Delete) {
    const LONG rv = RegDeleteTreeA(root, name.c_str());
    if (rv != ERROR_SUCCESS && !Absent(rv)) ThrowIf(rv);
    if (key.mark == Mark::Delete) return;
  }
  HKEY handle = nullptr;
  ThrowIf(RegCreateKeyExA(root, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                          nullptr));
  // Closes the key on every way out, including a throw from a value or a child.
  const std::unique_ptr<std::remove_pointer_t<HKEY>, decltype(&RegCloseKey)> owner(handle,
                                                                                 &RegCloseKey);
  for (const Value& value : key.values) WriteValue(handle, value);
  for (const Key& child : key.keys) Register(root, name, child);
}

// Without NoRemove the key goes with everything below it, including entries the script never
// named, so a script has to mark shared keys such as CLSID NoRemove. With the mark, the children
// are handled first, then the values the script lists are deleted and the key itself stays.
void Unregister(HKEY root, const std::string& path, const Key& key, HRESULT& first) {
  if (key.mark == Mark::Delete) return;
  const std::string name = path.empty() ? key.name : path + "\\" + key.name;
  // Absent entries are no error, so unregistering twice succeeds. Only the first real failure is
  // kept, and the work goes on.
  auto note = [&](LONG rv) {
    if (rv != ERROR_SUCCESS && !Absent(rv) && SUCCEEDED(first)) first = FromWin32(rv);
  };
  if (key.mark != Mark::NoRemove) {
    note(RegDeleteTreeA(root, name.c_str()));
    return;
  }
  for (const Key& child : key.keys) Unregister(root, name, child, first);
  HKEY handle = nullptr;
  const LONG opened = RegOpenKeyExA(root, name.c_str(), 0, KEY_ALL_ACCESS, &handle);
  if (opened != ERROR_SUCCESS) {
    note(opened);
    return;
  }
  for (const Value& value : key.values)
    note(RegDeleteValueA(handle, value.name.empty() ? nullptr : value.name.c_str()));
  RegCloseKey(handle);
}

std::string TypeLibKey(const GUID& libid) { return "TypeLib\\" + automation::GuidText(libid); }

std::string VersionKey(const GUID& libid, WORD major, WORD minor) {
  // Both numbers are written in hexadecimal, so major 1 and minor 10 become 1.a. The longest text,
  // ffff.ffff, needs 10 bytes with its terminator.
  char version[16];
  std::snprintf(version, sizeof version, "%x.%x", major, minor);
  return TypeLibKey(libid) + "\\" + version;
}

}  // namespace

HRESULT RunRegistryScript(std::string_view script, const ScriptReplacements& replacements,
                          bool registering) noexcept {
  return automation::Guard([&] {
    const std::string text = Replace(script, replacements);
    const std::vector<Hive> hives = Parser(text).Script();
    HRESULT first = S_OK;
    for (const Hive& hive : hives)
      for (const Key& key : hive.keys) {
        // When registering, first stays S_OK: Register reports a failure by throwing out of these
        // loops.
        if (registering)
          Register(hive.root, "", key);
        else
          Unregister(hive.root, "", key, first);
      }
    return first;
  });
}

HRESULT RegisterTypeLibKey(const GUID& libid, WORD major, WORD minor,
                           std::string_view description, std::string_view path) noexcept {
  return automation::Guard([&] {
    const std::string version = VersionKey(libid, major, minor);
    const std::string file(path);
    const std::size_t slash = file.find_last_of('/');
    // /usr/lib/a.tlb gives /usr/lib; a path without a slash gives an empty folder.
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
    Key key{version, Mark::None, {Value{"", false, std::string(description)}}, {}};
    key.keys.push_back(Key{"0", Mark::None, {}, {Key{"linux64", Mark::None, {Value{"", false, file}}, {}}}});
    key.keys.push_back(Key{"FLAGS", Mark::None, {Value{"", false, "0"}}, {}});
    key.keys.push_back(Key{"HELPDIR", Mark::None, {Value{"", false, folder}}, {}});
    Register(HKEY_CLASSES_ROOT, "", key);
    return S_OK;
  });
}

HRESULT UnregisterTypeLibKey(const GUID& libid, WORD major, WORD minor) noexcept {
  return automation::Guard([&] {
    const LONG rv = RegDeleteTreeA(HKEY_CLASSES_ROOT, VersionKey(libid, major, minor).c_str());
    if (rv != ERROR_SUCCESS && !Absent(rv)) return FromWin32(rv);
    // The library's key goes with its last version.
    const std::string library = TypeLibKey(libid);
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, library.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
      return S_OK;
    DWORD subkeys = 0, values = 0;
    const LONG info = RegQueryInfoKeyA(handle, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                       nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    // Other versions are subkeys, so the library key goes only when nothing is left in it. The
    // counts start at 0, so without the test of info a failed query would pass for an empty key.
    if (info == ERROR_SUCCESS && subkeys == 0 && values == 0)
      RegDeleteKeyA(HKEY_CLASSES_ROOT, library.c_str());
    return S_OK;
  });
}

}  // namespace platform
