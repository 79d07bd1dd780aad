// The report text view offscreen: the mark-up drawn as bold, underline, icon marks and links,
// a clicked link's id handed on, and the empty text's stand-in.
#include <gtest/gtest.h>

#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <utility>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/report_view.h"

namespace {

class ReportViewTest : public QtTest {};

TEST_F(ReportViewTest, MarkupBecomesLinksAndMarks) {
  const QString html = CqemTextViewS::ToHtml("<B>Summary<B>\n\n<A:201><I:3><A>by <U>A & B<U>\r\n<A:503>page<A>");
  EXPECT_TRUE(html.startsWith("<b>Summary</b><br><br><a href=\"qem:201\">")) << html.toStdString();
  EXPECT_TRUE(html.contains("<img src=\"qemicon:216\"")) << "icon 3 is bitmap 216";
  EXPECT_TRUE(html.contains("by <u>A &amp; B</u><br><a href=\"qem:503\">page</a>")) << html.toStdString();

  // Bold and underline end with the line, "<UB>" and "<BU>" switch both; the icons are the
  // bitmaps 214 (1), 215 (2 and any other), 216 (3), 218 (4) and 219 (5).
  struct Case {
    const char* markup;
    const char* html;
  };
  const Case cases[] = {
      {"<B>bold\nplain", "<b>bold</b><br>plain"},
      {"<UB>both<BU> none", "<b><u>both</b></u> none"},
      {"<U><A:503>page\nnext", "<u><a href=\"qem:503\">page</a></u><br>next"},
      {"a < b", "a &lt; b"},
  };
  for (const Case& c : cases) EXPECT_EQ(CqemTextViewS::ToHtml(c.markup).toStdString(), c.html) << c.markup;
  const std::pair<const char*, int> icons[] = {{"<I:1>", 214}, {"<I:2>", 215}, {"<I:3>", 216}, {"<I:4>", 218}, {"<I:5>", 219}, {"<I:9>", 215}};
  for (const auto& [markup, bitmap] : icons)
    EXPECT_TRUE(CqemTextViewS::ToHtml(markup).contains(QString("qemicon:%1\"").arg(bitmap))) << markup;

  CqemTextViewS view;
  view.SetText("<I:3>valid");
  for (const int bitmap : {214, 215, 216, 218, 219}) {
    const QVariant image = view.document()->resource(QTextDocument::ImageResource, QUrl(QString("qemicon:%1").arg(bitmap)));
    EXPECT_FALSE(image.value<QImage>().isNull()) << "bitmap " << bitmap << " from the program's resources";
  }
  int clicked = 0;
  view.SetOnLink([&](int id) { clicked = id; });
  view.SetEmptyText("nothing here");
  view.SetText("");
  EXPECT_TRUE(view.toPlainText().contains("nothing here"));
  view.SetText("<A:100>check<A>");
  EXPECT_EQ(view.GetText(), "<A:100>check<A>");
  emit view.anchorClicked(QUrl(QStringLiteral("qem:100")));
  EXPECT_EQ(clicked, 100);
  emit view.anchorClicked(QUrl(QStringLiteral("https://example.invalid/")));
  EXPECT_EQ(clicked, 100) << "other links are not followed";
}

}  // namespace
