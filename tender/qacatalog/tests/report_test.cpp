// The printed report's rich text, composed without a printer: headings and their levels, rules
// between questions, weighting and knock-out marks, option marks and points, escaping, and what
// is left out.
#include <gtest/gtest.h>

#include <QString>

#include "tender/qacatalog/catalog_printer.h"
#include "tender/qacatalog/tests/offscreen_app.h"

namespace {

using qacatalog::CatalogPrinter;

// Composes one catalogue with a fresh printer and returns the HTML. The application has to exist
// before Qt's text and widget classes are used, hence the first call. A refused catalogue is
// reported with its text, but the function still runs to its end.
QString composed(const char* catalogue, QString* title = nullptr, QString* subtitle = nullptr) {
  OffscreenApp();
  CatalogPrinter printer(nullptr, QString(), QString());
  EXPECT_TRUE(printer.setCatalogue(QByteArray(catalogue))) << catalogue;
  // The subtitle starts with a marker, so a test can tell "left alone" from "set to empty".
  QString t, s = QStringLiteral("unchanged");
  printer.compose(t, s);
  if (title) *title = t;
  if (subtitle) *subtitle = s;
  return printer.html();
}

TEST(Report, HeadingsRulesAndMarks) {
  QString title, subtitle;
  // The input covers several cases at once: a subfolder placed before its parent's questions, a
  // question outside the folders after them, options with and without points, an answer in
  // capitals and one given twice.
  const QString html = composed(
      "<c><ausschreibung><LV_NR>7</LV_NR><lv_bezeichnung>Bau</lv_bezeichnung></ausschreibung>"
      "<name>root name</name>"
      "<folder><nr>03</nr><name>A &amp; &lt;b&gt;B&lt;/b&gt;</name><longtext>&lt;i&gt;Intro&lt;/i&gt;</longtext>"
      "<folder><nr>1</nr><name>Sub</name><question type=\"text\"><nr>1</nr><questionlabel>Deep</questionlabel></question></folder>"
      "<question type=\"singleselect\"><nr>1</nr><questionlabel>a &lt; b</questionlabel><questiontext>T</questiontext>"
      "<weight>25</weight><questionanswer value=\"x\" points=\"2\">X</questionanswer>"
      "<questionanswer value=\"y\" points=\"3\">Y</questionanswer><questionanswer value=\"z\">Z</questionanswer>"
      "<answervalue>y</answervalue><comment>not printed</comment></question>"
      "<question type=\"boolean\"><nr>2</nr><questionlabel>KO</questionlabel><questiontext>Q</questiontext>"
      "<ko>true</ko><answervalue>TRUE</answervalue></question>"
      "<question type=\"multiselect\"><nr>x</nr><questionlabel>M</questionlabel>"
      "<questionanswer value=\"m\">M1</questionanswer><answervalue>m</answervalue><answervalue>m</answervalue></question>"
      "</folder><question type=\"text\"><nr>5</nr><questionlabel>Top</questionlabel><answervalue>frei</answervalue></question></c>",
      &title, &subtitle);
  EXPECT_EQ(title, "Vurevovariviv");
  EXPECT_EQ(subtitle, "7 Bau");
  // Listed in the order of the report, which differs from the input: a level's questions come
  // before its subfolders. Heading levels follow the depth, so 03 is h1, 03.1 h2 and 03.1.1 h3.
  // The points are shown against the sum of the options' points, 2 + 3 = 5, also for a single
  // choice.
  const QString expected[] = {
      "<h1>Vurevovariviv</h1>",
      "<h2>zur Ausschreibung 7 Bau</h2>",
      "<div><hr></div>\n<div><h1>5 Top</h1>",  // below the root: level 1, before the folders
      "<div>frei</div>",
      "<div><br></div>",
      "<br><h1>03 A &amp; &lt;b&gt;B&lt;/b&gt;</h1>",  // the folder's name escaped
      "<div><i>Intro</i></div>",                    // the introduction stays rich text
      "<h2>03.1 a &lt; b</h2>",
      "<i>T</i>&nbsp;&nbsp; (Gewichtung: 25)",
      "\u25CB</font> X&nbsp;&nbsp; (2/5)",
      "\u25C9</font> Y&nbsp;&nbsp; (3/5)",
      "\u25CB</font> Z&nbsp;&nbsp; </div>",
      "<div><hr></div>",
      "<b>(K.O.-Kriterium)</b>",
      "\u25C9</font> Ja &nbsp;&nbsp; <font face=\"DejaVu Sans\" size=\"+2\">\u25CB</font> Nein",
      "\u2612</font> M1",
      "<br><h2>03.1 Sub</h2>",
      "<h3>03.1.1 Deep</h3>",
      "<table width=100% bgcolor=lightgray>",
  };
  // The search goes on from the start of the part last found, so neighbouring parts may overlap. A
  // part that is not found leaves the position alone, and the later ones are still checked.
  qsizetype from = 0;
  for (const QString& part : expected) {
    const qsizetype at = html.indexOf(part, from);
    EXPECT_GE(at, 0) << part.toStdString() << "\n" << html.toStdString();
    if (at >= 0) from = at;
  }
  EXPECT_EQ(html.count("<hr>"), 2);  // before questions 5 and 2: 1 and "x" get none
  EXPECT_FALSE(html.contains("not printed"));
  EXPECT_FALSE(html.contains("root name"));
  // Option Z has no points attribute and so gets no points mark, not a zero.
  EXPECT_FALSE(html.contains("(0/5)"));
}

TEST(Report, NoHeaderWithoutExactlyOneTender) {
  // The second catalogue has one tender at the root and one inside a folder: both count, so the
  // search covers the folders too.
  for (const char* catalogue : {"<c><folder><nr>1</nr></folder></c>",
                                "<c><ausschreibung/><folder><ausschreibung/></folder></c>"}) {
    QString title, subtitle;
    const QString html = composed(catalogue, &title, &subtitle);
    // The title is set even without a tender; only the subtitle and the heading block depend on
    // it.
    EXPECT_EQ(title, "Vurevovariviv");
    EXPECT_EQ(subtitle, "unchanged");
    EXPECT_FALSE(html.contains("<h1>Vurevovariviv</h1>"));
  }
  // A question type without a mark of its own gives "?", even for a chosen option.
  EXPECT_EQ(CatalogPrinter::choiceMark("other", true), "?");
}

}  // namespace
