// Tests of CqemString's file, time and temporary-name members.
#include "core/base/byte_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/base/der_cursor.h"
#include "platform/os/file.h"
#include "platform/os/time.h"
#include "testing/command.h"
#include "testing/files.h"
#include "testing/other_user.h"
#include "testing/scope_exit.h"

namespace {

namespace fs = std::filesystem;

// Runs the members of CqemString that reach the operating system: loading and saving files,
// writing to an open handle, making temporary files, reading the clock and finding the running
// program. The file tests work below one temporary folder and check the return code and the
// resulting bytes separately, since a call can report the right code and still leave the wrong
// file. A failed system call comes back with 0xEFFF in the high word and the system error in the
// low word, so a test compares either the whole code or only that it lies above 0xEFFF0000.
std::string Tmp() { return qem::testing::TestTempDir().string(); }
using qem::testing::ReadWholeFile;
using qem::testing::WriteWholeFile;

// Copies by length, so zero bytes inside the string survive. An empty string takes the other
// branch because its data pointer can be null.
std::string Bytes(const CqemString& s) {
  return s.GetLength() ? std::string(reinterpret_cast<const char*>(s.GetData()), s.GetLength())
                       : std::string();
}

TEST(ByteStringFiles, LoadFileRanges) {
  const std::string path = Tmp() + "/ten.bin";
  WriteWholeFile(path, "0123456789");
  struct Case {
    DWORD offset, maxLength;
    const char* bytes;
  };
  // A maxLength of 0 means up to the end of the file, and a larger one than the rest is clipped:
  // {0, 20} gives the ten bytes there are. An offset at the end (10) or behind it (20) still
  // succeeds and empties the string.
  const Case kCases[] = {{0, 0, "0123456789"},  {3, 0, "3456789"}, {3, 4, "3456"},
                         {0, 20, "0123456789"}, {10, 0, ""},       {20, 5, ""}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.offset) + "/" + std::to_string(c.maxLength));
    CqemString s("old");
    EXPECT_EQ(s.LoadFile(path.c_str(), c.offset, c.maxLength), 1u);
    EXPECT_EQ(Bytes(s), c.bytes);
  }
  const std::string empty = Tmp() + "/empty.bin";
  WriteWholeFile(empty, "");
  CqemString kept("kept");
  // An empty file also returns 1 but leaves the string as it was, unlike an offset behind the end
  // of a file that has bytes.
  EXPECT_EQ(kept.LoadFile(empty.c_str()), 1u);
  EXPECT_EQ(Bytes(kept), "kept");
  // The low word 2 is the system's code for a file that was not found. The failed calls here do
  // not have their effect on the text checked, only their codes.
  EXPECT_EQ(kept.LoadFile((Tmp() + "/missing").c_str()), 0xEFFF0002u);
  EXPECT_EQ(kept.LoadFile(nullptr), QEM_E_INVALID_PARAMETER);
}

TEST(ByteStringFiles, SaveFileDispositions) {
  const std::string path = Tmp() + "/out.bin";
  const CqemString abc("abc"), de("de");
  struct Case {
    const char* name;
    bool existsBefore;
    // A reference, so the table copies no string. The CqemString() temporary in it lives as long
    // as kCases, because braces initialise the aggregate.
    const CqemString& data;
    DWORD disposition;
    DWORD result;
    const char* after;  // null: no file
  };
  const Case kCases[] = {
      {"create always replaces", true, de, CREATE_ALWAYS, QEM_S_OK, "de"},
      {"create always creates", false, de, CREATE_ALWAYS, QEM_S_OK, "de"},
      {"open always appends", true, de, OPEN_ALWAYS, QEM_S_OK, "abcde"},
      {"open always creates", false, de, OPEN_ALWAYS, QEM_S_OK, "de"},
      {"open existing appends", true, de, OPEN_EXISTING, QEM_S_OK, "abcde"},
      {"open existing needs a file", false, de, OPEN_EXISTING, 0xEFFF0002u, nullptr},
      {"truncate existing", true, de, TRUNCATE_EXISTING, QEM_S_OK, "de"},
      {"truncate needs a file", false, de, TRUNCATE_EXISTING, 0xEFFF0002u, nullptr},
      {"create new", false, de, CREATE_NEW, QEM_S_OK, "de"},
      {"create new refuses", true, de, CREATE_NEW, 0xEFFF0050u, "abc"},
      {"empty string, file still replaced", true, CqemString(), CREATE_ALWAYS, QEM_S_OK, ""},
      {"unknown disposition", true, de, 9, QEM_E_INVALID_PARAMETER, "abc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removing a missing file is no error, so each case starts either from "abc" or from no file,
    // whatever the case before it left.
    fs::remove(path);
    if (c.existsBefore) WriteWholeFile(path, "abc");
    EXPECT_EQ(c.data.SaveFile(path.c_str(), c.disposition), c.result);
    if (c.after)
      EXPECT_EQ(ReadWholeFile(path), c.after);
    else
      EXPECT_FALSE(fs::exists(path));
  }
  // No temporary file stays behind.
  std::size_t files = 0;
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the comparison adds 1 for a name that begins so and 0 for another.
  for (const auto& entry : fs::directory_iterator(Tmp()))
    files += entry.path().filename().string().rfind(".~qem", 0) == 0;
  EXPECT_EQ(files, 0u);
  EXPECT_EQ(abc.SaveFile(nullptr, CREATE_ALWAYS), QEM_E_INVALID_PARAMETER);
}

TEST(ByteStringFiles, SaveFileWritesTheElementUnderTheCursor) {
  CqemString der;
  // A DER SEQUENCE: tag 0x30, length 3, then the content 02 01 05, itself an INTEGER of value 5.
  // With the cursor on it, the save skips the two header bytes and writes the three content bytes.
  ASSERT_EQ(der.SetBytes("\x30\x03\x02\x01\x05", 5), 1u);
  CqemDerCursor cursor;
  ASSERT_EQ(cursor.ReadNext(der), 0x30);
  const std::string path = Tmp() + "/content.bin";
  EXPECT_EQ(der.SaveFile(path.c_str(), CREATE_ALWAYS, &cursor), QEM_S_OK);
  EXPECT_EQ(ReadWholeFile(path), std::string("\x02\x01\x05", 3));
  const CqemString shorter("0");
  // The cursor still describes three bytes behind a two-byte header, which a string of one byte
  // cannot hold. The call has to refuse before it touches the file, as the next check shows.
  EXPECT_EQ(shorter.SaveFile(path.c_str(), CREATE_ALWAYS, &cursor), QEM_E_INVALID_PARAMETER);
  EXPECT_EQ(ReadWholeFile(path), std::string("\x02\x01\x05", 3));
}

TEST(ByteStringFiles, SaveFileReportsAFailedWrite) {
  const CqemString data("payload");
  // Opening /dev/full works but each write to it fails for lack of space, so the error can come
  // only from the write and has to reach the caller.
  EXPECT_EQ(data.SaveFile("/dev/full", OPEN_EXISTING), 0xEFFF0000u | ERROR_DISK_FULL);
}

TEST(ByteStringFiles, FailedReplaceKeepsTheOldFile) {
  // A replacing save whose temporary file cannot be made leaves the old file as it was.
  const CqemString data("payload");
  const std::string folder = Tmp() + "/locked";
  fs::create_directories(folder);
  const std::string path = folder + "/keep.txt";
  WriteWholeFile(path, "old contents");
  // Without the write permission no file can be created in the folder, while keep.txt itself stays
  // writable. A save that wrote straight into the old file would therefore succeed here and fail
  // the test.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // Writable again after a skip or a failed assertion, so the test main can remove the folder.
  const qem::testing::ScopeExit writable([&] {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::owner_all, ignored);
  });
  const std::string probe = folder + "/probe";
  // If the probe can be created, the permissions do not hold for this user and the real check
  // would prove nothing, so it moves to a child process.
  if (std::ofstream(probe)) {
    fs::remove(probe);
    // Folder permissions do not bind root: the case runs again, as an ordinary user in a user
    // namespace of its own, so it runs where the suite runs as root too.
    ASSERT_EQ(std::getenv("QEM_ORDINARY_USER_RUN"), nullptr) << "folder permissions do not bind this user";
    std::string why;
    const auto command = qem::testing::AsOrdinaryUser(
        {"env", "QEM_ORDINARY_USER_RUN=1", fs::read_symlink("/proc/self/exe").string(),
         "--gtest_filter=ByteStringFiles.FailedReplaceKeepsTheOldFile"},
        why);
    // An empty command means no ordinary user could be set up, and why then tells the reason.
    ASSERT_FALSE(command.empty()) << why;
    const auto run = qem::testing::RunCommand(command);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The exit code alone is not enough, since a run whose filter matches no test can end with 0
    // too; the summary has to show that one test passed.
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
    return;
  }
  EXPECT_GT(data.SaveFile(path.c_str(), CREATE_ALWAYS), 0xEFFF0000u);
  EXPECT_EQ(ReadWholeFile(path), "old contents");
}

TEST(ByteStringFiles, WriteToHandle) {
  const std::string path = Tmp() + "/handle.bin";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The 9 is neither of the expected counts, so a call that leaves written alone is noticed.
  DWORD written = 9;
  EXPECT_EQ(CqemString().WriteToHandle(file, &written), 1u);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(CqemString("xyz").WriteToHandle(file, &written), 1u);
  EXPECT_EQ(written, 3u);
  CloseHandle(file);
  EXPECT_EQ(ReadWholeFile(path), "xyz");
  // The count pointer may be null, and the bad handle still gives an error code.
  EXPECT_GT(CqemString("x").WriteToHandle(INVALID_HANDLE_VALUE, nullptr), 0xEFFF0000u);
}

TEST(ByteStringFiles, TemporaryFileNames) {
  CqemString name;
  // The call does not only build a name: the file exists afterwards, so the test has to remove it.
  ASSERT_EQ(name.SetTempFileName("qem"), QEM_S_OK);
  EXPECT_TRUE(fs::exists(name.GetText()));
  fs::remove(name.GetText());

  const std::string folder = Tmp() + "/temps";
  fs::create_directories(folder);
  CqemString inFolder(folder.c_str());
  // The text already in the string is the folder, and the argument gives the start of the file
  // name. The leading backslash acts as a separator and is no part of the name, so the file starts
  // with "sig" and lies directly in temps.
  ASSERT_EQ(inFolder.SetTempFileName("\\sig"), QEM_S_OK);
  EXPECT_EQ(fs::path(inFolder.GetText()).parent_path(), fs::path(folder));
  EXPECT_EQ(fs::path(inFolder.GetText()).filename().string().rfind("sig", 0), 0u);
  EXPECT_TRUE(fs::exists(inFolder.GetText()));

  CqemString missing((Tmp() + "/no-such-folder").c_str());
  EXPECT_GT(missing.SetTempFileName("/x"), 0xEFFF0000u);
}

TEST(ByteStringFiles, CurrentTimeAsDerText) {
  SYSTEMTIME before{};
  GetSystemTime(&before);
  CqemString utc, generalized;
  // The argument 1 gives the form with a two-digit year, YYMMDDHHMMSSZ with 13 characters; 0 gives
  // the four-digit year, YYYYMMDDHHMMSSZ with 15. The Z marks UTC, which is why the year is
  // compared with GetSystemTime and not with local time.
  ASSERT_EQ(utc.SetCurrentTime(1), 1u);
  ASSERT_EQ(generalized.SetCurrentTime(0), 1u);
  ASSERT_EQ(utc.GetLength(), 13u);
  ASSERT_EQ(generalized.GetLength(), 15u);
  EXPECT_EQ(utc.GetText()[12], 'Z');
  EXPECT_EQ(generalized.GetText()[14], 'Z');
  EXPECT_EQ(std::string(generalized.GetText(), 4), std::to_string(before.wYear));
  EXPECT_EQ(std::string(utc.GetText(), 2), std::to_string(before.wYear).substr(2));
}

TEST(ByteStringFiles, ModuleFileAndFolder) {
  const fs::path program = fs::read_symlink("/proc/self/exe");
  CqemString file, folder;
  // A null module stands for the running program, whose path the /proc link gives independently.
  ASSERT_EQ(file.SetModuleFileName(nullptr), 1u);
  EXPECT_EQ(fs::path(file.GetText()), program);
  ASSERT_EQ(folder.SetModuleDirectory(nullptr), 1u);
  // The folder keeps its final slash, so a file name can be appended directly.
  EXPECT_EQ(std::string(folder.GetText()), program.parent_path().string() + "/");
  EXPECT_EQ(file.SetModuleFileName(reinterpret_cast<HMODULE>(0x7777)),
            0xEFFF0000u | ERROR_MOD_NOT_FOUND);
}

}  // namespace
