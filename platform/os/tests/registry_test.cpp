// Registry: .reg storage, value and key functions, the HKCR view, import/export, other processes.
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/folders.h"
#include "platform/os/handles.h"
#include "platform/os/internal/install_relative.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/child_process.h"
#include "platform/os/tests/temp_folder.h"
#include "testing/files.h"
#include "testing/scope_exit.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

// The path is put together on each call, so it follows a change of QEM_ROOT inside a test.
// RootDir() has to end in a slash, because none is added here.
std::string HklmFile() { return platform::RootDir() + "registry/hklm.reg"; }
std::string HkcuFile() { return platform::UserConfigDir() + "hkcu.reg"; }

using platform::testing::FilesIn;
using platform::testing::InChild;
using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;

// Splits each UTF-16 code unit into two bytes, low byte first: U+20AC becomes AC 20. Neither a
// byte-order mark nor a terminator is added, so callers append their own. Surrogates are not
// checked, which lets a test build ill-formed text on purpose.
Bytes Utf16Le(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

// Closes the key at the end of the scope.
class Key {
 public:
  Key() = default;
  explicit Key(HKEY h) : m_h(h) {}
  // A copy would make two owners close the same handle.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    // The handle stays null when nothing was opened, and RegCloseKey must not be called for it:
    // the tests expect it to reject handles it does not know.
    if (m_h) RegCloseKey(m_h);
  }
  // Hands out the slot for an open or create call to fill. A handle already held would be
  // overwritten without being closed, so use each Key for one open only.
  HKEY* Out() { return &m_h; }
  // Lets a Key be passed straight to the Reg functions. The Key still owns the handle, so the
  // result must not outlive it.
  operator HKEY() const { return m_h; }

 private:
  HKEY m_h = nullptr;
};

// Outcome of one query. The type and data mean something only when result is ERROR_SUCCESS.
struct Value {
  LONG result = ERROR_SUCCESS;
  DWORD type = 0;
  Bytes data;
};

// Reads a value in two calls: the first passes no buffer and learns the size, the second fetches
// the bytes. Text comes back with its terminating NUL, so expected strings are built with Sz(). An
// error in the first call returns at once with empty data.
Value Query(HKEY key, const char* name) {
  Value v;
  DWORD size = 0;
  v.result = RegQueryValueExA(key, name, nullptr, &v.type, nullptr, &size);
  if (v.result != ERROR_SUCCESS) return v;
  v.data.resize(size);
  v.result =
      RegQueryValueExA(key, name, nullptr, &v.type, reinterpret_cast<LPBYTE>(v.data.data()), &size);
  // The second call writes the size again; the data is cut to what was really delivered.
  v.data.resize(size);
  return v;
}

// Opens the key just for one query. A failed open is reported in the same field as a failed query,
// so ERROR_FILE_NOT_FOUND can mean a missing key or a missing value.
Value QueryAt(HKEY root, const char* sub, const char* name) {
  Key key;
  Value v;
  v.result = RegOpenKeyExA(root, sub, 0, KEY_READ, key.Out());
  return v.result == ERROR_SUCCESS ? Query(key, name) : v;
}

// The size counts the NUL, as callers of the real API are expected to do: "abc" is stored as 4
// bytes.
LONG SetString(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
  return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

// Passes exactly the bytes given, with no NUL added. Text types therefore need Sz() data, and odd
// lengths can be stored deliberately.
LONG SetBytes(HKEY key, const char* name, DWORD type, const Bytes& data) {
  return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

// Text as the ANSI functions return it, with the NUL as part of the data.
Bytes Sz(const std::string& text) { return text + '\0'; }

// Gives each test empty machine and user hives and checks afterwards that no key handle was left
// open. Handles from Create() belong to the fixture; tests that need a handle closed earlier use a
// local Key or call CloseAll().
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both the state in memory and the files have to go, otherwise values of an earlier test could
    // still be found.
    platform::RegistryReset();
    // The overloads taking an error_code do not throw; a hive file that does not exist yet is the
    // normal case here.
    std::error_code ignored;
    fs::remove(HklmFile(), ignored);
    fs::remove(HkcuFile(), ignored);
    // Taken after the reset, as the baseline that TearDown compares with.
    m_handles = platform::HandleCount();
  }
  void TearDown() override {
    // The fixture's own keys must be closed before the count is compared, or each of them would
    // look like a leak. Local Key objects of the test body are already destroyed by now.
    CloseAll();
    EXPECT_EQ(platform::HandleCount(), m_handles) << "a key handle leaked";
    platform::RegistryReset();
  }

  // Creates HKLM\<sub> (or under root) and keeps it open for the test.
  HKEY Create(const char* sub, HKEY root = HKEY_LOCAL_MACHINE) {
    // The slot is added first so that Out() has somewhere to write. Key can be neither copied nor
    // moved, so the vector holds pointers to it. The check is an EXPECT because ASSERT macros need
    // a function returning void; after a failure the caller gets a null handle.
    m_keys.emplace_back(std::make_unique<Key>());
    EXPECT_EQ(RegCreateKeyExA(root, sub, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              m_keys.back()->Out(), nullptr),
              ERROR_SUCCESS)
        << sub;
    // The caller borrows this handle: it stays valid until CloseAll() and must not be passed to
    // RegCloseKey.
    return *m_keys.back();
  }
  void CloseAll() { m_keys.clear(); }

 private:
  std::size_t m_handles = 0;
  std::vector<std::unique_ptr<Key>> m_keys;
};

// Every value form, laid out as the writer lays it out (so a rewrite must reproduce it).
const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
// Literals are split after \x9F because the following "e" is a hex digit and would be taken into
// the escape. "Broken" is text written as hex(1) since it contains a line feed: 6c 00 31 00 0a 00
// is "l1" and the line break in UTF-16LE. "Wrapped" breaks after 21 bytes: 14 characters of name
// and prefix, 63 of bytes and commas, and the backslash make 78, and one more byte would need 81.
const std::string kEveryForm =
    "[HKEY_LOCAL_MACHINE\\Software\\Quillbox]\n"
    "@=\"default text\"\n"
    "\"Text\"=\"a \\\"quoted\\\" C:\\\\path\"\n"
    "\"Umlaut\"=\"Gr\xC3\xBC\xC3\x9F"
    "e\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Blob\"=hex:01,02,ff\n"
    "\"Empty\"=hex:\n"
    "\"Path\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,5c,00,78,00,00,00\n"
    "\"List\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\n"
    "\"Big\"=hex(b):01,00,00,00,00,00,00,80\n"
    "\"Nothing\"=hex(0):\n"
    "\"Broken\"=hex(1):6c,00,31,00,0a,00,6c,00,32,00,00,00\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Quillbox\\Sub]\n"
    "\"Wrapped\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,\\\n"
    "  15,16,17,18,19\n"
    "\n";
// The hive file holding it: the parent key is a key of its own.
const std::string kEveryFormHive = kHeader + "[HKEY_LOCAL_MACHINE\\Software]\n\n" + kEveryForm;

TEST_F(RegistryTest, ReadsEveryValueFormOfARegFile) {
  WriteWholeFile(HklmFile(), kEveryFormHive);
  struct Case {
    const char* name;
    DWORD type;
    Bytes data;
  };
  // Data containing NULs is given with an explicit length, because building a string from a bare
  // literal stops at the first NUL. The dword 0000002a is expected as 2a 00 00 00, low byte first,
  // and the 12 UTF-16 bytes of "List" shrink to 6 in UTF-8.
  const Case cases[] = {
      {"", REG_SZ, Sz("default text")},
      {"text", REG_SZ, Sz("a \"quoted\" C:\\path")},  // escapes; names ignore case
      {"Umlaut", REG_SZ,
       Sz("Gr\xC3\xBC\xC3\x9F"
          "e")},
      {"COUNT", REG_DWORD, Bytes("\x2a\0\0\0", 4)},
      {"Blob", REG_BINARY, Bytes("\x01\x02\xff")},
      {"Empty", REG_BINARY, Bytes()},
      {"Path", REG_EXPAND_SZ, Sz("%TEMP%\\x")},  // stored UTF-16LE, read as UTF-8
      {"List", REG_MULTI_SZ, Bytes("a\0bc\0\0", 6)},
      {"Big", REG_QWORD, Bytes("\x01\0\0\0\0\0\0\x80", 8)},
      {"Nothing", REG_NONE, Bytes()},
      {"Broken", REG_SZ, Sz("l1\nl2")},
  };
  Key key;
  // The path is spelled in another case than in the file, so this also checks that key lookup
  // ignores case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\quillbox", 0, KEY_READ, key.Out()),
            ERROR_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Value v = Query(key, c.name);
    ASSERT_EQ(v.result, ERROR_SUCCESS);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.data, c.data);
  }
  const Value wrapped = QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Sub", "Wrapped");
  ASSERT_EQ(wrapped.result, ERROR_SUCCESS);
  // 21 bytes from the first line and 5 from the continuation: the backslash joined the two lines
  // without losing or adding a byte.
  EXPECT_EQ(wrapped.data.size(), 26u);
  EXPECT_EQ(static_cast<unsigned char>(wrapped.data.back()), 0x19);
}

TEST_F(RegistryTest, WritingKeepsTheFileAsRegeditWouldWriteIt) {
  WriteWholeFile(HklmFile(), kEveryFormHive);
  // The key already exists in the file, so this opens it and must leave its values alone.
  HKEY key = Create("Software\\Quillbox");
  // A change and its undo: the file must come back byte for byte.
  ASSERT_EQ(SetString(key, "Temporary", "x"), ERROR_SUCCESS);
  // Proves that the write really reached the file; without it, the comparison below would also
  // pass if nothing was ever written. No flush is called, so the file has to be up to date when
  // the set call returns.
  EXPECT_NE(ReadWholeFile(HklmFile()), kEveryFormHive);
  ASSERT_EQ(RegDeleteValueA(key, "Temporary"), ERROR_SUCCESS);
  // The comparison covers the order of keys and values, the escapes, the hex forms and the line
  // wrapping, all of which went through a parse and two rewrites.
  EXPECT_EQ(ReadWholeFile(HklmFile()), kEveryFormHive);
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveAReload) {
  HKEY key = Create("Software\\Quillbox\\RoundTrip");
  Bytes large;
  // 300 bytes run through all 256 byte values, start over at zero, and are long enough to need
  // many wrapped lines.
  for (int i = 0; i < 300; ++i) large.push_back(static_cast<char>(i));
  // Cases picked for what is hard to write as text: quotes and backslashes in names and data, line
  // breaks in a string, a REG_DWORD of only two bytes, an integer type stored high byte first.
  // Each must come back with its exact type and length.
  const struct {
    const char* name;
    DWORD type;
    Bytes data;
  } cases[] = {
      {"", REG_SZ, Sz("default")},
      {"Quotes", REG_SZ, Sz("\\\\server\\share \"x\" ;[y]=z")},
      {"Lines", REG_SZ, Sz("one\r\ntwo")},
      {"Expand", REG_EXPAND_SZ, Sz("%ProgramFiles%\\\xE2\x82\xAC")},
      {"Multi", REG_MULTI_SZ, Bytes("first\0zweit\xC3\xA9\0\0", 15)},
      {"Dword", REG_DWORD, Bytes("\x78\x56\x34\x12", 4)},
      {"OddDword", REG_DWORD, Bytes("\x01\x02", 2)},
      {"Qword", REG_QWORD, Bytes("\1\2\3\4\5\6\7\x08", 8)},
      {"Large", REG_BINARY, large},
      {"BigEndian", REG_DWORD_BIG_ENDIAN, Bytes("\0\0\0\x2a", 4)},
      {"name with \"quote\" and \\", REG_SZ, Sz("v")},
  };
  for (const auto& c : cases)
    ASSERT_EQ(SetBytes(key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
  // The lambda runs once and returns the lines by value; the loop keeps that vector alive, while
  // the stream it was read from is already gone. The limit is checked for every line of the file,
  // not only for hex data.
  for (const std::string& line : [] {
         std::vector<std::string> lines;
         std::istringstream in(ReadWholeFile(HklmFile()));
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }()) {
    EXPECT_LE(line.size(), 80u) << "hex lines wrap like regedit's: " << line;
  }
  // Handles are closed before the state behind them is thrown away. From here on the answers can
  // come only from the file.
  CloseAll();
  platform::RegistryReset();  // as another process would see the file
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value v = QueryAt(HKEY_LOCAL_MACHINE, "software\\quillbox\\roundtrip", c.name);
    ASSERT_EQ(v.result, ERROR_SUCCESS);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(v.data, c.data);
  }
}

TEST_F(RegistryTest, SizeQueriesAndShortBuffers) {
  HKEY key = Create("Software\\Quillbox");
  ASSERT_EQ(SetString(key, "Name", "abc"), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u) << "REG_SZ sizes count the NUL";

  // Filled with other characters, so that the later comparison with "abc" can succeed only if the
  // call wrote both the text and its NUL.
  char buffer[8] = "zzzzzzz";
  // One byte less than the 4 that "abc" and its NUL need.
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u) << "ERROR_MORE_DATA reports the size needed";
  // Exactly the needed size must be enough.
  size = 4;
  EXPECT_EQ(
      RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size),
      ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "abc");
  // A buffer without a size is refused, since the call could not know how much fits. The reverse,
  // a size without a buffer, is the normal size query.
  EXPECT_EQ(
      RegQueryValueExA(key, "Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), nullptr),
      ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
      << "an unset default value does not exist";

  // Text stored without its NUL, or with bytes after it, reads back as one terminated string.
  ASSERT_EQ(RegSetValueExA(key, "NoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3),
            ERROR_SUCCESS);
  // Three bytes went in and four come out: the missing NUL is supplied.
  EXPECT_EQ(Query(key, "NoNul").data, Sz("xyz"));
  ASSERT_EQ(RegSetValueExA(key, "Tail", 0, REG_SZ, reinterpret_cast<const BYTE*>("ab\0junk"), 7),
            ERROR_SUCCESS);
  // Of the seven bytes stored, only those up to the first NUL count as the string.
  EXPECT_EQ(Query(key, "Tail").data, Sz("ab"));
}

TEST_F(RegistryTest, RefusesWhatTheFileCouldNotKeep) {
  HKEY key = Create("Software\\Quillbox");
  // FC and DF are Latin-1 letters but not valid UTF-8. A string has to be convertible to Unicode,
  // while the same bytes are accepted below as REG_BINARY.
  EXPECT_EQ(SetString(key, "Latin1",
                      "Gr\xFC\xDF"
                      "e"),
            ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(SetBytes(key, "Latin1", REG_BINARY,
                     "Gr\xFC\xDF"
                     "e"),
            ERROR_SUCCESS)
      << "binary is binary";
  // A line break is refused in a value name, though it is allowed in string data, which can be
  // written as hex. Key names follow the same rule.
  EXPECT_EQ(SetString(key, "two\nlines", "v"), ERROR_INVALID_PARAMETER);
  // A plain HKEY is enough because the call has to fail; if it opened something after all, the
  // handle count in TearDown would show it.
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "a\nb", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_INVALID_PARAMETER);
  // A null pointer together with a size of 4 promises data that is not there.
  EXPECT_EQ(RegSetValueExA(key, "NullData", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, CreateOpenAndNames) {
  Key created;
  DWORD disposition = 0;
  // One call creates all missing levels of the path, and the disposition describes the last one.
  // The parent "Deep" is opened on its own further down.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Deep\\Er", 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, created.Out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  Key again;
  // Same key in another case and with a trailing backslash: both differences are ignored, so the
  // key is opened and not created a second time.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\QUILLBOX\\deep\\er\\", 0, nullptr, 0,
                            KEY_READ, nullptr, again.Out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  struct Case {
    const char* sub;
    LONG expected;
  };
  // Two kinds of failure are kept apart: a path with an empty part, from a leading or doubled
  // backslash, is malformed, while a well-formed path that leads nowhere is simply not found.
  const Case cases[] = {
      {"Software\\Quillbox\\Deep", ERROR_SUCCESS},
      {"software\\QUILLBOX", ERROR_SUCCESS},
      {"Software\\Quillbox\\Missing", ERROR_FILE_NOT_FOUND},
      {"Software\\\\Quillbox", ERROR_BAD_PATHNAME},
      {"\\Software", ERROR_BAD_PATHNAME},
      {"Software/Quillbox", ERROR_FILE_NOT_FOUND},  // '/' is part of a name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sub);
    Key key;
    // The key was created with the 32-bit view flag and is opened here with the 64-bit one; both
    // must reach the same tree.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, c.sub, 0, KEY_READ | KEY_WOW64_64KEY, key.Out()),
              c.expected);
    if (c.expected != ERROR_SUCCESS) {
      // A failed open has to leave the handle null, or the destructor of Key would try to close
      // it.
      EXPECT_EQ(static_cast<HKEY>(key), nullptr);
    }
  }

  Key relative;
  // The result is a handle of its own that needs its own close, even though it stands for the same
  // key as the first.
  ASSERT_EQ(RegOpenKeyA(created, nullptr, relative.Out()), ERROR_SUCCESS)
      << "null subkey: the key again";
  ASSERT_EQ(SetString(relative, "Where", "deep"), ERROR_SUCCESS);
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Deep\\Er", "where").data, Sz("deep"));
  Key legacy;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quillbox", legacy.Out()), ERROR_SUCCESS);
  // Creating a key is enough to write the user hive; no value was set.
  EXPECT_TRUE(fs::exists(HkcuFile()));
}

TEST_F(RegistryTest, HandlesCarryTheirRights) {
  // The child exists so that the refused deletions below can only be due to missing rights, not to
  // a missing name.
  Create("Software\\Quillbox\\Child");
  Key read, write;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_READ, read.Out()),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_WRITE, write.Out()),
            ERROR_SUCCESS);
  HKEY sub = nullptr;
  EXPECT_EQ(SetString(read, "x", "y"), ERROR_ACCESS_DENIED);
  // The value "x" does not exist yet, but the answer is still ERROR_ACCESS_DENIED: rights are
  // checked before the name is looked up.
  EXPECT_EQ(RegDeleteValueA(read, "x"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExA(read, "New", 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(read, "Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(read, "Child"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetString(write, "x", "y"), ERROR_SUCCESS);
  DWORD size = 0;
  // KEY_WRITE does not include reading, so even the value just written through this handle cannot
  // be queried with it.
  EXPECT_EQ(RegQueryValueExA(write, "x", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(read, "x", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);

  // Two predefined roots that this registry does not serve and one made-up number are all treated
  // alike, as invalid handles.
  for (HKEY bad :
       {HKEY_USERS, HKEY_CURRENT_CONFIG, reinterpret_cast<HKEY>(std::uintptr_t{0x12345670})}) {
    EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  }
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(std::uintptr_t{0x12345670})), ERROR_INVALID_HANDLE);
  // Closing a predefined root counts as a success, unlike closing an unknown handle just above.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(read), ERROR_SUCCESS);
}

TEST_F(RegistryTest, EnumeratesByIndex) {
  HKEY key = Create("Software\\Quillbox\\Enum");
  // Created out of order and in mixed case, to tell sorting by name apart from creation order.
  // Each handle closes at the end of its round.
  for (const char* name : {"beta", "Alpha", "gamma_long_name"}) {
    Key sub;
    ASSERT_EQ(RegCreateKeyA(key, name, sub.Out()), ERROR_SUCCESS);
  }
  ASSERT_EQ(SetString(key, "zeta", "1"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "Eta", "22"), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, "theta", REG_BINARY, "12345678"), ERROR_SUCCESS);

  std::vector<std::string> keys;
  char name[64];
  for (DWORD i = 0;; ++i) {
    // The length is both input and output: the call replaces the buffer size with the length of
    // the name, without the NUL. It must be set again in each round, or the next, longer name
    // would not fit.
    DWORD length = sizeof name;
    FILETIME written{};
    const LONG rc = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, &written);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(length, std::strlen(name));
    // A FILETIME counts 100-nanosecond steps since 1601, so any present-day time has a high half
    // other than zero.
    EXPECT_NE(written.dwHighDateTime, 0u);
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma_long_name"}))
      << "name order, case kept";
  DWORD length = 5;  // "Alpha" needs 6 with its NUL
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);

  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    // Name length and data size are both overwritten by the call and so start fresh in each round.
    DWORD nameLength = sizeof name, type = 0, size = 0;
    const LONG rc = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    values.push_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Eta", "theta"})) << "creation order";
  // Index 2 is "theta" with 8 bytes of data, twice what this buffer holds. The name fits, so the
  // error and the reported size concern the data.
  BYTE data[4];
  DWORD nameLength = sizeof name, size = sizeof data;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &nameLength, nullptr, nullptr, data, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);

  DWORD subKeys = 0, maxSubKey = 0, valueCount = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                             &valueCount, &maxName, &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  // Lengths of names leave out the NUL: 15 is "gamma_long_name" and 5 is "theta". The longest data
  // is the 8 bytes of "theta"; string data does count its NUL, so "22" takes 3.
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSubKey, 15u);
  EXPECT_EQ(valueCount, 3u);
  EXPECT_EQ(maxName, 5u);
  EXPECT_EQ(maxData, 8u);
}

TEST_F(RegistryTest, DeletingKeysAndTrees) {
  Create("Software\\Quillbox\\Tree\\A\\Deep");
  Create("Software\\Quillbox\\Tree\\B");
  HKEY tree = Create("Software\\Quillbox\\Tree");
  ASSERT_EQ(SetString(tree, "v", "1"), ERROR_SUCCESS);
  // A second handle to "Deep", kept open while its tree is deleted below.
  HKEY deep = Create("Software\\Quillbox\\Tree\\A\\Deep");

  EXPECT_EQ(RegDeleteKeyA(tree, "A"), ERROR_ACCESS_DENIED) << "a key with subkeys stays";
  // "B" goes even though the fixture still holds an open handle to it; open handles do not protect
  // a key.
  EXPECT_EQ(RegDeleteKeyA(tree, "B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(tree, "B"), ERROR_FILE_NOT_FOUND);
  // Removes "A" together with "Deep", which the plain delete above refused. The lower-case name
  // matches as well.
  EXPECT_EQ(RegDeleteTreeA(tree, "a"), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(deep, "x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED)
      << "a handle to a deleted key";
  // Only the named subtree went; the value of the key above it is still there.
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Tree", "v").result, ERROR_SUCCESS);

  Create("Software\\Quillbox\\Tree\\C");
  EXPECT_EQ(RegDeleteTreeA(tree, nullptr), ERROR_SUCCESS) << "null subkey empties the key";
  // Starting at 9 makes sure the zeros come from the call and not from the initial values.
  DWORD subKeys = 9, values = 9;
  ASSERT_EQ(RegQueryInfoKeyA(tree, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys + values, 0u);
  EXPECT_EQ(RegDeleteKeyA(tree, ""), ERROR_SUCCESS) << "an empty name deletes the key itself";
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Tree", "v").result,
            ERROR_FILE_NOT_FOUND);
  // Roots can be neither deleted nor emptied, also not through the merged HKCR view.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
    EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(root, nullptr), ERROR_ACCESS_DENIED);
  }
  // Deleting "Tree" must not take its parent along, although no other subkey is left in it.
  Key still;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_READ, still.Out()),
            ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClassesRootMergesUserOverMachine) {
  ASSERT_EQ(SetString(Create("Software\\Classes\\.pdf"), nullptr, "machine.pdf"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(Create("Software\\Classes\\.pdf"), "Content Type", "application/pdf"),
            ERROR_SUCCESS);
  Create("Software\\Classes\\MachineOnly");
  // The user's key differs only in case from the machine's ".pdf", so the merged view has to
  // recognise both as one key.
  ASSERT_EQ(SetString(Create("Software\\Classes\\.PDF", HKEY_CURRENT_USER), nullptr, "user.pdf"),
            ERROR_SUCCESS);
  Create("Software\\Classes\\UserOnly", HKEY_CURRENT_USER);

  EXPECT_EQ(QueryAt(HKEY_CLASSES_ROOT, ".pdf", nullptr).data, Sz("user.pdf"))
      << "the user's value wins";
  // The user's key has no such value, so the machine's shows through: merging works value by
  // value, not key by key.
  EXPECT_EQ(QueryAt(HKEY_CLASSES_ROOT, ".pdf", "content type").data, Sz("application/pdf"));
  // The result alone does not tell a missing key from a missing value; the enumeration below shows
  // that the key is there.
  EXPECT_EQ(QueryAt(HKEY_CLASSES_ROOT, "UserOnly", nullptr).result, ERROR_FILE_NOT_FOUND)
      << "the key exists, its default value does not";

  std::vector<std::string> keys;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(HKEY_CLASSES_ROOT, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    keys.push_back(name);
  }
  // Both spellings of ".pdf" appear as one entry, in the user's spelling, and keys from both hives
  // are sorted into one list.
  EXPECT_EQ(keys, (std::vector<std::string>{".PDF", "MachineOnly", "UserOnly"}));

  Key pdf;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".pdf", 0, KEY_ALL_ACCESS, pdf.Out()), ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(pdf, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 2u) << "default (once) and Content Type";

  // Writes through HKCR go to the machine's classes, even for a key only the user has.
  ASSERT_EQ(SetString(pdf, nullptr, "written.pdf"), ERROR_SUCCESS);
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Classes\\.pdf", nullptr).data,
            Sz("written.pdf"));
  // The user's value is untouched by a write through the merged view.
  EXPECT_EQ(QueryAt(HKEY_CURRENT_USER, "Software\\Classes\\.pdf", nullptr).data, Sz("user.pdf"));
  Key userOnly;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "UserOnly", 0, KEY_ALL_ACCESS, userOnly.Out()),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(userOnly, "x", "1"), ERROR_SUCCESS);
  // The machine had no such key before; the write had to create it there.
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Classes\\UserOnly", "x").data, Sz("1"));
  Key progId;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Quillbox.Document\\CLSID", progId.Out()),
            ERROR_SUCCESS);
  Key check;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Quillbox.Document\\CLSID", 0,
                          KEY_READ, check.Out()),
            ERROR_SUCCESS);
  // Deleting through HKCR reaches the machine's key, including the CLSID subkey created above.
  EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Quillbox.Document"), ERROR_SUCCESS);
  Key gone;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Quillbox.Document", 0, KEY_READ,
                          gone.Out()),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ClassesRootBeforeAnyClassesKeyIsEmpty) {
  // The machine hive now has content but no Software\Classes. The view has to treat that as empty
  // rather than fall back to a key higher up.
  Create("Software\\Other");
  char name[64];
  DWORD length = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(HKEY_CLASSES_ROOT, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS)
      << "HKCR must not show HKLM's own keys";
}

TEST_F(RegistryTest, ImportsRegFiles) {
  const std::string dir = qem::testing::TempPath("import/");
  fs::create_directories(dir);
  // Both values exist beforehand so that the import has something to delete: this one goes with
  // its whole key, "Drop" through a single value line.
  ASSERT_EQ(SetString(Create("Software\\Quillbox\\Old"), "gone", "1"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(Create("Software\\Quillbox"), "Drop", "1"), ERROR_SUCCESS);

  // regedit writes version 5.00 files in UTF-16LE with a byte-order mark.
  const std::u16string unicode =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"[-HKEY_LOCAL_MACHINE\\Software\\Quillbox\\Old]\r\n\r\n"
      u"[HKEY_LOCAL_MACHINE\\Software\\Quillbox]\r\n"
      u"\"Drop\"=-\r\n"
      u"\"Gr\u00FC\u00DFe\"=\"\u20AC\"\r\n"
      u"\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n\r\n"
      u"[HKEY_CLASSES_ROOT\\.qbx]\r\n"
      u"@=\"Quillbox.Document\"\r\n";
  WriteWholeFile(dir + "unicode.reg", "\xFF\xFE" + Utf16Le(unicode));
  ASSERT_TRUE(platform::RegImportFile(dir + "unicode.reg"));
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Old", "gone").result,
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox", "Drop").result, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox",
                    "gr\xC3\xBC\xC3\x9F"
                    "e")
                .data,
            Sz("\xE2\x82\xAC"));
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox", "Path").data, Sz("%A%"));
  // The HKEY_CLASSES_ROOT section of the file lands in the machine's classes, by the same rule as
  // a direct write through HKCR.
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Classes\\.qbx", nullptr).data,
            Sz("Quillbox.Document"));

  // REGEDIT4: text in hex() is in the ANSI code page (UTF-8 here), not UTF-16.
  WriteWholeFile(dir + "old.reg",
                 "REGEDIT4\n\n; a comment\n[HKEY_CURRENT_USER\\Software\\Quillbox]\n"
                 "\"Path\"=hex(2):25,41,25,00\n\"n\"=dword:7\n");
  ASSERT_TRUE(platform::RegImportFile(dir + "old.reg"));
  EXPECT_EQ(QueryAt(HKEY_CURRENT_USER, "Software\\Quillbox", "Path").data, Sz("%A%"));
  // Fewer than eight digits are accepted for a dword: 7 is stored as 07 00 00 00.
  EXPECT_EQ(QueryAt(HKEY_CURRENT_USER, "Software\\Quillbox", "n").data, Bytes("\7\0\0\0", 4));

  // Taken before the bad files so that each of them can be compared with the same state.
  const std::string before = ReadWholeFile(HklmFile());
  // Each holds a good section too: it must not be applied either.
  const std::string good = "[HKEY_LOCAL_MACHINE\\Software\\Partial]\n\"a\"=\"b\"\n";
  // The fault mostly comes after the good section, so an importer that applied lines as it read
  // them would already have changed the hive. "bad dword" has nine digits, more than 32 bits hold;
  // "odd UTF-16" has a single byte where version 5.00 text needs pairs.
  const struct {
    const char* why;
    std::string text;
  } bad[] = {
      {"no header", good},
      {"unknown root", "REGEDIT4\n" + good + "[HKEY_USERS\\X]\n"},
      {"value before key", "REGEDIT4\n\"a\"=\"b\"\n" + good},
      {"bad hex", "REGEDIT4\n" + good + "\"h\"=hex:1,zz\n"},
      {"hex ends in a comma", "REGEDIT4\n" + good + "\"h\"=hex:01,\n"},
      {"bad dword", "REGEDIT4\n" + good + "\"d\"=dword:123456789\n"},
      {"open quote", "REGEDIT4\n" + good + "\"q\"=\"b\n"},
      {"empty key name", "REGEDIT4\n" + good + "[HKEY_LOCAL_MACHINE\\Software\\\\X]\n"},
      {"not UTF-8", "REGEDIT4\n" + good + "\"u\"=\"\xFC\"\n"},
      {"deleting a root", "REGEDIT4\n" + good + "[-HKEY_LOCAL_MACHINE]\n"},
      {"odd UTF-16", "Windows Registry Editor Version 5.00\n" + good + "\"o\"=hex(2):41\n"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.why);
    WriteWholeFile(dir + "bad.reg", c.text);
    // Cleared so that the error checked below must come from this import and not from the round
    // before.
    SetLastError(0);
    EXPECT_FALSE(platform::RegImportFile(dir + "bad.reg"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BADDB));
    EXPECT_EQ(ReadWholeFile(HklmFile()), before);
  }
  // A file that cannot be found is reported differently from one that cannot be parsed.
  EXPECT_FALSE(platform::RegImportFile(dir + "missing.reg"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, ExportThenImportRestoresTheTree) {
  WriteWholeFile(HklmFile(), kEveryFormHive);
  const std::string file = qem::testing::TempPath("export.reg");
  ASSERT_TRUE(platform::RegExportKey(HKEY_LOCAL_MACHINE, "software\\QUILLBOX", file));
  const std::string exported = ReadWholeFile(file);
  // The export starts at the named key, so the section for the parent "Software" that the hive
  // file has is missing here. The path was given in another case, but the stored spelling is
  // written.
  EXPECT_EQ(exported, kHeader + kEveryForm) << "the key's own spelling, every value in its form";
  // Removes the key and its subkeys but not "Software", so the import has only this tree to
  // rebuild for the files to match again.
  EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Quillbox"), ERROR_SUCCESS);
  ASSERT_TRUE(platform::RegImportFile(file));
  EXPECT_EQ(ReadWholeFile(HklmFile()), kEveryFormHive);

  Key sub;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_READ, sub.Out()),
            ERROR_SUCCESS);
  // The section header must hold the full path from the root, although the export was asked for
  // relative to an opened key.
  ASSERT_TRUE(platform::RegExportKey(sub, "Sub", file)) << "from an opened key";
  EXPECT_NE(
      ReadWholeFile(file).find("[HKEY_LOCAL_MACHINE\\Software\\Quillbox\\Sub]\n\"Wrapped\"=hex:00"),
      std::string::npos);
  EXPECT_FALSE(platform::RegExportKey(HKEY_LOCAL_MACHINE, "Software\\Missing", file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  Create("Software\\Classes\\.qbx");
  Create("Software\\Classes\\.usr", HKEY_CURRENT_USER);
  ASSERT_TRUE(platform::RegExportKey(HKEY_CLASSES_ROOT, "", file));
  // The merged view exports under its own root name, with one key from each hive. The root itself
  // gets no section, and keys without values are still listed by their header.
  EXPECT_EQ(ReadWholeFile(file),
            "Windows Registry Editor Version "
            "5.00\n\n[HKEY_CLASSES_ROOT\\.qbx]\n\n[HKEY_CLASSES_ROOT\\.usr]\n\n");
}

TEST_F(RegistryTest, AnotherProcessesWritesAreSeen) {
  HKEY key = Create("Software\\Quillbox");
  ASSERT_EQ(SetString(key, "Owner", "parent"), ERROR_SUCCESS);
  ASSERT_EQ(Query(key, "Owner").data, Sz("parent"));  // cached now
  // The child uses the handle it inherited and reports success through its exit status. Its write
  // changes the file but not the parent's memory.
  EXPECT_EQ(InChild([&] { return SetString(key, "Owner", "child") == ERROR_SUCCESS ? 0 : 1; }), 0);
  // The parent's cached value is out of date by now, so the query has to notice the changed file
  // and read it again.
  EXPECT_EQ(Query(key, "Owner").data, Sz("child"));

  // Two writers at once: the lock and the reload before each write lose none of them.
  const int kEach = 40;
  // Parent and child both run the loop below, told apart by pid: the child writes c0 to c39, the
  // parent p0 to p39, into the same key.
  const pid_t pid = fork();
  for (int i = 0; i < kEach; ++i) {
    const std::string name = (pid == 0 ? "c" : "p") + std::to_string(i);
    // Only the child ends on a failed write, and the parent sees its exit status. A failed write
    // of the parent shows up in the final check as a missing value. The child leaves with _exit so
    // that it does not run the test framework's shutdown or flush buffers copied from the parent.
    if (SetString(key, name.c_str(), name) != ERROR_SUCCESS && pid == 0) _exit(1);
  }
  if (pid == 0) _exit(0);
  int status = 0;
  // All writes of the child must be finished before the values are checked.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // All 80 values must be present; if one side had written the file from an old copy, values of
  // the other would be missing.
  for (int i = 0; i < kEach; ++i) {
    for (const char* side : {"c", "p"}) {
      const std::string name = side + std::to_string(i);
      EXPECT_EQ(Query(key, name.c_str()).data, Sz(name));
    }
  }
  EXPECT_EQ(FilesIn(platform::RootDir() + "registry"),
            (std::vector<std::string>{"hklm.reg", "hklm.reg.lock"}))
      << "no temp file is left behind";
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldFile) {
  HKEY key = Create("Software\\Quillbox");
  ASSERT_EQ(SetString(key, "Kept", "yes"), ERROR_SUCCESS);
  const std::string before = ReadWholeFile(HklmFile());
  // Runs in a child because the limit stays in force for the rest of the process and would disturb
  // later tests.
  const LONG childResult = InChild([&] {
    // The new file cannot grow past 512 bytes: the write fails half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    // By default, exceeding the limit would kill the process with SIGXFSZ. With the signal
    // ignored, the write call returns an error that the registry has to handle.
    const rlimit limit{512, 512};
    setrlimit(RLIMIT_FSIZE, &limit);
    // 4096 characters cannot fit into 512 bytes, so the new hive file is sure to hit the limit.
    const LONG rc = SetString(key, "Huge", std::string(4096, 'x'));
    // Each exit code names the step that went wrong: 1 the write succeeded, 2 the refused value is
    // still in memory, 3 the older value was lost.
    if (rc == ERROR_SUCCESS) return 1;
    if (Query(key, "Huge").result != ERROR_FILE_NOT_FOUND) return 2;  // nor kept in memory
    return Query(key, "Kept").data == Sz("yes") ? 0 : 3;
  });
  EXPECT_EQ(childResult, 0);
  EXPECT_EQ(ReadWholeFile(HklmFile()), before);
  EXPECT_EQ(FilesIn(platform::RootDir() + "registry"),
            (std::vector<std::string>{"hklm.reg", "hklm.reg.lock"}));
}

TEST_F(RegistryTest, AHiveThatDoesNotParseRefusesWrites) {
  const std::string broken =
      "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Quillbox]\n"
      "\"Good\"=\"1\"\nthis line is not .reg syntax\n\"Later\"=\"2\"\n";
  WriteWholeFile(HklmFile(), broken);
  // Reading remains possible for what stands before the broken line.
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox", "Good").data, Sz("1"));
  Key key;
  // Opening with full access succeeds; the refusal comes only with the write itself.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", 0, KEY_ALL_ACCESS, key.Out()),
            ERROR_SUCCESS);
  // Rewriting the file from what was parsed would drop the line that was not understood, so the
  // write is refused.
  EXPECT_EQ(SetString(key, "New", "x"), ERROR_BADDB);
  EXPECT_EQ(ReadWholeFile(HklmFile()), broken) << "nothing of the file is lost";
}

TEST(InstallRelative, TheFolderGivesWayToItsTokenOnlyWhereItIsNamedWhole) {
  using platform::internal::FromInstallRelative;
  using platform::internal::ToInstallRelative;
  const std::string folder = "/opt/quillbox/";
  struct Case {
    const char* text;
    const char* stored;
  };
  // The folder is replaced up to but not including its final slash, so it also matches when named
  // without one. It has to be a whole name: "/opt/quillbox2" goes on differently and
  // "/x/opt/quillbox" starts earlier, so both stay as they are. In a command line each occurrence
  // counts, also after a quote or a space.
  const Case kCases[] = {
      {"/opt/quillbox/qemSEMx", "%QEM_INSTALL_DIR%/qemSEMx"},
      {"/opt/quillbox", "%QEM_INSTALL_DIR%"},
      {"/opt/quillbox/", "%QEM_INSTALL_DIR%/"},
      {"\"/opt/quillbox/qemTray\" -x /opt/quillbox/Data/CRLs/", "\"%QEM_INSTALL_DIR%/qemTray\" -x %QEM_INSTALL_DIR%/Data/CRLs/"},
      {"/opt/quillbox2/qemSEMx", "/opt/quillbox2/qemSEMx"},
      {"/x/opt/quillbox/qemSEMx", "/x/opt/quillbox/qemSEMx"},
      {"deu", "deu"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string stored = ToInstallRelative(c.text, folder);
    EXPECT_EQ(stored, c.stored);
    // Whatever was replaced, or left alone, has to turn back into exactly the same text.
    EXPECT_EQ(FromInstallRelative(stored, folder), c.text);
  }
  // A multi-string: each of its strings is a name of its own.
  const std::string multi("a\0/opt/quillbox/b\0\0", 20);
  // The lengths include the literal's own closing NUL. The result is 4 bytes longer because the
  // token has 17 characters and "/opt/quillbox" has 13.
  EXPECT_EQ(ToInstallRelative(multi, folder), std::string("a\0%QEM_INSTALL_DIR%/b\0\0", 24));
  // With "/" as the folder every absolute path would match, so nothing is replaced.
  EXPECT_EQ(ToInstallRelative("/opt/qemSEMx", "/"), "/opt/qemSEMx") << "the root names every path";
}

TEST_F(RegistryTest, TheInstallationTokenReadsAsTheFolderAndAPrivateRootKeepsPathsWhole) {
  // The stage's own hive names its servers by the token; read, they lie in the installation.
  const std::string install = platform::InstallDir();
  // Written directly to the file, because a value set through the API in this root would not be
  // stored with the token.
  WriteWholeFile(HklmFile(), kHeader + "[HKEY_LOCAL_MACHINE\\Software]\n\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Quillbox]\n"
                                       "\"Server\"=\"%QEM_INSTALL_DIR%/qemSEMx -Embedding\"\n\n");
  HKEY key = Create("Software\\Quillbox");
  // The token stands for the folder without its final slash, while InstallDir() ends in one; hence
  // no slash is added here.
  EXPECT_EQ(Query(key, "Server").data, Sz(install + "qemSEMx -Embedding"));
  // This root is no installation: what it holds is written out whole, for every reader.
  ASSERT_EQ(SetString(key, "Tray", install + "qemTray"), ERROR_SUCCESS);
  const std::string file = ReadWholeFile(HklmFile());
  // Setting "Tray" rewrote the whole hive, so "Server", which was not touched, has lost its token
  // as well.
  EXPECT_EQ(file.find("%QEM_INSTALL_DIR%"), std::string::npos) << file;
  EXPECT_NE(file.find("\"Server\"=\"" + install + "qemSEMx -Embedding\""), std::string::npos) << file;
  platform::RegistryReset();
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox", "Tray").data, Sz(install + "qemTray"));
}

TEST_F(RegistryTest, FollowsQemRoot) {
  ASSERT_EQ(SetString(Create("Software\\Quillbox"), "Where", "first"), ERROR_SUCCESS);
  // These handles belong to the first root and are closed before the root changes.
  CloseAll();
  // Copied into a string because the pointer from getenv may become invalid with the next setenv.
  // The variable has to be set when the test starts: a string cannot be built from null.
  const std::string original = std::getenv("QEM_ROOT");
  const std::string other = qem::testing::TempPath("other-root");
  {
    // The first root comes back also when an assertion ends the test here.
    const qem::testing::ScopeExit restore([&] {
      // Keys created under the second root are closed while that root is still in force, and only
      // then is the first one restored.
      CloseAll();
      setenv("QEM_ROOT", original.c_str(), 1);
    });
    setenv("QEM_ROOT", other.c_str(), 1);
    // No reset is called: the registry has to notice the changed variable by itself and stop
    // answering from the first root.
    EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox", "Where").result,
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetString(Create("Software\\Quillbox"), "Where", "second"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(other + "/registry/hklm.reg"));
  }
  // The value written under the second root has not reached the first one.
  EXPECT_EQ(QueryAt(HKEY_LOCAL_MACHINE, "Software\\Quillbox", "Where").data, Sz("first"));
}

TEST_F(RegistryTest, WideFunctionsConvertText) {
  Key key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quillb\u00F6x", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
            ERROR_SUCCESS);
  const std::u16string text = u"Gr\u00FC\u00DFe \U0001F600";
  // Two zero bytes are one UTF-16 terminator.
  const Bytes wide = Utf16Le(text) + Bytes(2, '\0');
  ASSERT_EQ(RegSetValueExW(key, u"N\u00E4me", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.data()),
                           static_cast<DWORD>(wide.size())),
            ERROR_SUCCESS);
  // Read back through the ANSI functions, the surrogate pair for U+1F600 must come out as one
  // UTF-8 sequence of four bytes, not as two of three. The name is asked for with a capital
  // umlaut, although it was stored with a small one.
  EXPECT_EQ(QueryAt(HKEY_CURRENT_USER, "Software\\Quillb\xC3\xB6x", "N\xC3\x84ME").data,
            Sz("Gr\xC3\xBC\xC3\x9F"
               "e \xF0\x9F\x98\x80"))
      << "stored as UTF-8; Latin-1 letters ignore case too";

  Key opened;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\QUILLB\u00D6X", 0, KEY_READ, opened.Out()),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegQueryValueExW(opened, u"n\u00E4me", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  // The wide functions count bytes, not characters: 8 code units, the emoji taking two of them,
  // plus the terminator make 18.
  EXPECT_EQ(size, wide.size());
  Bytes back(size, '\0');
  ASSERT_EQ(RegQueryValueExW(opened, u"n\u00E4me", nullptr, &type,
                             reinterpret_cast<LPBYTE>(back.data()), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(back, wide);
  const Bytes lone = Utf16Le(u"\xD800");
  EXPECT_EQ(RegSetValueExW(key, u"bad", 0, REG_SZ, reinterpret_cast<const BYTE*>(lone.data()), 2),
            ERROR_NO_UNICODE_TRANSLATION);
}

TEST_F(RegistryTest, ExpandsEnvironmentStrings) {
  setenv("QEM_REG_DIR", "/opt/q", 1);
  // In the fourth case the first name is unknown, so its text is kept and its closing percent sign
  // is free to open the next name: "%QEM_UNSET_VAR" stays and "%QEM_REG_DIR%" becomes "/opt/q". A
  // lone or doubled percent sign is ordinary text.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"%QEM_REG_DIR%\\bin", "/opt/q\\bin"},
      {"%qem_reg_dir%", "/opt/q"},  // any case, as on Windows
      {"%QEM_UNSET_VAR%", "%QEM_UNSET_VAR%"},
      {"%QEM_UNSET_VAR%QEM_REG_DIR%", "%QEM_UNSET_VAR/opt/q"},
      {"100% sure", "100% sure"},
      {"%%", "%%"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[64];
    // The return value counts the NUL, so even the empty string gives 1, and 0 is left to mean
    // failure.
    const DWORD n = ExpandEnvironmentStringsA(c.in, buffer, sizeof buffer);
    EXPECT_EQ(n, std::strlen(c.out) + 1);
    EXPECT_STREQ(buffer, c.out);
  }
  char tiny[4] = "abc";
  // "/opt/q" needs 7 bytes with its NUL and the buffer has 4; it must keep its old content rather
  // than receive a cut-off string.
  EXPECT_EQ(ExpandEnvironmentStringsA("%QEM_REG_DIR%", tiny, sizeof tiny), 7u) << "the size needed";
  EXPECT_STREQ(tiny, "abc");
  EXPECT_EQ(ExpandEnvironmentStringsA(nullptr, tiny, sizeof tiny), 0u);
}

TEST_F(RegistryTest, GetValueChecksTypesAndExpands) {
  setenv("QEM_REG_DIR", "/opt/q", 1);
  HKEY key = Create("Software\\Quillbox");
  ASSERT_EQ(SetString(key, "Exp", "%QEM_REG_DIR%/x", REG_EXPAND_SZ), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, "Text", "t"), ERROR_SUCCESS);
  // Same type but different lengths: a request for a DWORD accepts binary data of exactly 4 bytes
  // and refuses 3.
  ASSERT_EQ(SetBytes(key, "Bin4", REG_BINARY, Bytes("\1\0\0\0", 4)), ERROR_SUCCESS);
  ASSERT_EQ(SetBytes(key, "Bin3", REG_BINARY, Bytes("\1\0\0", 3)), ERROR_SUCCESS);
  // An expanded value is reported as REG_SZ, since it no longer holds variables. That is why
  // asking for REG_EXPAND_SZ needs RRF_NOEXPAND with it and is an invalid parameter without. A
  // wrong type and a right type of wrong length give different errors.
  const struct {
    const char* value;
    DWORD flags;
    LONG result;
    DWORD type;
    Bytes data;
  } cases[] = {
      {"Exp", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Sz("/opt/q/x")},
      {"Exp", RRF_RT_ANY | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ, Sz("%QEM_REG_DIR%/x")},
      {"Exp", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0, {}},
      {"Text", RRF_RT_REG_DWORD, ERROR_UNSUPPORTED_TYPE, 0, {}},
      {"Bin4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, Bytes("\1\0\0\0", 4)},
      {"Bin3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, 0, {}},
      {"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    DWORD type = 0, size = 64;
    char buffer[64] = {};
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Quillbox", c.value, c.flags, &type,
                           buffer, &size),
              c.result);
    // After an error the type and data of the case are only placeholders, so they are not
    // compared.
    if (c.result != ERROR_SUCCESS) continue;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Bytes(buffer, size), c.data);
  }
  DWORD size = 2;
  char small[2];
  EXPECT_EQ(RegGetValueA(key, nullptr, "Exp", RRF_RT_REG_SZ, nullptr, small, &size),
            ERROR_MORE_DATA);
  // "/opt/q/x" is 8 characters plus the NUL; the stored text with the variable in it would be
  // longer.
  EXPECT_EQ(size, 9u) << "sized after expansion";
}

TEST_F(RegistryTest, QueryValueReadsTheDefault) {
  HKEY key = Create("Software\\Quillbox\\Default");
  char buffer[16];
  // This older function takes its size as a signed LONG, unlike the DWORD of the Ex functions.
  LONG size = sizeof buffer;
  ASSERT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Quillbox\\Default", buffer, &size),
            ERROR_SUCCESS);
  // RegQueryValueExA reports ERROR_FILE_NOT_FOUND for the same unset default; here it is a success
  // with an empty string of one byte, the NUL.
  EXPECT_EQ(size, 1) << "an unset default reads as \"\"";
  EXPECT_STREQ(buffer, "");
  // An empty name and a null name both mean the default value; it is set here with the one and
  // read below without any name.
  ASSERT_EQ(SetString(key, "", "value"), ERROR_SUCCESS);
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueA(key, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "value");
  EXPECT_EQ(size, 6);
  size = sizeof buffer;
  // Only the missing value is forgiven; a missing key is still an error.
  EXPECT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, "Software\\Missing", buffer, &size),
            ERROR_FILE_NOT_FOUND);
}

}  // namespace
