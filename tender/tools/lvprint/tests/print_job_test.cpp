/*
 * Checks how names and command lines become a job and how a job becomes script arguments, without
 * starting a process.
 */
#include "tender/tools/lvprint/print_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Takes the strings by value because argv points into their buffers, which must stay writable and
// alive until parsing ends. There is no closing null pointer, so the parser may rely on argc
// alone.
lvprint::PrintJob ParsedJob(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  lvprint::PrintJob job;
  job.parseArguments(static_cast<int>(argv.size()), argv.data());
  return job;
}

TEST(LvprintNames, ReplaceExtension) {
  EXPECT_EQ(lvprint::replaceExtension("a/b.c.pdf", ".xml"), "a/b.xml");
  // Covers a path without a folder and an extension without its dot.
  EXPECT_EQ(lvprint::replaceExtension("b.pdf", "xml"), "./b.xml");
  EXPECT_EQ(lvprint::replaceExtension("/x.y/t", ".d84"), "/x.y/t.d84");
}

TEST(LvprintCommandLine, SwitchesValuesAndPdfName) {
  // "/nogui" counts as a switch because it has no second slash and no such file is expected in the
  // root folder. The closing -d84 has no value and leaves the bid empty.
  const auto job = ParsedJob({"/opt/q/lvprint", "-d83", "t.D83", "/nogui", "-NOQRCODE", "-term", "-d84"});
  EXPECT_EQ(job.programFolder, "/opt/q/");
  EXPECT_EQ(job.scriptFolder, "/opt/q/php/");
  EXPECT_EQ(job.tenderFile, "t.D83");
  EXPECT_EQ(job.pdfFile, "t.pdf");
  EXPECT_EQ(job.bidFile, "");
  EXPECT_TRUE(job.nogui);
  EXPECT_FALSE(job.noqrcode);  // switches are compared with their case
  EXPECT_TRUE(job.term);

  // The second slash makes this a file name, even if the file does not exist.
  const auto absolute = ParsedJob({"lvprint", "/tmp/t.x83"});
  EXPECT_EQ(absolute.tenderFile, "/tmp/t.x83");

  // Of two bare names the last one wins.
  const auto xml = ParsedJob({"lvprint", "first.x83", "t.x83", "-blankett", "-deckblatt", "-breakvtext", "-bavz"});
  EXPECT_EQ(xml.programFolder, "");
  EXPECT_EQ(xml.tenderFile, "t.x83");
  EXPECT_EQ(xml.pdfFile, "t.x83.pdf");
  EXPECT_TRUE(xml.blankett && xml.deckblatt && xml.breakvtext);
  EXPECT_FALSE(xml.bavz);  // only the dialog sets it

  // The PDF name is derived only after all arguments are read, so the emptied name is filled from
  // "t.d83".
  const auto given = ParsedJob({"lvprint", "-outpdf", "o.pdf", "-d83", "t.d83", "-noqrcode", "-outpdf"});
  EXPECT_EQ(given.pdfFile, "t.pdf");  // the last -outpdf emptied the name
  EXPECT_TRUE(given.noqrcode);
}

TEST(LvprintCommandLine, ScriptArguments) {
  auto job = ParsedJob({"/i/lvprint", "-d83", "t.x83", "-outpdf", "/w/o.pdf"});
  EXPECT_EQ(job.scriptArguments("/w/o.xml").join(' '),
            "-c /i/php/php.ini /i/php/readxml.php -outpdf /w/o.pdf -xml /w/o.xml -qrcode");
  // Setting noqrcode removes -qrcode from the expected list, while the other three each add their
  // switch.
  job.noqrcode = job.bavz = job.kurztextlv = job.deckblatt = true;
  job.pdfFile = "o.pdf";
  // Relative PDF and XML names must come out based on the caller's folder, since the script runs
  // in another one.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(job.scriptArguments("o.xml").join(' ').toStdString(),
            "-c /i/php/php.ini /i/php/readxml.php -outpdf " + here + "/o.pdf -xml " + here +
                "/o.xml -bavz -deckblatt -kurztextlv");
}

}  // namespace
