// The report text view offscreen: the mark-up drawn as bold, underline, icon marks and links,
// a clicked link's id handed on, and the empty text's stand-in.
#include <gtest/gtest.h>

#include <QUrl>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "viewer/ui/report_view.h"

namespace {

class ReportViewTest : public QtTest {};

TEST_F(ReportViewTest, MarkupBecomesLinksAndMarks) {
  const QString html = CqemTextViewS::ToHtml("<B>Summary<B>\n\n<A:201><I:3><A>by <U>A & B<U>\r\n<A:503>page<A>");
  EXPECT_TRUE(html.startsWith("<b>Summary</b><br><br><a href=\"qem:201\">")) << html.toStdString();
  EXPECT_TRUE(html.contains("#008000")) << "icon 3 is the success mark";
  EXPECT_TRUE(html.contains("by <u>A &amp; B</u><br><a href=\"qem:503\">page</a>")) << html.toStdString();

  CqemTextViewS view;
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
