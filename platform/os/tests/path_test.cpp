// Path forms, well-known folders and the buffer rules their callers test.
#include "platform/os/path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "platform/os/file.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnv;

// Runs the Windows path and folder functions on real files and folders, and checks the returned
// length, the text and the last error. The fixture notes the current directory before a test and
// goes back to it afterwards, so a test may change it freely. Expected paths start from m_real
// where a function reports the resolved folder, and from m_folder where it keeps the text it was
// given. Tests that depend on environment variables set them through ScopedEnv for a limited
// scope.
class PathTest : public platform::testing::TempFolderTest {
 protected:
  void SetUp() override {
    // Must come first: m_real is made from m_folder, and canonical throws for a path that does not
    // exist.
    TempFolderTest::SetUp();
    m_cwd = fs::current_path();
    // The fixture folder may itself sit behind a link (/tmp): compare against its real path.
    m_real = fs::canonical(m_folder).string();
  }
  void TearDown() override {
    // Leaves the test's folder before the base class's TearDown, so the next test does not start
    // in a directory that may be gone.
    fs::current_path(m_cwd);
    TempFolderTest::TearDown();
  }
  fs::path m_cwd;
  std::string m_real;
};

// Every function with Windows' buffer rule, called through one shape.
struct BufferCase {
  const char* name;
  // Buffer first, then size, whatever order the function itself has; the lambdas in the table
  // reorder the arguments and add the input file where one is needed.
  std::function<DWORD(char*, DWORD)> call;
};

TEST_F(PathTest, BufferRulesOfEveryPathFunction) {
  Write(Path("file.txt"), "x");
  const std::string file = Path("file.txt");
  const BufferCase kCases[] = {
      {"GetTempPathA", [](char* b, DWORD n) { return GetTempPathA(n, b); }},
      {"GetCurrentDirectoryA", [](char* b, DWORD n) { return GetCurrentDirectoryA(n, b); }},
      {"GetFullPathNameA",
       [&](char* b, DWORD n) { return GetFullPathNameA(file.c_str(), n, b, nullptr); }},
      {"GetShortPathNameA",
       [&](char* b, DWORD n) { return GetShortPathNameA(file.c_str(), b, n); }},
      {"GetWindowsDirectoryA", [](char* b, DWORD n) { return GetWindowsDirectoryA(b, n); }},
      {"GetSystemDirectoryA", [](char* b, DWORD n) { return GetSystemDirectoryA(b, n); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The two kinds of answer differ by one. For a text of 10 characters, size 0 or 10 answers 11,
    // the size needed with the NUL, and writes nothing; size 11 answers 10, the length without it.
    const DWORD needed = c.call(nullptr, 0);
    ASSERT_GT(needed, 1u) << "size 0 asks for the size, NUL included";
    // The filler shows both a write into a buffer that is too small and one past the needed size.
    std::string buffer(needed + 8, '#');
    EXPECT_EQ(c.call(buffer.data(), needed - 1), needed) << "one short: the size again";
    EXPECT_EQ(buffer, std::string(needed + 8, '#')) << "a buffer too small stays untouched";
    EXPECT_EQ(c.call(buffer.data(), needed), needed - 1)
        << "exactly enough: the length without NUL";
    EXPECT_EQ(std::strlen(buffer.c_str()), needed - 1);
    EXPECT_EQ(buffer[needed], '#');
    EXPECT_EQ(c.call(buffer.data(), MAX_PATH), needed - 1);
  }
}

// None of these paths is created first, so the results can only come from the text and the current
// directory. Backslashes become slashes, repeated separators merge into one, and ".." at the root
// stays at the root.
TEST_F(PathTest, FullPathNamesResolveByText) {
  // The relative rows resolve against this directory. It is set through m_folder but expected back
  // as m_real, with links resolved.
  ASSERT_TRUE(SetCurrentDirectoryA(m_folder.c_str()));
  struct Case {
    std::string input;
    std::string full;
    const char* filePart;  // null: none
  };
  const Case kCases[] = {
      {"a\\b\\..\\c.txt", m_real + "/a/c.txt", "c.txt"},
      {"./x", m_real + "/x", "x"},
      {"/x/./y/../z/", "/x/z/", nullptr},
      {"/x//y", "/x/y", "y"},
      {"/..", "/", nullptr},
      {"\\x\\y.", "/x/y.", "y."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    char buffer[MAX_PATH];
    // Starts non-null, so the null expected for a path that ends in a separator must have been
    // written by the call.
    char* filePart = reinterpret_cast<char*>(1);
    const DWORD length = GetFullPathNameA(c.input.c_str(), MAX_PATH, buffer, &filePart);
    EXPECT_EQ(length, c.full.size());
    EXPECT_EQ(std::string(buffer), c.full);
    if (c.filePart) {
      ASSERT_NE(filePart, nullptr);
      EXPECT_STREQ(filePart, c.filePart);
      // The file part points into the caller's buffer rather than to a string of its own.
      EXPECT_GE(filePart, buffer);
    } else {
      EXPECT_EQ(filePart, nullptr);
    }
  }
  // An empty name answers 0 with an error, which a caller can tell from a size request, whose
  // answer is above 0.
  EXPECT_EQ(GetFullPathNameA("", MAX_PATH, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(PathTest, CanonicalPathsSeeThroughLinksAndDots) {
  fs::create_directories(Path("real/inner"));
  Write(Path("real/inner/f.txt"), "x");
  fs::create_directory_symlink(Path("real/inner"), Path("link"));
  struct Case {
    std::string a, b;
    bool same;
  };
  // "link/../inner/f.txt" goes through the link to real/inner, up to real and down again; striking
  // out "link/.." as text would give an "inner" in the fixture folder, which does not exist. A
  // missing folder followed by ".." still resolves, and two empty paths do not count as the same
  // path.
  const Case kCases[] = {
      {Path("link/f.txt"), Path("real/inner/f.txt"), true},
      {Path("link\\f.txt"), Path("real/inner/f.txt"), true},
      {Path("real/inner/../inner/./f.txt"), Path("real/inner/f.txt"), true},
      {Path("link/../inner/f.txt"), Path("real/inner/f.txt"),
       true},  // ".." after a link leaves its target
      {Path("link/"), Path("real/inner"), true},
      {Path("real/missing/../inner/f.txt"), Path("real/inner/f.txt"), true},
      {Path("link/new.txt"), Path("real/inner/new.txt"), true},     // a file yet to be made
      {Path("real/inner/F.TXT"), Path("real/inner/f.txt"), false},  // case matters here
      {Path("real/inner"), Path("real"), false},
      {"", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(platform::IsSamePath(c.a, c.b), c.same);
  }
  EXPECT_EQ(platform::CanonicalPath(Path("link/f.txt")), m_real + "/real/inner/f.txt");
  EXPECT_EQ(platform::CanonicalPath(Path("link/")), m_real + "/real/inner");
  // Only the separators change; the letter case stays as it was.
  EXPECT_EQ(platform::NormalizeSeparators("Data\\qemOID.ini"), "Data/qemOID.ini");
}

// There are no 8.3 names here: the answer is the full path with links resolved, and the file has
// to exist.
TEST_F(PathTest, ShortPathIsTheCanonicalPathOfAnExistingFile) {
  fs::create_directory(Path("real"));
  Write(Path("real/f.txt"), "x");
  fs::create_directory_symlink(Path("real"), Path("link"));
  char buffer[MAX_PATH];
  const std::string expected = m_real + "/real/f.txt";
  // The link leads to real, ".." back to the fixture folder and the link to real again, so the
  // result is real/f.txt.
  EXPECT_EQ(GetShortPathNameA((m_folder + "\\link\\..\\link\\f.txt").c_str(), buffer, MAX_PATH),
            expected.size());
  EXPECT_EQ(std::string(buffer), expected);

  std::strcpy(buffer, Path("link/f.txt").c_str());
  EXPECT_EQ(GetShortPathNameA(buffer, buffer, MAX_PATH), expected.size()) << "in place";
  EXPECT_EQ(std::string(buffer), expected);

  // Cleared first, so an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(GetShortPathNameA(Path("real/missing.txt").c_str(), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A missing file in an existing folder and a missing folder give different errors.
  EXPECT_EQ(GetShortPathNameA(Path("nope/missing.txt").c_str(), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(PathTest, TemporaryFolderAndNames) {
  {
    ScopedEnv tmp("TMPDIR", m_folder.c_str());
    char buffer[MAX_PATH];
    // TMPDIR is given without a trailing slash; the function adds one, hence the extra character.
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), m_folder.size() + 1);
    EXPECT_EQ(std::string(buffer), m_folder + "/");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    char buffer[MAX_PATH];
    GetTempPathA(MAX_PATH, buffer);
    EXPECT_STREQ(buffer, "/tmp/");
  }

  // The files stay on disk while the loop runs, so a number already used must not come back; a
  // repeated name would leave fewer than 50 in the set.
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    char name[MAX_PATH];
    // Number 0 asks the function to choose one. It returns its choice, from which the expected
    // name is rebuilt below.
    const UINT number = GetTempFileNameA(m_folder.c_str(), "sig2", 0, name);
    ASSERT_NE(number, 0u);
    const std::string text = name;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", number);
    EXPECT_EQ(text, m_folder + "/sig" + hex + ".tmp")
        << "three characters of the prefix, hex, .tmp";
    EXPECT_TRUE(Exists(text)) << "number 0: the file is created";
    EXPECT_EQ(fs::file_size(text), 0u);
    names.insert(text);
  }
  EXPECT_EQ(names.size(), 50u);

  // The output may be the folder buffer itself; the folder may use backslashes.
  char shared[MAX_PATH];
  std::strcpy(shared, (m_folder + "\\").c_str());
  // The folder is read from the same buffer the result overwrites. Its trailing backslash must end
  // up as the single slash before "qem".
  ASSERT_NE(GetTempFileNameA(shared, "qem", 0, shared), 0u);
  EXPECT_EQ(std::string(shared).rfind(m_folder + "/qem", 0), 0u);
  EXPECT_TRUE(Exists(shared));

  char name[MAX_PATH];
  // A prefix shorter than three characters is used whole, and the given number comes back
  // unchanged.
  EXPECT_EQ(GetTempFileNameA(m_folder.c_str(), "x", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::string(name), m_folder + "/x1A2B.tmp");
  EXPECT_FALSE(Exists(name)) << "a given number only forms the name";

  SetLastError(0);
  EXPECT_EQ(GetTempFileNameA(Path("nope").c_str(), "sig", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  // A folder of MAX_PATH characters leaves no room for a file name, which is reported differently
  // from a missing folder.
  const std::string deep(MAX_PATH, 'd');
  EXPECT_EQ(GetTempFileNameA(deep.c_str(), "sig", 0, name), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

TEST_F(PathTest, CurrentDirectory) {
  fs::create_directory(Path("Data"));
  Write(Path("Data/qemOID.ini"), "[OID]");
  ASSERT_TRUE(SetCurrentDirectoryA((m_folder + "\\Data\\").c_str()));
  char buffer[MAX_PATH];
  // The 5 is the length of "/Data".
  EXPECT_EQ(GetCurrentDirectoryA(MAX_PATH, buffer), m_real.size() + 5);
  EXPECT_EQ(std::string(buffer), m_real + "/Data") << "no trailing separator";
  ASSERT_TRUE(SetCurrentDirectoryA(".."));
  // Found only because relative names now start from the parent folder.
  EXPECT_EQ(GetFileAttributesA("Data\\qemOID.ini"), FILE_ATTRIBUTE_NORMAL);

  // Naming a file as the directory gives another error than naming nothing that exists.
  SetLastError(0);
  EXPECT_FALSE(SetCurrentDirectoryA("Data\\qemOID.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(SetCurrentDirectoryA("missing"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PathTest, WindowsAndSystemFolders) {
  // QEM_ROOT must be set, since the string is built straight from getenv's result.
  const std::string windows = std::string(std::getenv("QEM_ROOT")) + "/windows";
  char buffer[MAX_PATH + 1];
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), windows.size());
  EXPECT_EQ(std::string(buffer), windows);
  // The 9 is the length of "/system32".
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), windows.size() + 9);
  EXPECT_EQ(std::string(buffer), windows + "/system32");
  // Callers find the fonts by cutting the system folder's last component.
  const std::string system = buffer;
  char fonts[MAX_PATH];
  // Accepts S_FALSE as well as S_OK: the folder need not exist, only its name matters here.
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_FONTS, nullptr, SHGFP_TYPE_CURRENT, fonts) >= 0, true);
  // Cutting "/system32" leaves the windows folder, to which "/Fonts" is added.
  EXPECT_EQ(system.substr(0, system.rfind('/')) + "/Fonts", std::string(fonts));
}

TEST_F(PathTest, ShellFoldersFollowXdg) {
  const std::string home = Path("home");
  fs::create_directory(home);
  ScopedEnv homeVar("HOME", home.c_str());
  // Each variable covers one rule: a set value is used, an unset one falls back to a folder below
  // HOME (.local/share), a relative one is ignored in favour of the default, and a trailing slash
  // is dropped from the result.
  ScopedEnv config("XDG_CONFIG_HOME", Path("config").c_str());
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  ScopedEnv documents("XDG_DOCUMENTS_DIR", "relative/ignored");  // XDG values must be absolute
  ScopedEnv desktop("XDG_DESKTOP_DIR", Path("desk/").c_str());
  const std::string root = std::getenv("QEM_ROOT");
  const std::string windows = root + "/windows";
  struct Case {
    int csidl;
    std::string path;
  };
  const Case kCases[] = {
      {CSIDL_APPDATA, Path("config")},
      {CSIDL_LOCAL_APPDATA, home + "/.local/share"},
      {CSIDL_PERSONAL, home + "/Documents"},
      {CSIDL_DESKTOPDIRECTORY, Path("desk")},
      {CSIDL_TEMPLATES, home + "/Templates"},
      {CSIDL_COMMON_APPDATA, root + "/ProgramData"},
      {CSIDL_PROGRAM_FILES, root + "/ProgramFiles"},
      {CSIDL_WINDOWS, windows},
      {CSIDL_SYSTEM, windows + "/system32"},
      {CSIDL_FONTS, windows + "/Fonts"},
      {CSIDL_COMMON_PROGRAMS, root + "/ProgramData/Start Menu/Programs"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, root + "/Users/Public/Desktop"},
      {CSIDL_PROFILES, root + "/Users"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // Old text in the buffer shows up a call that reports a folder without writing it.
    char path[MAX_PATH] = "stale";
    if (c.csidl != CSIDL_WINDOWS) {  // the test main made that one; others start missing
      // Deletes whole folders, ProgramData and Users below QEM_ROOT among them, so that variable
      // has to name a root made for tests.
      fs::remove_all(c.path);
      EXPECT_EQ(SHGetFolderPathA(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_FALSE)
          << "a missing folder is named but reported";
      EXPECT_EQ(std::string(path), c.path);
      // This function has only TRUE and FALSE to answer with, so a missing folder it was not asked
      // to create is a failure.
      EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, FALSE));
    }
    // With the create flag the folder is made together with its missing parents, as .local/share
    // needs, and the answer changes from S_FALSE to S_OK. The plain query after it then succeeds.
    EXPECT_EQ(
        SHGetFolderPathA(nullptr, c.csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path),
        S_OK);
    EXPECT_TRUE(fs::is_directory(c.path));
    EXPECT_TRUE(SHGetSpecialFolderPathA(nullptr, path, c.csidl, FALSE));
    EXPECT_EQ(std::string(path), c.path);
  }
  char path[MAX_PATH] = "stale";
  // An unknown folder number is refused and the buffer emptied, so a caller that ignores the
  // result does not go on with the old text.
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x7F, nullptr, SHGFP_TYPE_CURRENT, path), E_INVALIDARG);
  EXPECT_STREQ(path, "");
}

}  // namespace
