// qemlangc: faulty sources name file and line, exit 1 and leave the previous output as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include "platform/os/library.h"
#include "platform/suite/lang/load_string.h"
#include "testing/files.h"

namespace {

namespace fs = std::filesystem;

// The exit code is -1 when the run did not end by a normal exit, a value that matches neither the
// 0 nor the 1 the tests expect.
struct CompileRun {
  int exitCode;
  std::string errors;
};

// Runs the compiler through the shell and waits for it. Its error output goes to the output's path
// plus ".err", so it lands in the same folder and each run for the same output overwrites it. The
// paths stand in single quotes: spaces are fine, but a path must not hold a single quote itself.
CompileRun Compile(const fs::path& source, const fs::path& output) {
  const fs::path errors = output.string() + ".err";
  const std::string command = std::string("'") + QEM_LANGC + "' --language 0x0409 -o '" +
                              output.string() + "' '" + source.string() + "' 2> '" +
                              errors.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, qem::testing::ReadWholeFile(errors)};
}

fs::path TempDir() {
  const fs::path dir = qem::testing::TestTempDir() / "qemlangc";
  fs::create_directories(dir);
  return dir;
}

TEST(LanguageCompiler, FaultsNameTheLineAndKeepTheOldOutput) {
  const fs::path dir = TempDir();
  const fs::path output = dir / "out.so";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // compiler starts.
  std::ofstream(output) << "previous";
  struct Case {
    const char* name;
    std::string source;
    std::string message;
  };
  const Case kCases[] = {
      {"no tab", "# texts\n1 Hallo\n", ":2: expected number<TAB>text"},
      {"not a number", "1a\tHallo\n", ":1: bad text number"},
      {"past 16 bits", "65536\tHallo\n", ":1: bad text number"},
      {"number twice", "7\tA\n\n0x7\tB\n", ":3: text number 7 given twice"},
      {"empty text", "5\t\n", ":1: empty text"},
      {"unknown escape", "5\ta\\qb\n", ":1: unknown escape \\q"},
      {"escape at the end", "5\tab\\\n", ":1: '\\' at the end of the text"},
      {"Latin-1 byte", "5\tW\xE4hrung\n", ":1: invalid UTF-8"},
      {"encoded surrogate", "5\t\xED\xA0\x80\n", ":1: invalid UTF-8"},
      {"overlong slash", "5\t\xC0\xAF\n", ":1: invalid UTF-8"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir / "bad.txt";
    std::ofstream(source, std::ios::binary) << c.source;
    const CompileRun run = Compile(source, output);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find(source.string() + c.message), std::string::npos) << run.errors;
    EXPECT_EQ(qem::testing::ReadWholeFile(output), "previous");
  }
  // All cases share one ".err" file, hence one match. The dot at the end of the prefix keeps
  // out.so itself out of the count.
  std::size_t leftovers = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("out.so.")) ++leftovers;
  }
  EXPECT_EQ(leftovers, 1u) << "only the error capture, no temporary file";
}

TEST(LanguageCompiler, ReplacesTheOutputOfAGoodSource) {
  const fs::path dir = TempDir();
  const fs::path source = dir / "good.txt";
  const fs::path output = dir / "good.so";
  std::ofstream(output) << "previous";
  std::ofstream(source, std::ios::binary)
      << "# CR LF lines are read as LF lines\r\n2\teng\r\n3\tEnglish\r\n";
  const CompileRun run = Compile(source, output);
  // Stops here on failure, since the output may then still hold "previous" and loading it would
  // say nothing more.
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const HMODULE module = LoadLibraryExA(output.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module);
  char text[16];
  // The result counts the characters without the terminating null: "English" gives 7.
  EXPECT_EQ(LoadStringA(module, 3, text, sizeof text), 7);
  EXPECT_STREQ(text, "English");
  EXPECT_TRUE(FreeLibrary(module));

  EXPECT_EQ(qem::testing::ReadWholeFile(QEM_LANG_SAMPLE).substr(0, 10),
            std::string("QEMLANG1\x07\x04", 10))
      << "the build's fixture carries its language id";
}

}  // namespace
