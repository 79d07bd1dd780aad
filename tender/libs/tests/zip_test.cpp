// pelmozip2 from a C program (zip_client, a process of its own) against Python's zipfile,
// Info-ZIP's unzip and zipinfo: extraction, changes, encryption, damaged directories and a
// writer killed while it commits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "testing/command.h"
#include "testing/files.h"
#include "testing/killed_writer.h"
#include "testing/zip_archives.h"

namespace {

namespace fs = std::filesystem;
using qem::testing::CommandResult;
using qem::testing::MakeZip;
using qem::testing::ReadWholeFile;
using qem::testing::RunCommand;
using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;
using qem::testing::ZipItem;

// Falls back to the current directory when the variable is unset.
std::string zipStageDir() {
  const char* stage = std::getenv("QEM_STAGE_DIR");
  return stage ? stage : ".";
}

// Puts the program and the stage folder in front, so client({"list", zip}) runs ZIP_CLIENT, stage
// folder, "list", zip. The vector is taken by value, which leaves the caller's list unchanged; the
// change test still reads its arguments after the call.
CommandResult client(std::vector<std::string> args) {
  args.insert(args.begin(), {ZIP_CLIENT, zipStageDir()});
  return RunCommand(args);
}

// The same size and seed give the same bytes again, because the sequence of mt19937 is fixed by
// the standard. Tests can thus repeat the call to get the expected content instead of keeping a
// copy.
std::string noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  // Half random, half repeating, so deflate has work of both kinds.
  for (std::size_t i = 0; i < n; ++i) s[i] = i % 2 ? static_cast<char>(random()) : static_cast<char>('a' + i % 7);
  return s;
}

// Python's view of an archive: testzip, then "name=size" of every entry in order.
std::string pythonList(const std::string& zip) {
  // testzip returns the first entry with a bad CRC. Its name is printed as an additional line, so
  // damage also breaks the comparison with the expected list.
  const auto r = RunCommand({"python3", "-c",
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1])\n"
                             "bad = z.testzip()\n"
                             "print('bad', bad) if bad else None\n"
                             "for i in z.infolist(): print(i.filename + '=' + str(i.file_size))",
                             zip});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.output;
}

// The content goes through a file next to the archive, so binary data does not have to pass
// through printed output. Each call overwrites that file.
std::string pythonRead(const std::string& zip, const std::string& name) {
  const std::string out = zip + ".read";
  const auto r = RunCommand({"python3", "-c",
                             "import sys, zipfile\n"
                             "open(sys.argv[3], 'wb').write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
                             zip, name, out});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return ReadWholeFile(out);
}

void expectUnzipTestPasses(const std::string& zip) {
  const auto r = RunCommand({"unzip", "-tq", zip});
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Python archives of the kinds the library meets: stored, deflated, empty, folders, bit-11
// UTF-8 names, CP850 names (host 0) and bit-3 data descriptors (written to a pipe).
TEST(ZipLibrary, PythonArchivesExtractByteIdentical) {
  TempFolder dir("zip_extract");
  // Between them the items cover stored, deflated, empty and non-ASCII names. Their positions
  // matter: the input files, the Python script and the extracted files all go by index.
  const std::vector<ZipItem> items = {{"plain.txt", "hello, world\n", false},
                                      {"big.bin", noise(300000, 1), true},
                                      {"empty", "", true},
                                      {"Größe €.txt", noise(5000, 2), true}};
  struct Case {
    const char* label;
    std::string make;  // python creating argv[1]
  };
  const std::string writeItems =
      "items = [('plain.txt', 0), ('big.bin', 8), ('empty', 8), ('Gr\\u00f6\\u00dfe \\u20ac.txt', 8)]\n"
      "data = [open(sys.argv[2] + '/' + str(i), 'rb').read() for i in range(4)]\n";
  // An empty script means MakeZip builds the archive. The other case hands zipfile an object
  // without seek or tell, so it cannot go back to fill in sizes and CRC in the local header and
  // has to write data descriptors after the data.
  const std::vector<Case> cases = {
      {"seekable", ""},
      {"descriptors",
       "import sys, zipfile\n" + writeItems +
           "class Pipe:\n"
           "  def __init__(s, f): s.f = f\n"
           "  def write(s, b): return s.f.write(b)\n"
           "  def flush(s): s.f.flush()\n"
           "with open(sys.argv[1], 'wb') as f, zipfile.ZipFile(Pipe(f), 'w') as z:\n"
           "  for (n, m), d in zip(items, data):\n"
           "    i = zipfile.ZipInfo(n, (2024, 1, 1, 0, 0, 0)); i.compress_type = m\n"
           "    with z.open(i, 'w') as w: w.write(d)\n"},
  };
  for (std::size_t i = 0; i < items.size(); ++i) WriteWholeFile(dir.File(std::to_string(i)), items[i].data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string zip = dir.File(std::string(c.label) + ".zip");
    if (c.make.empty()) MakeZip(zip, items);
    else ASSERT_EQ(RunCommand({"python3", "-c", c.make, zip, dir.path().string()}).exitCode, 0);
    const auto list = client({"list", zip});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    // The client prints index, name, size and CRC separated by tabs. The size must be right for
    // the descriptor archive too, whose local headers were written before it was known.
    EXPECT_NE(list.output.find("\tGröße €.txt\t5000\t"), std::string::npos) << list.output;
    const std::string out = dir.File(std::string(c.label) + ".out");
    fs::create_directories(out);
    const auto r = client({"extract", zip, out});
    // One line per entry: its index and the result, 0 for success.
    EXPECT_EQ(r.output, "0 0\n1 0\n2 0\n3 0\n");
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(ReadWholeFile(out + "/" + std::to_string(i)), items[i].data) << items[i].name;
  }

  // A host-0 archive whose names are CP850 (no bit 11): the library reads them as UTF-8.
  const std::string cp850 = dir.File("cp850.zip");
  // Replacing zipfile's private name encoder writes the CP850 bytes without setting the UTF-8 bit.
  // create_system 0 marks the entry as made on a DOS host; together they make the case the library
  // has to convert.
  ASSERT_EQ(RunCommand({"python3", "-c",
                        "import sys, zipfile\n"
                        "zipfile.ZipInfo._encodeFilenameFlags = lambda s: (s.filename.encode('cp850'), s.flag_bits)\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "  i = zipfile.ZipInfo('dir\\u00e4/Gr\\u00f6\\u00dfe.txt', (2024, 1, 1, 0, 0, 0))\n"
                        "  i.create_system = 0\n"
                        "  z.writestr(i, b'x')\n",
                        cp850})
                .exitCode,
            0);
  EXPECT_EQ(client({"list", cp850}).output, "0\tdirä/Größe.txt\t1\t8cdc1683\n");
}

// Every change leaves an archive that unzip -t and Python accept with the expected contents;
// opening and closing without a change leaves the file byte for byte as it was.
TEST(ZipLibrary, ChangedArchivesPassUnzipAndPython) {
  TempFolder dir("zip_change");
  const std::string zip = dir.File("a.zip"), other = dir.File("other.zip");
  MakeZip(zip, {{"one.txt", "first\n"}, {"two.bin", noise(100000, 3)}, {"three.txt", "third\n", false}});
  MakeZip(other, {{"x.txt", "from another archive\n"}});
  const std::string before = ReadWholeFile(zip);
  // The client opens and closes the archive here without requesting a change, so the bytes
  // compared next must not differ.
  ASSERT_EQ(client({"touch", zip}).exitCode, 0);
  EXPECT_EQ(ReadWholeFile(zip), before);

  const std::string disk = dir.File("disk.bin");
  WriteWholeFile(disk, noise(70000, 4));
  // One client command and the listing Python must give after it.
  struct Step {
    std::vector<std::string> args;
    std::string python;  // expected pythonList
  };
  // The steps run in order on one archive, so an expected list builds on the one before, and
  // inserting a step shifts the indexes of later ones. The backslash in "dir\added.bin" is stored
  // as a slash. Both indexes of remove refer to the archive before the removal: 0 and 4 drop
  // one.txt and stored.bin. If 4 were counted after 0 had gone, note.txt would be lost instead.
  const std::vector<Step> steps = {
      {{"add", zip, "dir\\added.bin", disk, "6"},
       "one.txt=6\ntwo.bin=100000\nthree.txt=6\ndir/added.bin=70000\n"},
      {{"add", zip, "stored.bin", disk, "0"},
       "one.txt=6\ntwo.bin=100000\nthree.txt=6\ndir/added.bin=70000\nstored.bin=70000\n"},
      {{"addtext", zip, "note.txt", "a note"},
       "one.txt=6\ntwo.bin=100000\nthree.txt=6\ndir/added.bin=70000\nstored.bin=70000\nnote.txt=6\n"},
      {{"remove", zip, "0", "4"}, "two.bin=100000\nthree.txt=6\ndir/added.bin=70000\nnote.txt=6\n"},
      {{"rename", zip, "0", "renamed-longer.bin"},
       "renamed-longer.bin=100000\nthree.txt=6\ndir/added.bin=70000\nnote.txt=6\n"},
      {{"rename", zip, "1", "t.txt"}, "renamed-longer.bin=100000\nt.txt=6\ndir/added.bin=70000\nnote.txt=6\n"},
      {{"copy", other, "0", zip, "copied.txt"},
       "renamed-longer.bin=100000\nt.txt=6\ndir/added.bin=70000\nnote.txt=6\ncopied.txt=21\n"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.args[0] + " " + s.args.back());
    const auto r = client(s.args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    expectUnzipTestPasses(zip);
    EXPECT_EQ(pythonList(zip), s.python);
  }
  // Sizes alone would not show shifted or mixed data, so the contents are compared after the whole
  // series. Seed 3 is the former two.bin, now under a longer name.
  EXPECT_EQ(pythonRead(zip, "renamed-longer.bin"), noise(100000, 3));
  EXPECT_EQ(pythonRead(zip, "dir/added.bin"), noise(70000, 4));
  EXPECT_EQ(pythonRead(zip, "copied.txt"), "from another archive\n");
  // The copy's local header carries the new name too (unzip reports a mismatch otherwise).
  const auto info = RunCommand({"zipinfo", "-v", zip, "copied.txt"});
  EXPECT_NE(info.output.find("copied.txt"), std::string::npos) << info.output;
  // The temporary file beside the archive must be gone after the last commit.
  EXPECT_EQ(fs::exists(zip + ".pelmozip~"), false);
}

TEST(ZipLibrary, EncryptedEntriesAndBadCrc) {
  TempFolder dir("zip_crypt");
  const std::string zip = dir.File("c.zip"), disk = dir.File("secret.txt");
  WriteWholeFile(disk, noise(20000, 5));
  ASSERT_EQ(client({"add", zip, "secret.txt", disk, "6", "pass word"}).exitCode, 0);
  // unzip decrypts independently of the library, so this shows that the encryption is the one
  // other tools read. -p writes just the content to the output, which allows a direct comparison.
  const auto unzip = RunCommand({"unzip", "-P", "pass word", "-p", zip, "secret.txt"});
  EXPECT_EQ(unzip.exitCode, 0);
  EXPECT_EQ(unzip.output, noise(20000, 5));
  const std::string out = dir.File("out");
  fs::create_directories(out);
  EXPECT_EQ(client({"extract", zip, out, "wrong"}).output, "0 -1\n");
  // A wrong password must not leave wrongly decrypted bytes in the output file.
  EXPECT_EQ(ReadWholeFile(out + "/0"), "");
  EXPECT_EQ(client({"extract", zip, out}).output, "0 -1\n");
  // The same output folder is used again, so a successful extraction has to replace what the
  // failed attempts left.
  EXPECT_EQ(client({"extract", zip, out, "pass word"}).output, "0 0\n");
  EXPECT_EQ(ReadWholeFile(out + "/0"), noise(20000, 5));
  // An empty password is refused, not taken as "no protection".
  EXPECT_EQ(client({"add", zip, "open.txt", disk, "6", ""}).output, "add -1\n");
  // The refused add must not leave an entry behind either.
  EXPECT_EQ(client({"list", zip}).output.find("open.txt"), std::string::npos);

  // Both headers agree on a CRC that the data does not have: extraction reports the fault.
  const std::string bad = dir.File("bad.zip");
  // The entry is stored, not deflated, so no decompression error can reveal the fault: the CRC
  // comparison has to.
  MakeZip(bad, {{"s.txt", "stored data", false}});
  std::string bytes = ReadWholeFile(bad);
  using namespace qem::testing;
  const std::size_t c = CentralHeaderOffset(bytes, 0), l = LocalHeaderOffset(bytes, 0);
  // Flipping the lowest bit in both headers keeps them equal, so comparing the headers with each
  // other finds nothing wrong.
  Put32(bytes, c + kCentralCrc, Get32(bytes, c + kCentralCrc) ^ 1);
  Put32(bytes, l + kLocalCrc, Get32(bytes, l + kLocalCrc) ^ 1);
  WriteWholeFile(bad, bytes);
  EXPECT_EQ(client({"extract", bad, out}).output, "0 -1\n");
}

// Damaged directories: every run ends with a result, never by a signal.
TEST(ZipLibrary, MalformedDirectoriesNeverCrash) {
  TempFolder dir("zip_malformed");
  const std::string good = dir.File("good.zip");
  MakeZip(good, {{"a.txt", noise(3000, 6)}, {"b.txt", "bee", false}});
  const std::string bytes = ReadWholeFile(good);
  using namespace qem::testing;
  // 22 is the size of the end-of-directory record when there is no archive comment, so end is
  // where it starts.
  const std::size_t end = bytes.size() - 22, c0 = CentralHeaderOffset(bytes, 0), c1 = CentralHeaderOffset(bytes, 1);
  // One damaged field: value is written at offset in width bytes, 4 or 2.
  struct Patch {
    const char* label;
    std::size_t offset;
    std::uint32_t value;
    int width;
  };
  // The expectations below hold for every patch, including those on the second header (c1): entry
  // 0 must not be extracted there either, although its own header is intact. A faulty directory is
  // thus refused as a whole.
  const std::vector<Patch> patches = {
      {"directory offset past the end", end + 16, 0x7FFFFFF0u, 4},
      {"directory size past the end", end + 12, 0x00FFFFFFu, 4},
      {"more entries than headers", end + 10, 40, 2},
      {"name length past the directory", c1 + 28, 0xFFFF, 2},
      {"local header past the directory", c0 + 42, 0x7FFF0000u, 4},
      {"compressed size past the directory", c0 + kCentralCompressedSize, 0x7FFF0000u, 4},
      {"uncompressed size too small", c0 + kCentralUncompressedSize, 10, 4},
      {"central signature", c1, 0x12345678u, 4},
  };
  const std::string out = dir.File("out");
  fs::create_directories(out);
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.label);
    std::string damaged = bytes;
    if (p.width == 4) Put32(damaged, p.offset, p.value);
    else {
      // Two-byte fields are written by hand, low byte first: 40 becomes 28 00.
      damaged[p.offset] = static_cast<char>(p.value & 0xFF);
      damaged[p.offset + 1] = static_cast<char>(p.value >> 8);
    }
    const std::string zip = dir.File("damaged.zip");
    WriteWholeFile(zip, damaged);
    for (const char* op : {"list", "extract"}) {
      // Comparing with a std::string compares the text; two char pointers would compare addresses.
      const auto r = op == std::string("list") ? client({op, zip}) : client({op, zip, out});
      // 0 and 1 are the client's regular results. Any other code, such as one from a crash, fails
      // here.
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << op << ": " << r.output;
      // This bites for extract, which prints "0 0" for a good first entry. The listing separates
      // its fields by tabs and cannot match.
      EXPECT_EQ(r.output.find("0 0\n"), std::string::npos) << "entry 0 is damaged: " << r.output;
    }
    EXPECT_EQ(ReadWholeFile(zip), damaged) << "reading changes nothing";
  }
  // The cuts give an empty file, one ending inside the first local header, half an archive and one
  // that lacks the last byte of its end record. Only a regular exit is required, not a particular
  // result.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
    const std::string zip = dir.File("cut.zip");
    WriteWholeFile(zip, bytes.substr(0, cut));
    const auto r = client({"list", zip});
    EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << cut << ": " << r.output;
  }
}

// SIGKILL at random moments of an add and its commit: the path always holds the old archive or
// the new one, whole.
TEST(ZipLibrary, KilledWriterLeavesOldOrNewArchive) {
  TempFolder dir("zip_killed");
  const std::string zip = dir.File("k.zip"), disk = dir.File("big.bin");
  // 6 << 20 is 6291456 bytes, the size expected for big.bin below. The large input stretches the
  // time in which the kill can hit the writer.
  WriteWholeFile(disk, noise(6 << 20, 7));
  MakeZip(zip, {{"keep.txt", "kept\n"}});
  const std::string old = ReadWholeFile(zip);
  // The helper takes the command as one line, so the paths are quoted in case they contain spaces.
  const std::string line = std::string("\"") + ZIP_CLIENT + "\" \"" + zipStageDir() + "\" add \"" +
                           zip + "\" big.bin \"" + disk + "\" 1 -";
  int whole = 0;
  // The first callback puts the old archive back, so a round does not build on the result of an
  // earlier one. The second examines what the killed writer left.
  qem::testing::KillWhileWriting(
      line, dir.File("ready"), 6, std::chrono::milliseconds(400), [&](int) { WriteWholeFile(zip, old); },
      [&](int) {
        const std::string now = ReadWholeFile(zip);
        // Equal bytes mean the kill came before the commit took effect. Anything else has to pass
        // as the complete new archive, so a half-written file fails.
        if (now == old) return;
        ++whole;
        expectUnzipTestPasses(zip);
        EXPECT_EQ(pythonList(zip), "keep.txt=5\nbig.bin=6291456\n");
      });
  // The count is printed and not checked: the moment of the kill is random, and 0 new archives is
  // a valid outcome.
  std::printf("new archive in %d of 6 rounds\n", whole);
}

}  // namespace
