// GAEB texts as rich text, read back through a text document: complements framed and linked
// in order over the shared samples and inline texts, escaping, styles, colours, images, and
// hostile text that must stay text and fetch nothing.
#include "tender/bidding/text/gaeb_html.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/progress.h"
#include "tender/bidding/text/gaeb_text_document.h"
#include "tender/bidding/text/rgb_colors.h"

namespace tendrix {
namespace {

using platform::gaeb::GXML_GAEB;

// The rich-text engine needs a GUI application (offscreen in tests).
void EnsureApplication() {
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so all three
  // are static.
  static int argc = 1;
  static char name[] = "tendrix_text_tests";
  static char* argv[] = {name, nullptr};
  // An application that already exists is used as it is, so each test can call this and the order
  // of the tests does not matter.
  if (!QGuiApplication::instance()) {
    // The last argument 0 keeps a platform that the environment already sets.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(argc, argv);  // lives until the program ends, as an application does
  }
}

std::string SamplesDir() {
  const std::string dir = QEM_GAEB_SAMPLES;
  // A configured folder that does not exist counts as none, so the sample tests skip instead of
  // failing.
  return !dir.empty() && std::filesystem::is_directory(dir) ? dir : std::string();
}

// One run of equal character format in the shown document.
struct Shown {
  std::string text;
  std::string anchor;
  QColor color;
};

// Blocks and their fragments are visited in document order, so the order of the runs is the
// reading order. Neighbouring pieces with the same format share a fragment, so one run may cover
// several spans of the source.
std::vector<Shown> Runs(QTextDocument& doc) {
  std::vector<Shown> runs;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      runs.push_back({f.text().toStdString(), f.charFormat().anchorHref().toStdString(),
                      f.charFormat().foreground().color()});
    }
  return runs;
}

// Finds the first run that contains the text, which need not equal it; short texts can hit an
// earlier run. The result points into the vector and is valid only while that stays unchanged.
const Shown* FindRun(const std::vector<Shown>& runs, const std::string& text) {
  for (const Shown& r : runs)
    if (r.text.find(text) != std::string::npos) return &r;
  return nullptr;
}

std::unique_ptr<GXML_GAEB> Doc(const std::string& xml) {
  auto doc = std::make_unique<GXML_GAEB>();
  // EXPECT is used because ASSERT returns without a value and does not compile in a function that
  // returns one; after a failure the document is still handed back.
  EXPECT_TRUE(doc->ReadBytes(xml, "inline")) << xml;
  return doc;
}

// The detail is inserted as markup without escaping, so callers write entities themselves.
std::string DescriptionXml(const std::string& detail) {
  return "<GAEB><Description><CompleteText><DetailTxt>" + detail + "</DetailTxt></CompleteText></Description></GAEB>";
}

const GaebElement* DescriptionOf(const GXML_GAEB& doc) { return doc.Root().FirstChild("Description"); }

TEST(GaebHtml, SampleComplementsAreFramedAndBidderBodiesLinkInOrder) {
  const std::string dir = SamplesDir();
  if (dir.empty()) GTEST_SKIP() << "the shared GAEB samples are absent";
  EnsureApplication();
  GXML_GAEB doc;
  ASSERT_TRUE(doc.Read(dir + "/gpl-gaeb-for-pascal/complements.x83"));
  const GaebElement* description = doc.FindById("I1")->FirstChild("Description");
  // The copy is taken before rendering, as the state the tree is compared with afterwards.
  const auto before = description->Clone();
  TX_GaebTextDocument shown;
  TX_GaebHtml html(&shown);
  const QString text = html.descriptionToHtml(description);
  EXPECT_TRUE(description->SameTree(*before)) << "the document keeps its empty bodies";
  EXPECT_EQ(text.count(QStringLiteral("color:#14ff14;\"> </span>")), 4) << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("color:#00ff00;\"> </span>")), 8);
  // From here on the checks read the document that Qt built from the HTML, so colours and links
  // are those a user gets, not just strings in the markup.
  shown.setHtml(text);
  const auto runs = Runs(shown);
  const std::string plain = shown.toPlainText().toStdString();
  EXPECT_LT(plain.find("Leuchte"), plain.find("Typ A"));
  EXPECT_LT(plain.find("Typ A"), plain.find("liefern"));
  // Both empty bidder bodies show "__" in the body colour, linked with 0 and 1.
  std::vector<const Shown*> placeholders;
  for (const Shown& r : runs)
    if (r.text == "__") placeholders.push_back(&r);
  // This has to stop the test on failure, since the lines below index both entries.
  ASSERT_EQ(placeholders.size(), 2u);
  // In the link, knr carries the MarkLbl of the complement and nr its position among the bidder
  // complements, counted from 0: label 2 is at position 0, label 3 at position 1.
  EXPECT_EQ(placeholders[0]->anchor, "tx://txterg?knr=2&nr=0");
  EXPECT_EQ(placeholders[1]->anchor, "tx://txterg?knr=3&nr=1");
  EXPECT_EQ(placeholders[0]->color, QColor(2, 2, 2));
  const Shown* client = FindRun(runs, "Typ A");
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->color, QColor(20, 20, 255));
  EXPECT_TRUE(client->anchor.empty());
  // Each link leads back to its body; the outline's complement is not numbered.
  const auto complements = description->FirstChild("CompleteText")->FirstChild("DetailTxt");
  // The first TextComplement directly under DetailTxt is expected as number 1, so number 0 has to
  // be found elsewhere in the tree.
  const GaebElement* second = complements->FirstChild("TextComplement")->FirstChild("ComplBody");
  EXPECT_EQ(TX_GaebHtml::complementByLink(description, "tx://txterg?knr=3&nr=1"), second);
  const GaebElement* first = TX_GaebHtml::complementByLink(description, "tx://txterg?knr=2&nr=0");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Parent()->AttributeText("MarkLbl"), "2");
  EXPECT_EQ(TX_GaebHtml::firstBidderComplement(description), first);
  // Label and position must both fit: 3 with 0 mixes the two complements, and position 2 lies past
  // the last one.
  EXPECT_EQ(TX_GaebHtml::complementByLink(description, "tx://txterg?knr=3&nr=0"), nullptr);
  EXPECT_EQ(TX_GaebHtml::complementByLink(description, "tx://txterg?knr=4&nr=2"), nullptr);
  EXPECT_TRUE(shown.requestedResources().isEmpty());
}

TEST(GaebHtml, EverySampleDescriptionRendersItsText) {
  const std::string dir = SamplesDir();
  if (dir.empty()) GTEST_SKIP() << "the shared GAEB samples are absent";
  EnsureApplication();
  for (const char* file : {"gpl-gaeb-for-pascal/elements.x83", "gpl-gaeb-for-pascal/complements.x84",
                           "mit-gaeb-php/markup.x83", "mit-gaeb-php/boq.x83"}) {
    SCOPED_TRACE(file);
    GXML_GAEB doc;
    ASSERT_TRUE(doc.Read(dir + "/" + file));
    // The visitor gathers every Description it is shown, so the test needs no knowledge of how a
    // sample nests its items.
    struct Collect final : platform::gaeb::GaebVisitor {
      std::vector<const GaebElement*> found;
      bool Visit(GaebElement& e) override {
        if (e.Is("Description")) found.push_back(&e);
        return true;
      }
    } all;
    doc.Walk(all);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(all.found.empty());
    for (const GaebElement* d : all.found) {
      TX_GaebTextDocument shown;
      // The converter lives only for this statement, while the document it was given goes on to
      // take the HTML.
      const QString text = TX_GaebHtml(&shown).descriptionToHtml(d);
      // Either level may be missing. Without a DetailTxt the result must be empty, even if the
      // description holds other text.
      const GaebElement* detail = d->FirstChild("CompleteText") ? d->FirstChild("CompleteText")->FirstChild("DetailTxt") : nullptr;
      if (!detail) {
        EXPECT_TRUE(text.isEmpty());
        continue;
      }
      shown.setHtml(text);
      // Every word of the plain detail text is shown.
      for (const QString& word : QString::fromStdString(detail->PlainText()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        EXPECT_TRUE(shown.toPlainText().contains(word)) << word.toStdString() << "\n" << text.toStdString();
      EXPECT_TRUE(shown.requestedResources().isEmpty());
    }
  }
}

TEST(GaebHtml, OwnTextEscapedSpanStylesAndLowerCaseBidder) {
  EnsureApplication();
  // The owner's complement comes first to show that it takes no number, and the second kind is
  // written in lower case to show that it still counts as a bidder's.
  auto doc = Doc(DescriptionXml(
      "<Text><p><span style=\"font-weight:bold\">a &lt; b &amp; c &amp;amp; d &gt;</span></p></Text>"
      "<TextComplement MarkLbl=\"01\" Kind=\"Owner\"><ComplBody><p><span>Vorgabe</span></p></ComplBody></TextComplement>"
      "<TextComplement MarkLbl=\"02\" Kind=\"bidder\"><ComplCaption><p><span>Fabrikat:</span></p></ComplCaption>"
      "<ComplBody><p><span style=\"color:rgb(100%,0,0)\">Typ B</span></p></ComplBody>"
      "<ComplTail><p><span>oder gleichwertig</span></p></ComplTail></TextComplement>"
      "<TextComplement MarkLbl=\"03\" Kind=\"Bidder\"><ComplBody><p><span>Typ C</span></p></ComplBody></TextComplement>"));
  TX_GaebTextDocument shown;
  TX_GaebHtml html(&shown);
  const QString text = html.descriptionToHtml(DescriptionOf(*doc));
  // The source &amp;amp; is read as &amp; and must be written as &amp;amp; again: escaped once,
  // neither dropped nor doubled.
  EXPECT_TRUE(text.contains(QStringLiteral("a &lt; b &amp; c &amp;amp; d &gt;"))) << text.toStdString();
  // Outside a link a span keeps its own style after the injected one.
  EXPECT_TRUE(text.contains(QStringLiteral("<span style=\"font-size:10pt;color:#000000;\"  style=\"font-weight:bold\">")))
      << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("rgb("))) << "under a link the own style goes";
  shown.setHtml(text);
  const auto runs = Runs(shown);
  // Parsing the HTML takes away one level of escaping, so the reader sees &amp; where the markup
  // has &amp;amp;.
  EXPECT_NE(shown.toPlainText().indexOf(QStringLiteral("a < b & c &amp; d >")), -1) << shown.toPlainText().toStdString();
  const Shown* b = FindRun(runs, "Typ B");
  ASSERT_NE(b, nullptr);
  // Label 01 belongs to the owner, so counting starts with label 02 at 0 and goes on with label 03
  // at 1.
  EXPECT_EQ(b->anchor, "tx://txterg?knr=02&nr=0");
  // The span's own rgb(100%,0,0) would be #ff0000; the body colour #020202 shows that it was
  // dropped inside the link.
  EXPECT_EQ(b->color, QColor(2, 2, 2));
  const Shown* c = FindRun(runs, "Typ C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->anchor, "tx://txterg?knr=03&nr=1");
  const Shown* caption = FindRun(runs, "Fabrikat:");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->color, QColor(10, 10, 255));
  // Only the body is clickable: the caption of the same complement has its own colour and no link.
  EXPECT_TRUE(caption->anchor.empty());
  EXPECT_EQ(FindRun(runs, "Vorgabe")->color, QColor(20, 20, 255));

  // The editor's use: one element, its own style, no link.
  GaebElement body("ComplBody");
  ASSERT_TRUE(body.SetMarkup("<p><span style=\"color:rgb(0,128,0)\">x</span><br/>y</p>"));
  // The components 1, 2, 3 become #010203 and rgb(0,128,0) becomes #008000. The comparison is
  // exact, so the blank after p and the two blanks before the second style count as well.
  EXPECT_EQ(html.gaebHtmlClean(&body, TX_GaebHtml::styleOf(1, 2, 3), {}).toStdString(),
            "<p ><span style=\"font-size:10pt;color:#010203;\"  style=\"color:#008000\">x</span><br />y</p>");
  // A missing element is allowed and gives empty text.
  EXPECT_TRUE(html.gaebHtmlClean(nullptr, {}, {}).isEmpty());
}

TEST(GaebHtml, HostileTextStaysTextAndFetchesNothing) {
  EnsureApplication();
  // Two kinds of input are mixed. Escaped tags are plain characters and must be shown as typed;
  // real elements may show their content, but their tags, addresses and handlers must not reach
  // the output.
  auto doc = Doc(DescriptionXml(
      "<Text><p><span>&lt;script&gt;alert(1)&lt;/script&gt; &lt;img src=\"file:///etc/passwd\"&gt; a &lt; b &amp; c</span></p>"
      "<script>alert(2)</script><img src=\"file:///etc/passwd\"/><a href=\"http://127.0.0.1:9/x\">hier</a>"
      "<table><tr><td style=\"background-image:url(file:///etc/passwd)\">Zelle</td></tr></table>"
      "<p onclick=\"evil()\" style=\"color:red\">rot</p></Text>"
      "<TextComplement MarkLbl='1\" onclick=\"x' Kind=\"Bidder\"><ComplBody><p><span>b</span></p></ComplBody></TextComplement>"));
  TX_GaebTextDocument shown;
  const QString text = TX_GaebHtml(&shown).descriptionToHtml(DescriptionOf(*doc));
  // This looks at the HTML itself, before the engine could ignore anything. The escaped img text
  // also contains src="file, so the last entry holds only if its quote is written as an entity.
  // The onclick entry includes evil because the label brings an onclick of its own, which may
  // appear encoded in the link.
  for (const char* absent : {"<script", "<img", "<a href=\"http", "url(", "onclick=\"evil", "src=\"file"})
    EXPECT_FALSE(text.contains(QString::fromLatin1(absent))) << absent << "\n" << text.toStdString();
  shown.setHtml(text);
  (void)shown.size();  // lays the document out, which is when resources are asked for
  const QString plain = shown.toPlainText();
  // Dropping a tag must not drop its text: the content of script, link and table cell is still
  // there to read.
  for (const char* visible : {"<script>alert(1)</script>", "<img src=\"file:///etc/passwd\">", "a < b & c", "alert(2)",
                              "hier", "Zelle", "rot"})
    EXPECT_TRUE(plain.contains(QString::fromUtf8(visible))) << visible << "\n" << plain.toStdString();
  EXPECT_TRUE(shown.requestedResources().isEmpty()) << shown.requestedResources().join(' ').toStdString();
  const auto runs = Runs(shown);
  const Shown* body = FindRun(runs, "b");
  ASSERT_NE(FindRun(runs, "rot"), nullptr);
  EXPECT_EQ(FindRun(runs, "rot")->color, QColor(Qt::red)) << "the style is copied";
  // The quote in MarkLbl is encoded into the link, which stays one attribute.
  bool found = false;
  // FindRun would stop at the first run that merely contains a b, such as the one with "a < b &
  // c", so the body is looked for by equality.
  for (const Shown& r : runs)
    if (r.text == "b") {
      // The quote becomes %22, the blank %20 and the equals sign %3D, so the label cannot end the
      // href attribute.
      EXPECT_EQ(r.anchor, "tx://txterg?knr=1%22%20onclick%3D%22x&nr=0");
      found = true;
    }
  EXPECT_TRUE(found);
  EXPECT_NE(body, nullptr);
  // The way back undoes the encoding: the label is found again with its quote, blank and equals
  // sign.
  EXPECT_NE(TX_GaebHtml::complementByLink(DescriptionOf(*doc), "tx://txterg?knr=1%22%20onclick%3D%22x&nr=0"), nullptr);
}

TEST(GaebHtml, EmbeddedImageIsARegisteredResource) {
  EnsureApplication();
  // Unequal sides make a swap of width and height visible.
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(QColor(200, 10, 10));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  const QByteArray base64 = png.toBase64(QByteArray::Base64Encoding);
  QByteArray wrapped;
  // Line breaks after every 20 characters imitate wrapped data in a file; the decoder has to skip
  // them.
  for (qsizetype i = 0; i < base64.size(); i += 20) wrapped += base64.mid(i, 20) + "\r\n";
  auto doc = Doc(DescriptionXml("<Text><p><span>Bild:</span><Image>" + wrapped.toStdString() + "</Image></p></Text>"));
  TX_GaebTextDocument shown;
  TX_GaebHtml html(&shown);
  const QString text = html.descriptionToHtml(DescriptionOf(*doc));
  const qsizetype at = text.indexOf(QStringLiteral("<img src=\"0x"));
  ASSERT_NE(at, -1) << text.toStdString();
  // The text before the name, <img src=", has 10 characters. The name is 0x and 16 more, 18 in
  // all.
  const QString name = text.mid(at + 10, 18);
  // mid returns less when the text ends early, so the length is worth checking.
  EXPECT_EQ(name.size(), 18);
  shown.setHtml(text);
  (void)shown.size();
  // resource() turns to loadResource only for a name that is not registered. The image arriving
  // while the list of requests stays empty shows that it was registered under exactly this name.
  const QImage shownImage = shown.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
  EXPECT_EQ(shownImage.size(), QSize(3, 2));
  // PNG loses nothing, so the colour can be compared exactly.
  EXPECT_EQ(shownImage.pixelColor(1, 1), QColor(200, 10, 10));
  EXPECT_TRUE(shown.requestedResources().isEmpty()) << shown.requestedResources().join(' ').toStdString();
  // Data that is no image still gives the piece; nothing shows for it.
  auto broken = Doc(DescriptionXml("<Text><Image>bm8gaW1hZ2U=</Image></Text>"));
  EXPECT_TRUE(html.descriptionToHtml(DescriptionOf(*broken)).startsWith(QStringLiteral("<img src=\"0x")));
}

// Markup nested far deeper than the reader takes a file (a tree a program builds may be so).
TEST(GaebHtml, DeepMarkupIsNoCrash) {
  // At this depth a function that calls itself once per level can run out of stack, which ends the
  // program instead of failing a check.
  constexpr int kDepth = 50000;
  auto doc = Doc(DescriptionXml("<Text/><TextComplement Kind=\"Bidder\"><ComplBody/></TextComplement>"));
  GaebElement* detail = doc->Find("Description/CompleteText/DetailTxt");
  ASSERT_NE(detail, nullptr);
  // One chain hangs under the Text and one under the bidder's body, so the count of 2 below needs
  // both to be rendered to the bottom.
  for (GaebElement* at : {detail->FirstChild("Text"), detail->FirstChild("TextComplement")->FirstChild("ComplBody")}) {
    // Each step appends a child and moves into it, with div on even levels and span on odd ones.
    for (int i = 0; i < kDepth; ++i) at = at->AppendElement(i % 2 ? "span" : "div");
    at->AppendText("tief");
  }
  // No document is passed: text without images can be converted on its own.
  TX_GaebHtml html;
  const QString shown = html.descriptionToHtml(DescriptionOf(*doc));
  EXPECT_EQ(shown.count(QStringLiteral("tief")), 2);
  // The search for the bidder's body must also cope with this tree.
  EXPECT_NE(TX_GaebHtml::firstBidderComplement(DescriptionOf(*doc)), nullptr);
}

TEST(GaebHtml, MissingPartsGiveEmptyText) {
  auto doc = Doc("<GAEB><Description/><Description><CompleteText/></Description>"
                 "<Description><CompleteText><DetailTxt><TextComplement Kind=\"Bidder\"/></DetailTxt></CompleteText></Description></GAEB>");
  TX_GaebHtml html;
  // In order: no CompleteText, a CompleteText without DetailTxt, and a bidder complement with
  // neither label nor body.
  const auto descriptions = doc->Root().ChildElements("Description");
  EXPECT_TRUE(html.descriptionToHtml(nullptr).isEmpty());
  EXPECT_TRUE(html.descriptionToHtml(descriptions[0]).isEmpty());
  EXPECT_TRUE(html.descriptionToHtml(descriptions[1]).isEmpty());
  // A complement without body shows the clickable placeholder.
  EXPECT_TRUE(html.descriptionToHtml(descriptions[2]).contains(QStringLiteral("<a href=\"tx://txterg?knr=&amp;nr=0\" style=\"font-size:10pt;color:#020202;\">__</a>")));
  // The HTML writes the ampersand of the link as an entity; a link handed back has the plain
  // character, as here.
  EXPECT_EQ(TX_GaebHtml::complementByLink(descriptions[2], "tx://txterg?knr=&nr=0"), nullptr) << "no body to open";
  EXPECT_EQ(TX_GaebHtml::firstBidderComplement(&doc->Root()), nullptr);
}

TEST(RgbColors, ExpressionsBecomeColourNames) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // 20 % is 20 * 255 / 100 = 51, which is 33, and 300 is clamped to ff. A number too long for 64
  // bits counts as 255. The pattern is case-sensitive, so RGB stays.
  const Case kCases[] = {
      {"color:rgb(100%,0,50%)", "color:#ff007f"},
      {"a:rgb(1, 2, 3);b:rgb(1, 2, 3)", "a:#010203;b:#010203"},
      {"a:rgb(1,2,3);b:rgb(4,5,6)", "a:#010203;b:rgb(4,5,6)"},
      {"rgb( 10 , 20 % , 300 )", "#0a33ff"},
      {"rgb(99999999999999999999999,0,0)", "#ff0000"},
      {"RGB(1,2,3)", "RGB(1,2,3)"},
      {"color:red", "color:red"},
  };
  for (const Case& c : kCases) EXPECT_EQ(convertRgbColors(c.text).toStdString(), c.expected) << c.text;
  EXPECT_EQ(colorName(2, 2, 2).toStdString(), "#020202");
}

}  // namespace
}  // namespace tendrix
