/*
 * Pins down the exact text of writeMessagesXml() and the line handling of MessageCollector, whose
 * lines the converter shows at the end of a run.
 */
#include "tender/tools/gaebconv/converter_messages.h"

#include <gtest/gtest.h>

#include "platform/gaeb/model/messages.h"

namespace {

using platform::gaeb::GaebMessageList;
using platform::gaeb::Severity;

TEST(GaebconvMessagesXml, EmptyListGivesTheNoErrorsInfo) {
  GaebMessageList list;
  EXPECT_EQ(gaebconv::writeMessagesXml("t.x83", list),
            "<GAEBCONV:MESSAGES file=\"t.x83\"><Info>Es sind keine Fehler aufgetreten.</Info></GAEBCONV:MESSAGES>");
}

TEST(GaebconvMessagesXml, GroupsBySeverityAndPlacesOnlyKnownLines) {
  GaebMessageList list;
  // Added in a different order from the expected output, so the test fails if messages are written
  // in the order they were added.
  list.Add(Severity::LogicWarning, 0, 0, "logik");
  list.Add(Severity::Warning, 3, 7, "warnung");
  list.Add(Severity::Hint, 0, 5, "hinweis");
  list.Add(Severity::Error, 12, 1, "fehler <a> & \"b\"");
  EXPECT_EQ(gaebconv::writeMessagesXml("a&b<c.x83", list),
            "<GAEBCONV:MESSAGES file=\"a&amp;b&lt;c.x83\">"
            "<GAEB_ERROR Zeile=\"12\" Spalte=\"1\">fehler &lt;a&gt; &amp; &quot;b&quot;</GAEB_ERROR>"
            "<GAEB_WARNING Zeile=\"3\" Spalte=\"7\">warnung</GAEB_WARNING>"
            "<GAEB_HINT >hinweis</GAEB_HINT>"
            "<GAEB_LOGIC >logik</GAEB_LOGIC>"
            "</GAEBCONV:MESSAGES>");
}

TEST(GaebconvCollector, KeepsCompleteLinesOnly) {
  gaebconv::MessageCollector collector;
  EXPECT_EQ(collector.messageTextLength(), 0u);
  collector.addMessage("Unbekannter Parameter: %s %s\n", "-x", "y");
  // The leading line feed makes an empty line, while the last part has no line feed and is not
  // among the lines.
  collector.addMessage("\nzwei\n\ndrei ohne Ende");
  ASSERT_EQ(collector.lines().size(), 4u);
  EXPECT_EQ(collector.lines()[0], "Unbekannter Parameter: -x y");
  EXPECT_EQ(collector.lines()[1], "");
  EXPECT_EQ(collector.lines()[2], "zwei");
  EXPECT_EQ(collector.lines()[3], "");
  // The length counts four characters on top of each line, 31 + 4 + 8 + 4 = 47, and so differs
  // from the size of joinedText(), which adds two per line.
  EXPECT_EQ(collector.messageTextLength(), (27u + 4) + (0 + 4) + (4 + 4) + (0 + 4));
  EXPECT_EQ(collector.joinedText(), "Unbekannter Parameter: -x y\r\n\r\nzwei\r\n\r\n");
}

TEST(GaebconvCollector, FormatsTextsLongerThanAnyFixedBuffer) {
  gaebconv::MessageCollector collector;
  const std::string longName(5000, 'n');
  collector.addMessage("Unbekannter Parameter: %s %s\n", longName.c_str(), "v");
  ASSERT_EQ(collector.lines().size(), 1u);
  EXPECT_EQ(collector.lines()[0], "Unbekannter Parameter: " + longName + " v");
}

}  // namespace
