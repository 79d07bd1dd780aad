// The GAEB protocol: severity order, positions, HTML; the sibling and phase file-name rules.
#include <gtest/gtest.h>

#include "platform/gaeb/model/messages.h"
#include "tender/bidding/files/file_names.h"
#include "tender/bidding/files/message_protocol.h"

namespace tendrix {
namespace {

using platform::gaeb::GaebMessageList;
using platform::gaeb::Severity;

TEST(TendrixProtocol, NoMessagesSayNoErrors) {
  EXPECT_EQ(messageProtocol(nullptr), QStringLiteral("Es sind keine Fehler aufgetreten.\n"));
  GaebMessageList empty;
  EXPECT_EQ(messageProtocol(&empty), QStringLiteral("Es sind keine Fehler aufgetreten.\n"));
}

TEST(TendrixProtocol, ErrorsFirstThenWarningsHintsAndLogicWarnings) {
  GaebMessageList list;
  list.Add(Severity::Warning, 0, 0, "w1");
  list.Add(Severity::LogicWarning, 2, 3, "l1");
  list.Add(Severity::Error, 5, 1, "e1");
  list.Add(Severity::Hint, 0, 0, "h1");
  list.Add(Severity::Error, 0, 0, "e2");
  EXPECT_EQ(messageProtocol(&list),
            QStringLiteral("GAEB_FEHLER:Zeile=\"5\" Spalte=\"1\" e1\nGAEB_FEHLER: e2\nGAEB_WARNUNG: w1\n"
                           "GAEB_HINWEIS: h1\nGAEB_LOGIKWARNUNG:Zeile=\"2\" Spalte=\"3\" l1\n"));
}

TEST(TendrixProtocol, HtmlBreaksLinesAndEscapesMarkup) {
  EXPECT_EQ(protocolToHtml(QStringLiteral("a\r\nb\n")), QStringLiteral("a<br>b<br>"));
  // Messages quote file content and names from the bid: never markup in the dialog.
  EXPECT_EQ(protocolToHtml(QStringLiteral("<b>x</b> & \"y\"")),
            QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; \"y\""));
}

struct SiblingCase {
  const char* path;
  const char* phase;
  const char* sibling;
};

TEST(TendrixFileNames, SiblingOfTheOtherPhase) {
  const SiblingCase cases[] = {
      {"C:\\LV\\Angebot.x84", "83", "C:\\LV\\Angebot.X83"},
      {"LV.P83", "84", "LV.P84"},
      {"LV.txt", "84", "LV.d84"},
      {"/a/Angebot.D84", "83", "/a/Angebot.D83"},
      {"/a.b/LV", "84", "/a.b/LV.d84"},
      {"", "84", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(siblingFileName(QString::fromUtf8(c.path), QString::fromUtf8(c.phase)), QString::fromUtf8(c.sibling))
        << c.path;
}

TEST(TendrixFileNames, TenderAndBidByTheLastExtension) {
  EXPECT_TRUE(isTenderFileName(QStringLiteral("tender.x83")));
  EXPECT_TRUE(isTenderFileName(QStringLiteral("T.P83")));
  EXPECT_TRUE(isBidFileName(QStringLiteral("bid.D84")));
  EXPECT_TRUE(isBidFileName(QStringLiteral("bid.x84xyz")));  // only four characters count
  EXPECT_FALSE(isTenderFileName(QStringLiteral("x.d83.bak")));
  EXPECT_FALSE(isBidFileName(QStringLiteral("x.d83")));
  EXPECT_FALSE(isTenderFileName(QStringLiteral("exchange.xml")));
  EXPECT_FALSE(isTenderFileName(QString()));
  EXPECT_FALSE(isBidFileName(QStringLiteral("/a.x84/file")));
}

}  // namespace
}  // namespace tendrix
