// The protocol writer: file life, nesting of Start and End, element texts, threads.
#include "core/protocol/xml_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/base/byte_string.h"
#include "core/base/result_codes.h"
#include "core/der/time_value.h"
#include "core/cert/name.h"
#include "core/protocol/tests/protocol_test_util.h"

namespace {

using namespace qem::protocol::test;

// Whatever a failed test left open is ended, so the next one starts closed.
class XmlWriterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (Writer().GetStartCount() > 0) (void)Writer().End();
  }
};

// Start and End are counted: only the first Start opens the file and only the last End publishes
// it.
TEST_F(XmlWriterTest, NestedStartsWriteOneProtocolThatAppearsAtEnd) {
  const std::string path = TempPath("nested.xml");
  ASSERT_EQ(Writer().Start(path.c_str(), 0x15), QEM_S_OK);
  EXPECT_EQ(Writer().Start(path.c_str(), 0x99), 0u);  // counted only
  EXPECT_EQ(Writer().GetStartCount(), 2);
  // The inner Start passed 0x99, but the flags of the outermost one stay in force.
  EXPECT_EQ(Writer().GetFlags(), 0x15);
  Writer().WriteElement("Note", "inner");
  // Until the outermost End the text lives in the temp file only.
  EXPECT_FALSE(FileExists(path));
  EXPECT_TRUE(FileExists(path + ".tmp"));
  // Lowers the count from 2 to 1, so the protocol remains open.
  EXPECT_EQ(Writer().End(), 0u);
  EXPECT_TRUE(Writer().IsOpen());
  EXPECT_EQ(Writer().End(), QEM_S_OK);
  EXPECT_FALSE(Writer().IsOpen());
  EXPECT_FALSE(FileExists(path + ".tmp"));

  const std::string text = ReadWholeFile(path);
  EXPECT_EQ(Count(text, "<Protocol>"), 1);
  EXPECT_EQ(Count(text, "</Protocol>"), 1);
  // Each line below Protocol starts with one space, the depth at which the line break was written.
  // The closing Protocol tag carries that space too, because its indent is written before the
  // depth falls.
  const std::string head =
      "<Protocol>\n <Version>2.8.0.0</Version>\n <Product>Varentek Quillbox</Product>\n <Time>";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("</Time>\n <Note>inner</Note>\n </Protocol>\n"), std::string::npos) << text;
  std::string message;
  EXPECT_TRUE(IsWellFormed(path, message)) << message;
}

TEST_F(XmlWriterTest, EndWithoutStartAndWritesWithoutProtocolDoNothing) {
  EXPECT_EQ(Writer().End(), 0u);
  // An unmatched End must not push the count below zero, or the next Start would not be taken as
  // the outermost.
  EXPECT_EQ(Writer().GetStartCount(), 0);
  Writer().OpenElement("Lost", true);
  Writer().WriteHexElement("Lost", 1);
  Writer().CloseElement("Lost", true);
  EXPECT_EQ(Writer().GetDepth(), 0);
  EXPECT_FALSE(Writer().IsOpen());

  // A protocol started after them holds none of it.
  const std::string path = TempPath("after_nothing.xml");
  ASSERT_EQ(Writer().Start(path.c_str(), 0), QEM_S_OK);
  ASSERT_EQ(Writer().End(), QEM_S_OK);
  EXPECT_EQ(ReadWholeFile(path).find("Lost"), std::string::npos);
}

// The missing folder makes the temp file fail to open, and later writes are dropped without an
// error.
TEST_F(XmlWriterTest, FileThatCannotBeCreatedLeavesTheWriterClosed) {
  const std::string path = TempPath("no_such_folder/protocol.xml");
  const DWORD result = Writer().Start(path.c_str(), 0);
  EXPECT_NE(result, QEM_S_OK);
  // Compares only the upper 16 bits, so the test does not depend on which system error is
  // reported.
  EXPECT_EQ(result & 0xFFFF0000u, QEM_E_WIN32_BASE);
  EXPECT_FALSE(Writer().IsOpen());
  Writer().WriteElement("Dropped", "x");
  // The failed Start was counted as well, so one End is still owed to bring the count back to 0.
  EXPECT_EQ(Writer().End(), 0u);
  EXPECT_EQ(Writer().GetStartCount(), 0);
  EXPECT_FALSE(FileExists(path));
}

TEST_F(XmlWriterTest, ElementTextsNumbersAndTimes) {
  const std::string path = TempPath("elements.xml");
  ASSERT_EQ(Writer().Start(path.c_str(), 0), QEM_S_OK);
  Writer().WriteElement("Text", "a<b & \"c\" > d");
  // The cast picks the overload for plain text; a null text gives an element with nothing in it.
  Writer().WriteElement("Null", static_cast<const char*>(nullptr));
  Writer().WriteHexElement("Hex", 0xE1002003u);
  Writer().WriteHexElement("Zero", 0);
  Writer().WriteDecimalElement("Decimal", -12);
  CqemTime time;
  // Day and month come out without a leading zero, the time with one: 5.3.2024 08:07:06.
  ASSERT_EQ(time.SetText("20240305080706"), QEM_S_OK);  // local time, no zone
  Writer().WriteTimeElement("When", time);
  // An unset time still writes its element, without text.
  Writer().WriteTimeElement("Never", CqemTime());
  Writer().EmptyElement("Empty", true);
  ASSERT_EQ(Writer().End(), QEM_S_OK);

  const std::string text = ReadWholeFile(path);
  for (const char* expected : {
           "<Text>a&lt;b &amp; &quot;c&quot; &gt; d</Text>\n",
           "<Null></Null>\n",
           "<Hex>0xe1002003</Hex>\n",
           "<Zero>0x0</Zero>\n",
           "<Decimal>-12</Decimal>\n",
           "<When>5.3.2024 08:07:06</When>\n",
           "<Never></Never>\n",
           "<Empty/>\n",
       }) {
    SCOPED_TRACE(expected);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
  std::string message;
  EXPECT_TRUE(IsWellFormed(path, message)) << message;
}

TEST_F(XmlWriterTest, CrlIssuerLinesJoinedByCommas) {
  // SEQUENCE { SET { CN "A<&" } SET { O "B" } }: two lines, each ended by CR LF.
  const unsigned char der[] = {0x30, 0x1A, 0x31, 0x0C, 0x30, 0x0A, 0x06, 0x03, 0x55, 0x04,
                               0x03, 0x0C, 0x03, 'A',  '<',  '&',  0x31, 0x0A, 0x30, 0x08,
                               0x06, 0x03, 0x55, 0x04, 0x0A, 0x0C, 0x01, 'B'};
  CqemString source;
  ASSERT_EQ(source.SetBytes(der, sizeof der), 1u);
  CqemName issuer;
  ASSERT_EQ(issuer.ReadDer(source), 1u);
  CqemTime thisUpdate, nextUpdate;
  ASSERT_EQ(thisUpdate.SetText("20240101000000"), QEM_S_OK);

  const std::string path = TempPath("crl_fields.xml");
  ASSERT_EQ(Writer().Start(path.c_str(), 0), QEM_S_OK);
  // The unset next update is left out entirely, unlike an unset time given to WriteTimeElement.
  Writer().WriteCrlFields(issuer, thisUpdate, nextUpdate);  // no nextUpdate
  ASSERT_EQ(Writer().End(), QEM_S_OK);
  const std::string text = ReadWholeFile(path);
  // The CR LF between the two lines becomes one comma and the one at the end is trimmed. Escaping
  // comes afterwards.
  EXPECT_NE(text.find("<Issuer>CN = A&lt;&amp;,O = B</Issuer>\n <NotBefore>1.1.2024 00:00:00"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("NextUpdate"), std::string::npos);
}

// Each element is written in several pieces, so this fails if the lock does not span all of them.
TEST_F(XmlWriterTest, WritesFromSeveralThreadsStayWholeElements) {
  const std::string path = TempPath("threads.xml");
  ASSERT_EQ(Writer().Start(path.c_str(), 0), QEM_S_OK);
  constexpr int kThreads = 4, kEach = 250;
  {
    // The jthreads join when the vector is destroyed at the end of this block, so End runs only
    // after all writes are done.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        for (int i = 0; i < kEach; ++i) {
          Writer().WriteElement("Entry", "thread & item");
          // With i below 250 the thread ranges do not overlap; thread 3 writes 3000 to 3249.
          Writer().WriteHexElement("Word", static_cast<DWORD>(t * 1000 + i));
        }
      });
  }
  ASSERT_EQ(Writer().End(), QEM_S_OK);
  const std::string text = ReadWholeFile(path);
  // Matches the whole element with its line end, so a piece from another thread in between would
  // lower the count below 1000.
  EXPECT_EQ(Count(text, "<Entry>thread &amp; item</Entry>\n"), kThreads * kEach);
  EXPECT_EQ(Count(text, "</Word>\n"), kThreads * kEach);
  std::string message;
  EXPECT_TRUE(IsWellFormed(path, message)) << message;
}

TEST_F(XmlWriterTest, DefaultPathInTheProtocolFolder) {
  // A separate object keeps the folder setting away from the shared writer. It is never started,
  // so its destructor has no file to finish.
  CqemXmlWriter writer;
  writer.SetProtocolFolder("/var/protocols");
  CqemString path;
  ASSERT_EQ(writer.MakeDefaultPath(path), QEM_S_OK);
  const std::string text(reinterpret_cast<const char*>(path.GetData()), path.GetLength());
  const std::string prefix = "/var/protocols/VerificationProtocol-";
  // The folder was given without a trailing slash, which SetProtocolFolder adds.
  EXPECT_EQ(text.substr(0, prefix.size()), prefix);
  EXPECT_EQ(text.substr(text.size() - 4), ".log");
  EXPECT_EQ(text.find(':'), std::string::npos);
  EXPECT_EQ(Count(text, "."), 5) << text;  // d.m.Y hh.mm.ss and ".log"

  // A null folder falls back to the temp folder, which has to give an absolute path.
  writer.SetProtocolFolder(nullptr);
  ASSERT_EQ(writer.MakeDefaultPath(path), QEM_S_OK);
  EXPECT_EQ(path.GetData()[0], '/');
}

}  // namespace
