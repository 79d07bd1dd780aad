// File handles and whole-file operations keep the Windows results callers test for.
#include "platform/os/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/descriptor_io.h"
#include "platform/os/file_stamp.h"
#include "platform/os/file_system.h"
#include "platform/os/stream_pair.h"
#include "platform/os/last_error.h"
#include "platform/os/sysinfo.h"
#include "platform/os/time.h"
#include "platform/os/tests/temp_folder.h"

namespace {

using platform::testing::ScopedHandle;
namespace fs = std::filesystem;

constexpr DWORD kRW = GENERIC_READ | GENERIC_WRITE;
// Denies nothing to others. An open that passes this can still be refused by the share mode of a
// handle already open, since the check runs in both directions.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Passes no security attributes and no template. The caller owns the result: wrap it in a
// ScopedHandle or call CloseHandle. A refusal comes back as INVALID_HANDLE_VALUE with the cause in
// the last error, so read that before making another call.
HANDLE Open(const std::string& path, DWORD access, DWORD share, DWORD disposition,
            DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Reads from the current file pointer, not from the start, so callers seek first when they want
// the whole file. The loop ends on a zero count or on a failed read alike; a failure therefore
// shows up as shorter text.
std::string ReadAll(HANDLE h) {
  std::string out;
  char buffer[64];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
  return out;
}

// A short write counts as failure even when WriteFile itself reports success, so a true result
// means the full text went out at the current pointer and moved it on by that length.
bool WriteText(HANDLE h, const std::string& text) {
  DWORD put = 0;
  return WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr) &&
         put == text.size();
}

// Root passes over permission bits, so checks that expect a refusal from a file's mode are skipped
// for it.
bool IsRoot() { return geteuid() == 0; }

class FileTest : public platform::testing::TempFolderTest {};

// Runs the five dispositions against a missing and an existing file, and checks three results for
// each: whether a handle comes back, the last error, and what the file holds after the handle is
// closed.
TEST_F(FileTest, DispositionsOnExistingAndMissingFiles) {
  struct Case {
    const char* name;
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;          // last error afterwards, success or failure
    const char* content;  // file content afterwards; null: no file
  };
  const Case kCases[] = {
      {"create new, missing", CREATE_NEW, false, true, 0, ""},
      {"create new, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"create always, missing", CREATE_ALWAYS, false, true, 0, ""},
      {"create always, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open existing, existing", OPEN_EXISTING, true, true, 0, "old"},
      {"open always, missing", OPEN_ALWAYS, false, true, 0, ""},
      {"open always, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
       nullptr},
      {"truncate existing, existing", TRUNCATE_EXISTING, true, true, 0, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("file.txt");
    // Clears what the previous row left, so a "missing" row really starts without the file.
    // Removing a name that is not there is no error here.
    std::filesystem::remove(path);
    if (c.exists) Write(path, "old");
    // A marker no row expects. Successful opens must overwrite the last error as well: rows with
    // error 0 would fail on 12345 if success left it alone.
    SetLastError(12345);
    {
      // The last error is read while the handle is still open, so closing it cannot disturb the
      // value. The handle is gone at the end of the block, before the content is looked at.
      ScopedHandle h(Open(path, kRW, 0, c.disposition));
      EXPECT_EQ(h.valid(), c.opens);
      EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(Exists(path), c.content != nullptr);
    // A null content means the row expects no file, so there is nothing to read, and comparing a
    // string with a null pointer would be undefined.
    if (c.content) {
      EXPECT_EQ(Read(path), c.content);
    }
  }
}

TEST_F(FileTest, OpenFailuresNameTheirCause) {
  struct Case {
    const char* name;
    std::string path;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    DWORD error;
  };
  fs::create_directory(Path("folder"));
  Write(Path("plain"), "x");
  // A missing or unusable parent gives ERROR_PATH_NOT_FOUND, while a missing last name gives
  // ERROR_FILE_NOT_FOUND. The file "plain" used as a parent counts as the first kind. The
  // disposition 9 lies outside the defined values 1 to 5, and "plain" exists, so the refusal is
  // about the argument and not the file.
  const Case kCases[] = {
      {"missing folder, open", Path("nope/file"), GENERIC_READ, OPEN_EXISTING, 0,
       ERROR_PATH_NOT_FOUND},
      {"missing folder, create", Path("nope/file"), GENERIC_WRITE, CREATE_NEW, 0,
       ERROR_PATH_NOT_FOUND},
      {"file used as folder", Path("plain/file"), GENERIC_READ, OPEN_EXISTING, 0,
       ERROR_PATH_NOT_FOUND},
      {"empty name", "", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {"truncate without write access", Path("plain"), GENERIC_READ, TRUNCATE_EXISTING, 0,
       ERROR_INVALID_PARAMETER},
      {"bad disposition", Path("plain"), GENERIC_READ, 9, 0, ERROR_INVALID_PARAMETER},
      {"overlapped", Path("plain"), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
       ERROR_INVALID_PARAMETER},
      {"folder without backup semantics", Path("folder"), GENERIC_READ, OPEN_EXISTING, 0,
       ERROR_ACCESS_DENIED},
      {"folder for writing", Path("folder"), GENERIC_WRITE, OPEN_EXISTING,
       FILE_FLAG_BACKUP_SEMANTICS, ERROR_ACCESS_DENIED},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Several neighbouring rows expect the same code; without the reset, a call that set no error
    // could pass on the value left by the row before.
    SetLastError(0);
    ScopedHandle h(Open(c.path, c.access, kShareAll, c.disposition, c.flags));
    EXPECT_FALSE(h.valid());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The same folder and access as the refused row above, with the flag as the difference that lets
  // it open. Writing stays refused even with the flag.
  ScopedHandle folder(
      Open(Path("folder"), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  EXPECT_TRUE(folder.valid()) << "backup semantics open folders";
  EXPECT_EQ(GetFileType(folder.handle), FILE_TYPE_DISK);
}

// Two opens of one file in order. The first must succeed; secondOpens says whether the second may
// join it. Both opens must agree: each one's access has to be allowed by the other's share mode.
struct ShareCase {
  const char* name;
  DWORD firstAccess, firstShare, firstFlags;
  DWORD secondAccess, secondShare, secondFlags;
  bool secondOpens;
};

// In "reader that denies writing after writer" the first handle shares everything, yet the second
// is refused because its own FILE_SHARE_READ excludes the writing already under way. In "no data
// access takes no part" the first handle's share mode of 0 would block everyone, but with access 0
// it is not counted. Delete on close is treated like a wish to delete, so the first handle must
// share that too.
const ShareCase kShareCases[] = {
    {"readers sharing reading", GENERIC_READ, FILE_SHARE_READ, 0, GENERIC_READ, FILE_SHARE_READ, 0,
     true},
    {"writer after reader that denies writing", GENERIC_READ, FILE_SHARE_READ, 0, kRW, kShareAll, 0,
     false},
    {"reader after exclusive writer", GENERIC_WRITE, 0, 0, GENERIC_READ, kShareAll, 0, false},
    {"reader that denies writing after writer", GENERIC_WRITE, kShareAll, 0, GENERIC_READ,
     FILE_SHARE_READ, 0, false},
    {"writers sharing writing", kRW, FILE_SHARE_READ | FILE_SHARE_WRITE, 0, GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE, 0, true},
    {"no data access takes no part", 0, 0, 0, kRW, kShareAll, 0, true},
    {"delete on close needs share delete", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
     GENERIC_READ, kShareAll, FILE_FLAG_DELETE_ON_CLOSE, false},
    {"delete on close with share delete", GENERIC_READ, kShareAll, 0, GENERIC_READ, kShareAll,
     FILE_FLAG_DELETE_ON_CLOSE, true},
};

TEST_F(FileTest, ShareModesBetweenHandlesOfThisProcess) {
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("shared.txt");
    // Restores the content for each row, since a writer that was let in by an earlier row has
    // truncated the file through CREATE_ALWAYS.
    Write(path, "content");
    ScopedHandle first(Open(path, c.firstAccess, c.firstShare, OPEN_EXISTING, c.firstFlags));
    ASSERT_TRUE(first.valid());
    SetLastError(0);
    // CREATE_ALWAYS: a refused open must not have truncated the file.
    ScopedHandle second(Open(path, c.secondAccess, c.secondShare,
                             c.secondAccess & GENERIC_WRITE ? CREATE_ALWAYS : OPEN_EXISTING,
                             c.secondFlags));
    EXPECT_EQ(second.valid(), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
      EXPECT_EQ(Read(path), "content");
    }
  }
}

TEST_F(FileTest, ClosingTheConflictingHandleFreesTheFile) {
  const std::string path = Path("exclusive.txt");
  Write(path, "x");
  // Held as a plain handle because the test has to close it midway, at a chosen point, to show
  // that the close is what lifts the refusal.
  HANDLE first = Open(path, GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(first));
  ScopedHandle second(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
  EXPECT_TRUE(second.valid());
}

// The other process opens only after this one holds its handle, so only the cross-process
// locks can refuse it (a forked child would share this process's table otherwise).
TEST_F(FileTest, ShareModesReachOtherProcesses) {
  // The parent opens first, the child second. childError is the code the child sends back, with 0
  // standing for a successful open.
  struct Case {
    const char* name;
    DWORD parentAccess, parentShare, childAccess, childShare;
    DWORD childError;
  };
  const Case kCases[] = {
      {"exclusive writer blocks reader", GENERIC_WRITE, 0, GENERIC_READ, kShareAll,
       ERROR_SHARING_VIOLATION},
      {"readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, 0},
      {"reader that denies writing blocks writer", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
       kShareAll, ERROR_SHARING_VIOLATION},
      {"child denies what parent uses", kRW, kShareAll, GENERIC_READ, FILE_SHARE_READ,
       ERROR_SHARING_VIOLATION},
  };
  const std::string path = Path("across.txt");
  Write(path, "x");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // One pipe for each direction: "go" carries the byte that lets the child start, "answer"
    // brings back its error code as a raw DWORD.
    int go[2], answer[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(answer), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte;
      // Blocks until the parent has written its byte, which it does after its own open succeeded.
      // Without this wait the child could open first and the row would test the wrong order.
      if (read(go[0], &byte, 1) != 1) _exit(2);
      HANDLE h = Open(path, c.childAccess, c.childShare, OPEN_EXISTING);
      const DWORD code = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      if (write(answer[1], &code, sizeof code) != sizeof code) _exit(3);
      // Leaves without running destructors or exit handlers, so the child neither tears down the
      // test's folder nor continues with the remaining tests.
      _exit(0);
    }
    // Matches no expected code, so a missing answer cannot be taken for a result.
    DWORD code = 0xFFFFFFFFu;
    {
      ScopedHandle parent(Open(path, c.parentAccess, c.parentShare, OPEN_EXISTING));
      ASSERT_TRUE(parent.valid());
      ASSERT_EQ(write(go[1], "g", 1), 1);
      // Reading the answer inside the block keeps the parent's handle open until the child has
      // tried. Closing it earlier would free the file and let a child in that should be refused.
      ASSERT_EQ(read(answer[0], &code, sizeof code), static_cast<ssize_t>(sizeof code));
    }
    int status = 0;
    // Waiting for the child to end means its handle and locks are gone before the next row opens
    // the same file.
    waitpid(child, &status, 0);
    for (int fd : {go[0], go[1], answer[0], answer[1]}) close(fd);
    EXPECT_EQ(code, c.childError);
  }
}

TEST_F(FileTest, ReadWriteSeekAndSize) {
  ScopedHandle h(Open(Path("data.bin"), kRW, 0, CREATE_NEW));
  ASSERT_TRUE(h.valid());
  ASSERT_TRUE(WriteText(h.handle, "hello world"));
  EXPECT_EQ(GetFileSize(h.handle, nullptr), 11u);

  struct Case {
    const char* name;
    LONG distance;
    DWORD method;
    DWORD position;  // INVALID_SET_FILE_POINTER: refused, pointer stays
    DWORD error;
  };
  // The rows build on each other, starting from an 11-byte file: 6 from the start, 6 - 2 = 4, 11 -
  // 5 = 6, then 6 - 7 and 11 - 12 both reach -1 and are refused, and 11 + 5 = 16 is allowed
  // although it lies past the end. Reordering them changes the expected positions.
  const Case kCases[] = {
      {"from start", 6, FILE_BEGIN, 6, 0},
      {"back from current", -2, FILE_CURRENT, 4, 0},
      {"back from end", -5, FILE_END, 6, 0},
      {"before start", -7, FILE_CURRENT, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {"before start from end", -12, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK},
      {"bad method", 0, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER},
      {"past end", 5, FILE_END, 16, 0},
  };
  // The last accepted position. It moves on success alone, so the three refused rows check that
  // the pointer is still at 6.
  DWORD expected = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A marker again: a successful seek must set the last error to 0, not leave it as it was.
    SetLastError(12345);
    const DWORD position = SetFilePointer(h.handle, c.distance, nullptr, c.method);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(GetLastError(), c.error);
    if (position != INVALID_SET_FILE_POINTER) expected = position;
    // Moving by zero from the current position reads the pointer without changing it.
    EXPECT_EQ(SetFilePointer(h.handle, 0, nullptr, FILE_CURRENT), expected)
        << "pointer after the call";
  }

  // Writing past the end grows the file; the gap reads as zeros.
  ASSERT_TRUE(WriteText(h.handle, "!"));
  // Preset to a wrong value so the check below proves that the high half is written even when it
  // is zero.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h.handle, &high), 17u);
  EXPECT_EQ(high, 0u);
  ASSERT_EQ(SetFilePointer(h.handle, 0, nullptr, FILE_BEGIN), 0u);
  // The explicit length of 17 is needed because the text holds zeros, at which a plain C string
  // would end: 11 bytes of text, 5 of gap and the "!" at offset 16.
  EXPECT_EQ(ReadAll(h.handle), std::string("hello world\0\0\0\0\0!", 17));

  // Preset so that a zero afterwards shows the call stored it. ReadAll has left the pointer at the
  // end of the file; code that loops on ReadFile must test the count, as success alone does not
  // mean data.
  DWORD got = 99;
  char byte;
  EXPECT_TRUE(ReadFile(h.handle, &byte, 1, &got, nullptr)) << "end of file is not an error";
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(SetFilePointer(h.handle, 5, nullptr, FILE_BEGIN), 5u);
  // The cut is made at the file pointer, so the seek to 5 has to come first. The file was 17 bytes
  // long and ends up with 5.
  ASSERT_TRUE(SetEndOfFile(h.handle));
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h.handle, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_TRUE(FlushFileBuffers(h.handle));
}

TEST_F(FileTest, SixtyFourBitPositionsUseTheHighWord) {
  ScopedHandle h(Open(Path("big.bin"), kRW, 0, CREATE_NEW));
  ASSERT_TRUE(h.valid());
  LONG high = 1;  // 4 GiB + 2: a sparse file
  EXPECT_EQ(SetFilePointer(h.handle, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  ASSERT_TRUE(WriteText(h.handle, "x"));
  DWORD sizeHigh = 0;
  // One byte written at 2^32 + 2 makes the size 2^32 + 3, which splits into a low half of 3 and a
  // high half of 1.
  EXPECT_EQ(GetFileSize(h.handle, &sizeHigh), 3u);
  EXPECT_EQ(sizeHigh, 1u);

  SetLastError(0);
  // The end lies at 2^32 + 3, which a 32-bit result cannot carry. With no place for the high half
  // the call must refuse and not return a cut-off 3.
  EXPECT_EQ(SetFilePointer(h.handle, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER)
      << "a position beyond 32 bits needs the high word";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  LARGE_INTEGER distance{}, position{};
  // Counted from the end: 2^32 + 3 - 3 gives exactly 2^32, the starting point for the step below.
  distance.QuadPart = -3;
  ASSERT_TRUE(SetFilePointerEx(h.handle, distance, &position, FILE_END));
  EXPECT_EQ(position.QuadPart, (1LL << 32));
  high = -1;  // a negative 64-bit distance through both halves
  // High -1 and low -1 together form the 64-bit distance -1, so 2^32 becomes 0xFFFFFFFF with a
  // high half of 0. That low half equals INVALID_SET_FILE_POINTER, so a caller can tell the valid
  // position from a failure by the last error alone.
  EXPECT_EQ(SetFilePointer(h.handle, -1, &high, FILE_CURRENT), 0xFFFFFFFFu);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(GetLastError(), 0u) << "a valid position of 0xFFFFFFFF clears the last error";
}

// Both handles share everything, so both opens succeed and the refusals below come from each
// handle's own access or from bad arguments, not from sharing.
TEST_F(FileTest, HandlesRefuseWhatTheyWereNotOpenedFor) {
  const std::string path = Path("access.txt");
  Write(path, "abc");
  ScopedHandle reader(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
  ScopedHandle writer(Open(path, GENERIC_WRITE, kShareAll, OPEN_EXISTING));
  ASSERT_TRUE(reader.valid() && writer.valid());
  char buffer[4];
  DWORD count = 0;
  // Far smaller than a real OVERLAPPED. It merely supplies a non-null pointer, which must be
  // reason enough to refuse; the call may not look inside.
  int dummy = 0;
  auto* overlapped = reinterpret_cast<LPOVERLAPPED>(&dummy);
  struct Case {
    const char* name;
    // Wraps calls of different shapes so one loop can check them. GetFileType fits in because its
    // answer for an invalid handle, FILE_TYPE_UNKNOWN, is 0 and so reads as FALSE.
    std::function<BOOL()> call;
    DWORD error;
  };
  // "times on reader" passes three null times and so asks for no change at all, yet it is refused:
  // the access is checked before what there is to do.
  const Case kCases[] = {
      {"read on writer", [&] { return ReadFile(writer.handle, buffer, 1, &count, nullptr); },
       ERROR_ACCESS_DENIED},
      {"write on reader", [&] { return WriteFile(reader.handle, "x", 1, &count, nullptr); },
       ERROR_ACCESS_DENIED},
      {"truncate on reader", [&] { return SetEndOfFile(reader.handle); }, ERROR_ACCESS_DENIED},
      {"flush on reader", [&] { return FlushFileBuffers(reader.handle); }, ERROR_ACCESS_DENIED},
      {"times on reader", [&] { return SetFileTime(reader.handle, nullptr, nullptr, nullptr); },
       ERROR_ACCESS_DENIED},
      {"overlapped read", [&] { return ReadFile(reader.handle, buffer, 1, &count, overlapped); },
       ERROR_INVALID_PARAMETER},
      {"unknown handle",
       [&] { return ReadFile(platform::TokenToHandle(0x7FFFFFF0u), buffer, 1, &count, nullptr); },
       ERROR_INVALID_HANDLE},
      {"invalid handle", [&] { return WriteFile(INVALID_HANDLE_VALUE, "x", 1, &count, nullptr); },
       ERROR_INVALID_HANDLE},
      {"file type of invalid handle",
       [&] { return static_cast<BOOL>(GetFileType(INVALID_HANDLE_VALUE)); }, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The refused write and the refused truncation must not have touched the file either.
  EXPECT_EQ(Read(path), "abc");
}

TEST_F(FileTest, DeleteOnCloseRemovesTheFile) {
  const std::string path = Path("scratch.tmp");
  {
    ScopedHandle h(Open(path, kRW, FILE_SHARE_DELETE, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE));
    ASSERT_TRUE(h.valid());
    ASSERT_TRUE(WriteText(h.handle, "temporary"));
    // The name stays visible while the handle is open; it goes when the handle closes at the end
    // of the block.
    EXPECT_TRUE(Exists(path));
  }
  EXPECT_FALSE(Exists(path));
}

TEST_F(FileTest, FileTimesRoundTripAsFileTime) {
  const std::string path = Path("times.txt");
  ScopedHandle h(Open(path, kRW, kShareAll, CREATE_NEW));
  ASSERT_TRUE(h.valid());
  // 2020-01-02 03:04:05.5 UTC, and 1960-06-01 00:00:00 UTC (before the POSIX epoch).
  const std::int64_t unix2020 = 1577934245, unix1960 = -302659200;
  // A FILETIME counts steps of 100 ns from 1601, so a second is 10000000 steps, the half second is
  // 5000000, and the last constant is the distance from 1601 to the POSIX epoch of 1970.
  const ULONGLONG write2020 = (unix2020 * 10000000ULL) + 5000000ULL + 116444736000000000ULL;
  // Kept signed until the sum is done, because the seconds are negative: -3026592000000000 +
  // 116444736000000000 = 113418144000000000, which is positive again and converts without loss.
  const ULONGLONG access1960 = static_cast<ULONGLONG>(unix1960 * 10000000LL + 116444736000000000LL);
  const FILETIME lastWrite{static_cast<DWORD>(write2020), static_cast<DWORD>(write2020 >> 32)};
  const FILETIME lastAccess{static_cast<DWORD>(access1960), static_cast<DWORD>(access1960 >> 32)};
  // The order is creation, access, write. A null leaves that time alone.
  ASSERT_TRUE(SetFileTime(h.handle, nullptr, &lastAccess, &lastWrite));

  // Looks at the result through POSIX, so an error made alike in both directions of the conversion
  // cannot cancel out. The 5000000 leftover steps must arrive as 500000000 ns, and the early time
  // as negative seconds.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, unix2020);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500000000);
  EXPECT_EQ(st.st_atim.tv_sec, unix1960);

  FILETIME created{}, accessed{}, written{};
  ASSERT_TRUE(GetFileTime(h.handle, &created, &accessed, &written));
  EXPECT_EQ(written.dwLowDateTime, lastWrite.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, lastWrite.dwHighDateTime);
  EXPECT_EQ(accessed.dwHighDateTime, lastAccess.dwHighDateTime);
  EXPECT_EQ(accessed.dwLowDateTime, lastAccess.dwLowDateTime);
  // The test never set a creation time, so it asks merely for a plausible one: the high half is
  // zero just for the first seven minutes or so of 1601.
  EXPECT_NE(created.dwHighDateTime, 0u);

  const FILETIME zero{0, 0};  // "leave it"
  // A zero FILETIME must act like a null. Taken literally, it would move the times to 1601; the
  // checks below show that both kept their values, this time read by path and not by handle.
  ASSERT_TRUE(SetFileTime(h.handle, &zero, &zero, nullptr));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, lastWrite.dwLowDateTime);
  EXPECT_EQ(data.ftLastAccessTime.dwLowDateTime, lastAccess.dwLowDateTime);
}

// Volume and index name the file, not the path: a second name of it (a link, a relative
// path) gives the same pair, a file renamed over the name a different one.
TEST_F(FileTest, FileInformationNamesTheFileItself) {
  const std::string path = Path("info.txt");
  {
    ScopedHandle h(Open(path, kRW, kShareAll, CREATE_NEW));
    ASSERT_TRUE(h.valid());
    ASSERT_TRUE(WriteText(h.handle, "twelve bytes"));
  }
  // A hard link is a second name for the same inode, which is why the link count below is 2 and
  // both handles must report the same identity.
  ASSERT_EQ(link(path.c_str(), Path("info.link").c_str()), 0);
  ScopedHandle first(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
  ScopedHandle second(Open(Path("info.link"), GENERIC_READ, kShareAll, OPEN_EXISTING));
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  ASSERT_TRUE(GetFileInformationByHandle(first.handle, &a));
  ASSERT_TRUE(GetFileInformationByHandle(second.handle, &b));
  EXPECT_EQ(a.nFileSizeLow, 12u);
  EXPECT_EQ(a.nFileSizeHigh, 0u);
  EXPECT_EQ(a.nNumberOfLinks, 2u);
  EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
  EXPECT_EQ(a.nFileIndexLow, b.nFileIndexLow);
  EXPECT_EQ(a.nFileIndexHigh, b.nFileIndexHigh);
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(first.handle, nullptr, nullptr, &written));
  EXPECT_EQ(a.ftLastWriteTime.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(a.ftLastWriteTime.dwHighDateTime, written.dwHighDateTime);
  EXPECT_EQ(platform::FileTimeStep(first.handle), 0u) << "the test folder's file system keeps fine times";
  // Zero is also the answer for an invalid handle, so it does not by itself prove that a file was
  // asked.
  EXPECT_EQ(platform::FileTimeStep(INVALID_HANDLE_VALUE), 0u);

  {
    // The old file still exists at this point, held by its second name and by two open handles, so
    // the file system cannot give its index to the new one. That makes the comparison further down
    // reliable. Same text and size on purpose: neither may matter for the identity.
    ScopedHandle h(Open(Path("info.new"), kRW, kShareAll, CREATE_NEW));
    ASSERT_TRUE(WriteText(h.handle, "twelve bytes"));
  }
  // Puts another file under the name in one step. The handle "first" goes on referring to the old
  // file, whose index was taken above.
  ASSERT_EQ(std::rename(Path("info.new").c_str(), path.c_str()), 0);
  ScopedHandle replaced(Open(path, GENERIC_READ, kShareAll, OPEN_EXISTING));
  BY_HANDLE_FILE_INFORMATION c{};
  ASSERT_TRUE(GetFileInformationByHandle(replaced.handle, &c));
  // The index is a 64-bit value in two halves; a difference in either one is enough, so the halves
  // must not be required to differ separately.
  EXPECT_FALSE(c.nFileIndexLow == a.nFileIndexLow && c.nFileIndexHigh == a.nFileIndexHigh);

  EXPECT_FALSE(GetFileInformationByHandle(INVALID_HANDLE_VALUE, &c));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetFileInformationByHandle(first.handle, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A write after FileClockNow never carries an earlier time (the precise clock runs ahead of
// the one the file system stamps with, so it would). Each file is written once and its time
// read only afterwards, since a file whose time was read gets a finer one at its next write.
TEST_F(FileTest, FileClockNeverRunsAheadOfAWrite) {
  constexpr int kFiles = 100;
  std::vector<FILETIME> before(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    before[i] = platform::FileClockNow();
    // Written as another program would (this layer's open asks the file's facts).
    const int fd = open(Path("clock" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "x", 1), 1);
    close(fd);
  }
  for (int i = 0; i < kFiles; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(Path("clock" + std::to_string(i)).c_str(), GetFileExInfoStandard, &data));
    // Equal times are allowed: the file system's clock advances in ticks, and a write may fall
    // into the same tick as the reading taken before it.
    ASSERT_GE(CompareFileTime(&data.ftLastWriteTime, &before[i]), 0) << "file " << i;
  }
}

TEST_F(FileTest, DescriptorHandlesCoverPipes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The object takes over the descriptor: closing the handle closes it, as the end of the pipe
  // below shows. Nothing else here may close fds[0] or fds[1].
  const DWORD readEnd =
      platform::HandleInsert(std::make_shared<platform::DescriptorObject>(fds[0], GENERIC_READ));
  const DWORD writeEnd =
      platform::HandleInsert(std::make_shared<platform::DescriptorObject>(fds[1], GENERIC_WRITE));
  EXPECT_EQ(GetFileType(platform::TokenToHandle(readEnd)), FILE_TYPE_PIPE);
  ASSERT_TRUE(WriteText(platform::TokenToHandle(writeEnd), "ping"));
  // Closes the last write end before anything is read. The four bytes already in the pipe must
  // survive that and still be delivered.
  ASSERT_TRUE(CloseHandle(platform::TokenToHandle(writeEnd)));
  char buffer[16];
  DWORD got = 0;
  ASSERT_TRUE(ReadFile(platform::TokenToHandle(readEnd), buffer, sizeof buffer, &got, nullptr))
      << "a pipe answers with what it has, without waiting for the full count";
  EXPECT_EQ(std::string(buffer, got), "ping");
  // An empty pipe without a writer fails with ERROR_BROKEN_PIPE, unlike a disk file, whose end is
  // a success with a count of 0.
  EXPECT_FALSE(ReadFile(platform::TokenToHandle(readEnd), buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
  EXPECT_TRUE(CloseHandle(platform::TokenToHandle(readEnd)));
}

// The descriptor road of code above the platform: every byte of a large write, the file cut,
// its stamp only while it is a regular file, the mode, a new file made only where no name is,
// the lock file, a stream pair, the folder flush, the write test.
TEST_F(FileTest, DescriptorWritesCutsStampsAndTheWriteTest) {
  const std::string path = Path("descriptor.bin");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // Large enough that a partial write would be noticed: the stamp's size below must equal the full
  // length.
  const std::string text(200000, 'x');
  EXPECT_TRUE(platform::WriteAll(fd, text));
  EXPECT_TRUE(platform::SyncDescriptor(fd));
  EXPECT_EQ(platform::RegularFileStampOf(fd).size, text.size());
  EXPECT_TRUE(platform::TruncateDescriptor(fd, 10));
  EXPECT_EQ(platform::RegularFileStampOf(fd).size, 10u);
  EXPECT_TRUE(platform::SetDescriptorMode(fd, 0644));
  // The file was created with 0600, so 0644 here can come from nothing but the mode call. The mask
  // drops the file type.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, static_cast<fs::perms>(0644));
  ::close(fd);
  // Nothing was opened since the close, so the number still refers to no file. Opening something
  // before this line could hand the number out again, and the write would reach that file.
  EXPECT_FALSE(platform::WriteAll(fd, "late")) << "a closed descriptor takes nothing";

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(platform::RegularFileStampOf(fds[0]).exists) << "a pipe is no regular file";
  ::close(fds[0]);
  ::close(fds[1]);
  const int folder = ::open(Path("").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder, 0);
  EXPECT_FALSE(platform::RegularFileStampOf(folder).exists) << "a folder is no regular file";
  ::close(folder);
  EXPECT_TRUE(platform::StampOf(Path("")).IsFolder());
  EXPECT_FALSE(platform::StampOf(path).IsFolder());
  EXPECT_EQ(platform::StampOf(path).mode & 07777, 0644u);
  EXPECT_FALSE(platform::StampOf(Path("missing")).IsFolder());

  const int made = platform::CreateNewFile(Path("new.txt"), 0600);
  ASSERT_GE(made, 0);
  EXPECT_TRUE(platform::CloseDescriptor(made));
  EXPECT_EQ(platform::CreateNewFile(Path("new.txt"), 0600), -1) << "never over an existing name";
  EXPECT_EQ(errno, EEXIST);
  // The link's target does not exist. A creation that followed the link would make elsewhere.txt,
  // so the check after the refusal looks for exactly that side effect.
  fs::create_symlink(Path("elsewhere.txt"), Path("link.txt"));
  EXPECT_EQ(platform::CreateNewFile(Path("link.txt"), 0600), -1) << "never through a link";
  EXPECT_FALSE(fs::exists(Path("elsewhere.txt")));
  const int again = platform::OpenForWriting(Path("new.txt"), 0600);
  ASSERT_GE(again, 0) << "an existing file opens, cut to nothing";
  EXPECT_TRUE(platform::WriteAll(again, "ab"));
  EXPECT_TRUE(platform::CloseDescriptor(again));
  EXPECT_EQ(fs::file_size(Path("new.txt")), 2u);
  const int reading = platform::OpenForReading(Path("new.txt"));
  ASSERT_GE(reading, 0);
  char two[4] = {};
  // Asks for 4 bytes and gets the 2 there are; a short count is a normal answer and not a failure.
  EXPECT_EQ(platform::ReadSome(reading, two, sizeof two), 2);
  EXPECT_EQ(platform::ReadSome(reading, two, sizeof two), 0) << "the end";
  // The position is at the end after the reads above, yet offset 1 still yields the "b": the read
  // goes by the offset it is given.
  EXPECT_EQ(platform::ReadAt(reading, two, sizeof two, 1), 1) << "at an offset, wherever the position";
  EXPECT_EQ(two[0], 'b');
  EXPECT_EQ(platform::ReadAt(reading, two, sizeof two, 2), 0) << "at the end";
  platform::CloseDescriptor(reading);
  fs::create_symlink(Path("new.txt"), Path("to_new.txt"));
  // The second argument decides whether a link as the last name is followed. Left out, the same
  // link opens, as the next call shows.
  EXPECT_EQ(platform::OpenForReading(Path("to_new.txt"), false), -1) << "a link refused when asked";
  const int followed = platform::OpenForReading(Path("to_new.txt"));
  EXPECT_GE(followed, 0);
  if (followed >= 0) platform::CloseDescriptor(followed);
  // Returns a descriptor the caller has to close, or -1 on failure. The lock file is created when
  // missing, with access for its owner alone, but a missing folder is not made for it.
  const int lock = platform::LockFile(Path("store.lock"));
  ASSERT_GE(lock, 0);
  EXPECT_EQ(fs::status(Path("store.lock")).permissions() & fs::perms::all, static_cast<fs::perms>(0600));
  EXPECT_TRUE(platform::CloseDescriptor(lock));
  EXPECT_EQ(platform::LockFile(Path("no/such/folder.lock")), -1);
  int ends[2] = {-1, -1};
  ASSERT_TRUE(platform::MakeStreamPair(ends));
  EXPECT_EQ(platform::SendSome(ends[0], "abc", 3), 3);
  char got[8] = {};
  EXPECT_EQ(platform::ReceiveSome(ends[1], got, sizeof got), 3);
  EXPECT_EQ(std::string(got, 3), "abc");
  // Ends one direction while both descriptors stay open. The peer first gets what was sent before
  // and then a count of 0, which is how a reader tells the end from a failure of -1.
  EXPECT_TRUE(platform::EndStream(ends[0]));
  EXPECT_EQ(platform::ReceiveSome(ends[1], got, sizeof got), 0) << "the ended stream reads its end";
  platform::CloseDescriptor(ends[1]);
  // By default SIGPIPE would end the whole test program, so the send has to turn the condition
  // into -1 with EPIPE.
  EXPECT_EQ(platform::SendSome(ends[0], "x", 1), -1) << "a gone peer fails the send, no SIGPIPE";
  EXPECT_EQ(errno, EPIPE);
  platform::CloseDescriptor(ends[0]);
  EXPECT_TRUE(platform::SyncFolder(Path("")));
  EXPECT_FALSE(platform::SyncFolder(Path("new.txt"))) << "a file is no folder";

  EXPECT_TRUE(platform::MayWrite(path));
  EXPECT_FALSE(platform::MayWrite(Path("missing")));
  if (!IsRoot()) {
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    EXPECT_FALSE(platform::MayWrite(path));
  }
  EXPECT_FALSE(platform::KernelRelease().empty());
  EXPECT_TRUE(platform::FileSystemTypeOf(Path("")).has_value());
  EXPECT_EQ(platform::FileSystemTypeOf("/proc").value_or(0), 0x9FA0) << "procfs by its type word";
  EXPECT_FALSE(platform::FileSystemTypeOf(Path("missing")).has_value());
}

TEST_F(FileTest, DeleteFileResults) {
  fs::create_directory(Path("folder"));
  Write(Path("open"), "x");
  Write(Path("sharing"), "x");
  Write(Path("readonly"), "x");
  // Stops DeleteFileA below although the folder would permit the removal: on POSIX, deleting a
  // name depends on the folder's mode and not on the file's, so the layer must check this itself.
  ASSERT_TRUE(SetFileAttributesA(Path("readonly").c_str(), FILE_ATTRIBUTE_READONLY));
  // Both handles stay open through the whole table. They differ in share mode alone, and that
  // decides between ERROR_SHARING_VIOLATION and a successful delete.
  ScopedHandle holder(Open(Path("open"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  ScopedHandle sharer(Open(Path("sharing"), GENERIC_READ, kShareAll, OPEN_EXISTING));
  struct Case {
    const char* name;
    std::string path;
    BOOL deleted;
    DWORD error;
  };
  const Case kCases[] = {
      {"missing file", Path("missing"), FALSE, ERROR_FILE_NOT_FOUND},
      {"missing folder", Path("nope/missing"), FALSE, ERROR_PATH_NOT_FOUND},
      {"folder", Path("folder"), FALSE, ERROR_ACCESS_DENIED},
      {"read-only file", Path("readonly"), FALSE, ERROR_ACCESS_DENIED},
      {"open without share delete", Path("open"), FALSE, ERROR_SHARING_VIOLATION},
      {"open with share delete", Path("sharing"), TRUE, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(DeleteFileA(c.path.c_str()), c.deleted);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(Exists(Path("open")));
  // The name is gone although the sharer's handle is still open.
  EXPECT_FALSE(Exists(Path("sharing")));
  // The attribute has to be cleared before the delete can succeed, which shows that it was the
  // cause of the refusal in the table.
  ASSERT_TRUE(SetFileAttributesA(Path("readonly").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(Path("readonly").c_str()));
}

TEST_F(FileTest, CopyFileHonoursFailIfExists) {
  const std::string source = Path("source.txt"), target = Path("target.txt");
  Write(source, "new content");
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  // Two days back, so a copy that simply received the current time could not pass the comparison
  // of times below. The mode 0640 serves the same purpose for the permissions.
  fs::last_write_time(source, fs::file_time_type::clock::now() - std::chrono::hours(48));
  Write(target, "old");

  SetLastError(0);
  // TRUE means fail when the target exists; the old content has to survive the refusal.
  EXPECT_FALSE(CopyFileA(source.c_str(), target.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read(target), "old");

  ASSERT_TRUE(CopyFileA(source.c_str(), target.c_str(), FALSE));
  EXPECT_EQ(Read(target), "new content");
  EXPECT_EQ(fs::last_write_time(target), fs::last_write_time(source));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The target existed before the copy, so the source's mode must be applied to it as well and not
  // just to new files.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const std::string fresh = Path("fresh.txt");
  EXPECT_TRUE(CopyFileA(source.c_str(), fresh.c_str(), TRUE));
  EXPECT_EQ(Read(fresh), "new content");
  EXPECT_FALSE(CopyFileA(Path("missing").c_str(), Path("x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CopyFileA(source.c_str(), Path("nope/x").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(m_folder))
    names.push_back(entry.path().filename());
  // Source, target and fresh are the three. The failed copies must leave nothing behind either,
  // neither the target "x" nor a partly written file.
  EXPECT_EQ(names.size(), 3u) << "no temporary copy is left behind";
}

TEST_F(FileTest, MoveFileKeepsAnExistingTarget) {
  const std::string source = Path("a.txt"), target = Path("b.txt");
  Write(source, "A");
  Write(target, "B");
  SetLastError(0);
  EXPECT_FALSE(MoveFileA(source.c_str(), target.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(source), "A");
  EXPECT_EQ(Read(target), "B");

  // The same pair as in the refused move above; the replace flag is what lets the target be
  // overwritten.
  ASSERT_TRUE(MoveFileExA(source.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(Read(target), "A");

  fs::create_directory(Path("dir"));
  Write(Path("dir/inner"), "i");
  ASSERT_TRUE(MoveFileA(Path("dir").c_str(), Path("renamed").c_str())) << "folders move too";
  EXPECT_EQ(Read(Path("renamed/inner")), "i");

  struct Case {
    const char* name;
    std::string from, to;
    DWORD flags;
    DWORD error;
  };
  fs::create_directory(Path("folder"));
  // Three rows use the target as their source, so each refusal has to leave it in place for the
  // next one; its content is checked after the loop. Even the replace flag does not let a file
  // take the place of a folder.
  const Case kCases[] = {
      {"missing source", Path("missing"), Path("x"), 0, ERROR_FILE_NOT_FOUND},
      {"missing target folder", target, Path("nope/x"), 0, ERROR_PATH_NOT_FOUND},
      {"replacing a folder", target, Path("folder"), MOVEFILE_REPLACE_EXISTING,
       ERROR_ACCESS_DENIED},
      {"unknown flag", target, Path("x"), 0x4, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(MoveFileExA(c.from.c_str(), c.to.c_str(), c.flags));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(Read(target), "A");

  // Shares reading but not deleting. A rename takes the old name away, so it needs the same
  // permission from open handles as a delete does.
  ScopedHandle holder(Open(target, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  EXPECT_FALSE(MoveFileA(target.c_str(), Path("c.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION))
      << "renaming needs share delete";
}

TEST_F(FileTest, MoveAcrossFileSystemsCopiesWhenAllowed) {
  struct stat here {
  }, shm{};
  // The device numbers are compared only after both stat calls succeeded, since the checks stop at
  // the first that holds. On a single file system a plain rename would do, and the copying would
  // not be tested.
  if (stat(m_folder.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm on another file system";
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six X
  // characters.
  char pattern[] = "/dev/shm/qemmove-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string other = pattern;
  const std::string source = Path("far.txt"), target = other + "/far.txt";
  Write(source, "far");

  SetLastError(0);
  // Without a flag that permits copying, the move is refused across file systems. The plain
  // MoveFileA that follows permits it: it copies and then removes the source.
  EXPECT_FALSE(MoveFileExA(source.c_str(), target.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_TRUE(MoveFileA(source.c_str(), target.c_str()));
  EXPECT_FALSE(Exists(source));
  EXPECT_EQ(Read(target), "far");
  // This folder lies outside the test's own one, so the test has to remove it itself.
  fs::remove_all(other);
}

TEST_F(FileTest, Directories) {
  const std::string dir = Path("made");
  EXPECT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesA(dir.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  Write(dir + "/file", "x");
  // Each call's error is taken right after it.
  auto check = [](const char* name, BOOL result, BOOL expected, DWORD error) {
    // The call under test has already run as an argument by the time this body starts, so the last
    // error read here is still the one it left.
    SCOPED_TRACE(name);
    EXPECT_EQ(result, expected);
    EXPECT_EQ(GetLastError(), error);
  };
  // One reset is enough for the whole series: each of the five calls expects a different code from
  // the one before, so a stale value cannot pass.
  SetLastError(0);
  check("create existing", CreateDirectoryA(dir.c_str(), nullptr), FALSE, ERROR_ALREADY_EXISTS);
  check("create in missing parent", CreateDirectoryA(Path("nope/sub").c_str(), nullptr), FALSE,
        ERROR_PATH_NOT_FOUND);
  check("remove non-empty", RemoveDirectoryA(dir.c_str()), FALSE, ERROR_DIR_NOT_EMPTY);
  check("remove a file", RemoveDirectoryA((dir + "/file").c_str()), FALSE, ERROR_DIRECTORY);
  check("remove missing", RemoveDirectoryA(Path("missing").c_str()), FALSE, ERROR_FILE_NOT_FOUND);
  // The folder must be empty before it can be removed. The backslash also checks that it separates
  // names here, though POSIX would allow it inside one.
  ASSERT_TRUE(DeleteFileA((dir + "\\file").c_str()));
  EXPECT_TRUE(RemoveDirectoryA(dir.c_str()));
  EXPECT_FALSE(Exists(dir));
}

TEST_F(FileTest, AttributesOfFilesAndFolders) {
  fs::create_directory(Path("folder"));
  fs::create_directory(Path(".config"));
  Write(Path("plain.txt"), "12345");
  Write(Path(".profile"), "x");
  struct Case {
    std::string path;
    DWORD attributes;
  };
  // A leading dot makes a name hidden, and FILE_ATTRIBUTE_NORMAL stands only where no other
  // attribute applies, so .profile is HIDDEN without NORMAL. The ".." in "folder/.." starts with a
  // dot too, but must not count as hidden.
  const Case kCases[] = {
      {Path("plain.txt"), FILE_ATTRIBUTE_NORMAL},
      {Path("folder"), FILE_ATTRIBUTE_DIRECTORY},
      {Path("folder/"), FILE_ATTRIBUTE_DIRECTORY},
      {Path(".profile"), FILE_ATTRIBUTE_HIDDEN},
      {Path(".config"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN},
      {Path("folder/.."), FILE_ATTRIBUTE_DIRECTORY},
      {Path("missing"), INVALID_FILE_ATTRIBUTES},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.attributes);
  }
  // Belongs to the last row of the table, "missing". A row added after that one would change what
  // is read here.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  const std::string plain = Path("plain.txt");
  // The archive attribute is accepted but not kept: what comes back is READONLY alone.
  ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_READONLY);
  if (!IsRoot()) {
    ScopedHandle writer(Open(plain, GENERIC_WRITE, kShareAll, OPEN_EXISTING));
    EXPECT_FALSE(writer.valid()) << "read-only means no writing";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(plain.c_str()), FILE_ATTRIBUTE_NORMAL);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(plain.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(GetFileAttributesExA(plain.c_str(), GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(SetFileAttributesA(Path("nope/x").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, BackslashesAndRelativeNames) {
  fs::create_directory(Path("Data"));
  Write(Path("Data/qemOID.ini"), "[OID]");
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. The checks up to its restoring use EXPECT and
  // not ASSERT, because an early return would leave the later tests in the wrong folder.
  fs::current_path(m_folder);
  {
    ScopedHandle h(Open("Data\\qemOID.ini", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_TRUE(h.valid()) << "a relative name from a data file";
    if (h.valid()) {
      EXPECT_EQ(ReadAll(h.handle), "[OID]");
    }
    EXPECT_EQ(GetFileAttributesA("Data\\qemOID.ini"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(CopyFileA("Data\\qemOID.ini", "Data\\copy.ini", TRUE));
    EXPECT_TRUE(MoveFileA("Data\\copy.ini", "Data\\moved.ini"));
    EXPECT_TRUE(DeleteFileA("Data\\moved.ini"));
  }
  fs::current_path(before);
  EXPECT_FALSE(Exists(Path("Data/moved.ini")));
}

TEST_F(FileTest, WideNamesAreUtf16) {
  const std::u16string name = u"/\u00fcber.txt";  // "über.txt"
  const std::string folder = m_folder;
  // Widens byte by byte, which is right as long as the folder's path is plain ASCII; other
  // characters would need a real conversion from UTF-8.
  std::u16string wide(folder.begin(), folder.end());
  wide += name;
  {
    ScopedHandle h(CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(h.valid());
  }
  // U+00FC becomes the two bytes C3 BC in UTF-8. The literal is split after them because "b" and
  // "e" are hex digits and would otherwise be read as part of the escape.
  EXPECT_TRUE(
      Exists(Path("\xC3\xBC"
                  "ber.txt")));
  // D800 is the first half of a surrogate pair, but "y" follows where the second half belongs.
  // Such a name has no UTF-8 form, so the open must fail with ERROR_INVALID_NAME and not create a
  // file under a substitute name.
  const std::u16string broken = std::u16string(folder.begin(), folder.end()) + u"/x\xD800y";
  EXPECT_EQ(CreateFileW(broken.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
