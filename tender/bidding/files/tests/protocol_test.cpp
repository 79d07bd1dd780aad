// The GAEB protocol: severity order, positions, HTML; the sibling and phase file-name rules.
#include <gtest/gtest.h>

#include <optional>

#include "platform/gaeb/gaeb_model.h"
#include "platform/gaeb/model/messages.h"
#include "tender/bidding/files/file_names.h"
#include "tender/bidding/files/message_protocol.h"
#include "tender/bidding/files/tests/files_application.h"
#include "testing/qt_catalogue.h"

namespace tendrix {
namespace {

using platform::gaeb::GaebMessageList;
using platform::gaeb::Severity;

// A null list and an empty one must read the same, so a caller without a list needs no case of its
// own.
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

// Broken files read by the library: the protocol says its messages in German, the quoted parts
// as they stand, and as the library wrote them where English is chosen.
TEST(TendrixProtocol, TheLibrarysMessagesInTheChosenLanguage) {
  // The expected texts are fragments searched for in the protocol, so further messages from the
  // library do not disturb a case.
  const struct {
    const char* bytes;
    const char* option;
    const char* english;
    const char* german;
  } kCases[] = {
      {"no GAEB at all", "", "GAEB_FEHLER: the file is no GAEB file\n",
       "GAEB_FEHLER: die Datei ist keine GAEB-Datei\n"},
      {"<?xml version=\"1.0\"?>\n<GAEB "
       "xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.2\"><Award></Award </GAEB>",
       "enableGaebXml", "Zeile=\"2\" Spalte=\"62\" end tag not closed\n",
       "Zeile=\"2\" Spalte=\"62\" End-Tag nicht geschlossen\n"},
      {"<?xml version=\"1.0\"?>\n<GAEB "
       "xmlns=\"http://www.gaeb.de/GAEB_DA_XML/DA83/3.2\"><Award></BoQ></GAEB>",
       "enableGaebXml", "end tag '</BoQ>' does not close 'Award'\n",
       "End-Tag '</BoQ>' schließt nicht 'Award'\n"},
      {"x", "enableBogus", "GAEB_HINWEIS: unknown option 'enableBogus' ignored\n",
       "GAEB_HINWEIS: unbekannte Option 'enableBogus' übergangen\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.bytes);
    platform::gaeb::GAEB_GAEB model;
    // The result is dropped because the "enableBogus" case relies on an option the library does
    // not know; its hint is what that case looks for.
    if (*c.option) static_cast<void>(model.SetOption(c.option));
    // Each input has to be refused, even the last, where the hint about the option is the point.
    EXPECT_FALSE(model.ReadBytes(c.bytes));
    // Only the message text changes here. No catalogue is installed, so the prefix stays
    // "GAEB_FEHLER:" even before an English text.
    setProtocolLanguage(QStringLiteral("en"));
    const QString english = messageProtocol(&model.Messages());
    setProtocolLanguage(QStringLiteral("de"));
    // Built from the same list without reading again: the language is applied when the protocol is
    // made, not when the message is recorded.
    const QString german = messageProtocol(&model.Messages());
    // An empty code means German. It also resets the process-wide setting for the tests that
    // follow.
    setProtocolLanguage(QString());
    EXPECT_EQ(messageProtocol(&model.Messages()), german) << "German unless English is chosen";
    EXPECT_TRUE(english.contains(QString::fromUtf8(c.english))) << english.toStdString();
    EXPECT_TRUE(german.contains(QString::fromUtf8(c.german))) << german.toStdString();
    // Takes the last two blank-separated pieces of the English fragment, for instance "not closed"
    // with its line feed, and makes sure they do not remain in the German protocol.
    EXPECT_FALSE(german.contains(QString::fromUtf8(c.english).section(QLatin1Char(' '), -2)))
        << german.toStdString();
  }
  // A caller's own text stays as it is.
  GaebMessageList own;
  // A text the library has no German wording for passes through unchanged, and AddError gives it
  // no place.
  own.AddError("Angebot fehlt");
  EXPECT_EQ(messageProtocol(&own), QStringLiteral("GAEB_FEHLER: Angebot fehlt\n"));
}

// The frame of each line (severity and place) in the program's language: German as it stands
// unless the English catalogue is in; the library's text follows the protocol's choice.
TEST(TendrixProtocol, PrefixesAndPlacesSpeakTheProgramsLanguage) {
  // The first text is one of the library's and changes with the language; "w", "h" and "l" are not
  // and stay the same in both passes.
  GaebMessageList list;
  list.Add(Severity::Error, 2, 62, "end tag not closed");
  list.Add(Severity::Warning, 0, 0, "w");
  list.Add(Severity::Hint, 3, 1, "h");
  list.Add(Severity::LogicWarning, 0, 0, "l");
  // Needed before the catalogue below is installed.
  filesApplication();
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    std::optional<qem::testing::InstalledCatalogue> catalogue;
    if (english) {
      catalogue.emplace(QEM_TENDRIX_CATALOGUE);
      ASSERT_TRUE(catalogue->installed()) << QEM_TENDRIX_CATALOGUE;
    }
    // The second of two switches: the catalogue translates prefix and place, this one selects the
    // message text. The English line needs both.
    setProtocolLanguage(english ? QStringLiteral("en") : QStringLiteral("de"));
    EXPECT_EQ(messageProtocol(&list).toStdString(),
              english ? "GAEB_ERROR:Line=\"2\" Column=\"62\" end tag not closed\nGAEB_WARNING: w\n"
                        "GAEB_HINT:Line=\"3\" Column=\"1\" h\nGAEB_LOGIC_WARNING: l\n"
                      : "GAEB_FEHLER:Zeile=\"2\" Spalte=\"62\" End-Tag nicht geschlossen\nGAEB_WARNUNG: w\n"
                        "GAEB_HINWEIS:Zeile=\"3\" Spalte=\"1\" h\nGAEB_LOGIKWARNUNG: l\n");
  }
  // Leaves the process-wide setting at its German default for other tests.
  setProtocolLanguage(QString());
}

TEST(TendrixProtocol, HtmlBreaksLinesAndEscapesMarkup) {
  // CR LF becomes a single break, since the CR is dropped and only the LF counts.
  EXPECT_EQ(protocolToHtml(QStringLiteral("a\r\nb\n")), QStringLiteral("a<br>b<br>"));
  // Messages quote file content and names from the bid: never markup in the dialog.
  EXPECT_EQ(protocolToHtml(QStringLiteral("<b>x</b> & \"y\"")),
            QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; \"y\""));
}

// One row: the given path, the phase wanted and the name expected.
struct SiblingCase {
  const char* path;
  const char* phase;
  const char* sibling;
};

// The letter keeps its kind but turns upper case, as from x84 to X83. "LV.txt" begins with none of
// the three letters and gets a small d, as does "/a.b/LV", whose only dot belongs to the folder.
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
  // The last dot counts: the letter after it is "b", so the "d83" before it is not considered.
  EXPECT_FALSE(isTenderFileName(QStringLiteral("x.d83.bak")));
  EXPECT_FALSE(isBidFileName(QStringLiteral("x.d83")));
  // The x is an accepted letter, but "ml" follows where "83" is required.
  EXPECT_FALSE(isTenderFileName(QStringLiteral("exchange.xml")));
  EXPECT_FALSE(isTenderFileName(QString()));
  // The dot at 2 lies before the last slash at 6, so the file itself has no extension.
  EXPECT_FALSE(isBidFileName(QStringLiteral("/a.x84/file")));
}

}  // namespace
}  // namespace tendrix
