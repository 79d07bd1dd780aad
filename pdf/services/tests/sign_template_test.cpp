// CqemSignTemplate: the template file's sections, keys and ranges, the picture file's objects,
// visibility after loading, and the division of the rectangle between picture and text.
#include <gtest/gtest.h>

#include <functional>

#include "pdf/services/sign_template.h"
#include "testing/desktop/private_locale.h"
#include "testing/files.h"

namespace {

using qem::testing::TempFolder;
using qem::testing::WriteWholeFile;

// A template of the lines, loaded with a page count of 5.
struct LoadedTemplate {
  // Both files are written before Load, which also reads the picture file that the template names.
  // An empty picture text writes no picture file.
  explicit LoadedTemplate(const std::string& text, const std::string& picture = "") : folder("template") {
    if (!picture.empty()) WriteWholeFile(folder.File("pic.txt"), picture);
    WriteWholeFile(folder.File("qemSignature.cfg"), text);
    // Has to precede Load, because a negative page in the template counts back from the last page:
    // with five pages, -1 gives 5.
    tpl.SetPageCount(5);
    // Lets the relative name "pic.txt" be found in the temporary folder.
    tpl.SetModuleFolder(folder.path().string());
    loaded = tpl.Load(folder.File("qemSignature.cfg").c_str());
  }
  // Declared first, so it is built before the constructor body writes into it and destroyed after
  // the template.
  TempFolder folder;
  CqemSignTemplate tpl;
  bool loaded = false;
};

// One template text and the expectations on the result; name only labels a failure.
struct TemplateCase {
  const char* name;
  const char* text;
  std::function<void(const CqemSignTemplate&)> check;
};

const std::vector<TemplateCase>& TemplateCases() {
  // Built once, on the first call, and shared by the runs under both locales. The checks capture
  // nothing and see the template as const.
  static const std::vector<TemplateCase> cases = {
      {"a header in capitals selects its section", "[GLOBAL]\nwidth=77\n",
       [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetWidth(), 77); }},
      {"a blank after the header's bracket is another section", "[global] \nwidth=77\n",
       [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetWidth(), 40); }},
      {"keys in any case, values compared in lower case", "[text]\nVisible=TRUE\nline1=a\n",
       [](const CqemSignTemplate& t) { EXPECT_TRUE(t.IsTextVisible()); }},
      {"blanks around '=' match no key", "[text]\nvisible = true\nline1=a\n",
       [](const CqemSignTemplate& t) { EXPECT_FALSE(t.IsTextVisible()); }},
      {"out-of-range values", "[global]\nsplitpic=101\nptmode=7\n[text]\nlinecount=11\n[picture]\nscale=-1\n",
       [](const CqemSignTemplate& t) {
         // Each value lies just outside its range and falls back to a fixed value instead of the
         // nearest limit: 101 gives 99, not 100, and a line count of 11, above kMaxLines, gives 0.
         EXPECT_EQ(t.GetPictureShare(), 99);
         EXPECT_EQ(t.GetLayoutMode(), 0);
         EXPECT_EQ(t.GetLineCount(), 0);
         EXPECT_EQ(t.GetScale(), 100);
       }},
      {"page -1 of five is 5", "[global]\npage=-1\n", [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetPage(), 5); }},
      {"page -9 of five is 1", "[global]\npage=-9\n", [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetPage(), 1); }},
      {"position lt is LT", "[picture]\nposition=lt\n",
       [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetPicturePosition(), "LT"); }},
      {"position TL is RT", "[picture]\nposition=TL\n",
       [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetPicturePosition(), "RT"); }},
      {"a decimal comma, factors taken over", "[text]\nfontfaktor=1,5\n",
       [](const CqemSignTemplate& t) {
         EXPECT_DOUBLE_EQ(t.GetFontFactor(), 1.5);
         // Neither A nor B is given, so both take the general factor.
         EXPECT_DOUBLE_EQ(t.GetFontFactorA(), 1.5);
         EXPECT_DOUBLE_EQ(t.GetFontFactorB(), 1.5);
       }},
      {"factor A limited to 2", "[text]\nfontfaktora=3\n",
       [](const CqemSignTemplate& t) {
         // Factor A on its own leaves the general factor at its default, and unlike the values
         // above it is cut to the limit.
         EXPECT_DOUBLE_EQ(t.GetFontFactor(), 1.0);
         EXPECT_DOUBLE_EQ(t.GetFontFactorA(), 2.0);
       }},
      {"rotation 45 becomes 0", "[text]\ntextrotate=45\n",
       [](const CqemSignTemplate& t) { EXPECT_EQ(t.GetTextRotation(), 0); }},
      {"lines 2 and 5 make five lines", "[global]\nvisible=true\n[text]\nvisible=true\nline2=b\nline5=e\n",
       [](const CqemSignTemplate& t) {
         EXPECT_EQ(t.GetLineCount(), 5);
         // GetLine counts from 0, so index 1 is line2. Index 5 equals the count and is already
         // outside.
         EXPECT_EQ(t.GetLine(1), "b");
         EXPECT_EQ(t.GetLine(4), "e");
         EXPECT_EQ(t.GetLine(5), "");
         EXPECT_EQ(t.GetLine(-1), "");
       }},
      {"a template written in capitals reads as in lower case (an I among them)",
       "[GLOBAL]\nVISIBLE=TRUE\nPTMODE=2\nSPLITPIC=30\nPAGE=2\nLEFT=11\nFIRST SIGN FIELD NAME=Sig\n"
       "NEXT SIGN FIELD NAME=Sig2\n[PICTURE]\nVISIBLE=TRUE\nPOSITION=lb\nSCALE=50\n"
       "[TEXT]\nVISIBLE=TRUE\nBIGLINE=#SIGNERNAME#\nLINECOUNT=2\nLINE2=Bid\nOFFSETX=1.5\nFONTFAKTORA=1.2\n",
       [](const CqemSignTemplate& t) {
         EXPECT_TRUE(t.IsVisible());
         EXPECT_TRUE(t.IsTextVisible());
         EXPECT_EQ(t.GetLayoutMode(), 2);
         EXPECT_EQ(t.GetPictureShare(), 30);
         EXPECT_EQ(t.GetPage(), 2);
         // Keys ignore case, but names and text lines keep theirs; the position is the value
         // turned into capitals.
         EXPECT_EQ(t.GetFirstFieldName(), "Sig");
         EXPECT_EQ(t.GetNextFieldName(), "Sig2");
         EXPECT_EQ(t.GetPicturePosition(), "LB");
         EXPECT_EQ(t.GetScale(), 50);
         EXPECT_EQ(t.GetBigLine(), "#SIGNERNAME#");
         EXPECT_EQ(t.GetLineCount(), 2);
         EXPECT_EQ(t.GetLine(1), "Bid");
         EXPECT_DOUBLE_EQ(t.GetOffsetX(), 1.5);
         EXPECT_DOUBLE_EQ(t.GetFontFactorA(), 1.2);
       }},
      {"comments, CR LF, leading blanks and lines before any header",
       "width=9\r\n; [global]\r\n   [global]\r\n  ;width=1\r\n  height=33\r\nfirst sign field name=Unterschrift\r\n",
       [](const CqemSignTemplate& t) {
         // The default stays: width=9 stands before any header, and ;width=1 is a comment despite
         // its leading blanks.
         EXPECT_EQ(t.GetWidth(), 40);
         EXPECT_EQ(t.GetHeight(), 33);
         // The CR of the line ending must not become part of the name.
         EXPECT_EQ(t.GetFirstFieldName(), "Unterschrift");
       }},
  };
  return cases;
}

// Keys and section names in any case, whatever the locale's case rules (Turkish has no capital
// of "i" in "I").
TEST(PdfSignTemplate, SectionsKeysAndRanges) {
  for (const char* locale : {"C.UTF-8", "tr_TR.UTF-8"}) {
    qem::testing::ProcessLocale process(locale);
    // Without the locale really in force, the Turkish run would pass without testing its case
    // rules.
    ASSERT_TRUE(process.Active()) << locale;
    for (const TemplateCase& c : TemplateCases()) {
      SCOPED_TRACE(std::string(c.name) + " under " + locale);
      // A fresh folder and template for each case, so no value carries over from the one before.
      LoadedTemplate loaded(c.text);
      ASSERT_TRUE(loaded.loaded);
      c.check(loaded.tpl);
    }
  }
}

// Follows a picture file from its name in the template, blanks around it included, to the parsed
// objects and the lookups on them.
TEST(PdfSignTemplate, APictureFileGivesObjectsAndAUsablePicture) {
  LoadedTemplate loaded(
      "[global]\nptmode=1\n[picture]\nvisible=true\nfilename= pic.txt \n",
      "[Image]\nWidth = 100\nHeight=50\nWidth=7\n'/Type /XObject'\n/Subtype /Image\nstream\nAB\r\nCD\nendstream\n"
      "[qemExtObj]\n/ProcSet=[/PDF /ImageC]\n[Resources\n");
  ASSERT_TRUE(loaded.loaded);
  const CqemSignTemplate& t = loaded.tpl;
  // The template has no visible key under [global]; the visible picture is enough.
  EXPECT_TRUE(t.IsVisible());
  EXPECT_TRUE(t.IsPictureVisible());
  // 100 / 50 from the first Width; the later Width=7 would give 0.14.
  EXPECT_DOUBLE_EQ(t.GetPictureAspectRatio(), 2.0);
  EXPECT_EQ(t.GetProperty("Image", "Width"), "100");  // the first definition wins
  // Lines that are not properties are joined without a separator, and the single quotes around the
  // first are dropped. The quotes also keep that line from being read as a property.
  EXPECT_EQ(t.GetObjectValue("Image"), "/Type /XObject/Subtype /Image");
  // Line breaks are left out of the stream, whether CR LF or LF, so "AB" and "CD" meet directly.
  EXPECT_EQ(t.GetObjectStream("Image"), "ABCD");
  // The unclosed "[Resources" line adds nothing to the count.
  EXPECT_EQ(t.GetExtObjCount(), 1);
  // The value is what follows the '=', without the key.
  EXPECT_EQ(t.GetExtObjValue(0), "[/PDF /ImageC]");
  EXPECT_EQ(t.GetExtObjValue(1), "");
  EXPECT_EQ(t.GetValue("Missing", "Width"), "");
  EXPECT_EQ(t.FindObject(nullptr), nullptr);
}

TEST(PdfSignTemplate, MissingOrEmptyFilesChangeNothing) {
  TempFolder folder("template-missing");
  CqemSignTemplate t;
  // Differs from the default of 40, so a Load that reset the template before failing would show.
  t.SetWidth(99);
  EXPECT_FALSE(t.Load(nullptr));
  EXPECT_FALSE(t.Load(""));
  EXPECT_FALSE(t.Load(folder.File("none.cfg").c_str()));
  WriteWholeFile(folder.File("empty.cfg"), "");
  EXPECT_FALSE(t.Load(folder.File("empty.cfg").c_str()));
  EXPECT_EQ(t.GetWidth(), 99);
  // The result is not the value passed in: a template that was not visible returns false here.
  EXPECT_EQ(t.SetVisible(true), false);
  t.ClearVisibility();
  EXPECT_FALSE(t.IsVisible());
}

// The rectangle w by h, then the expected sizes and origins: p for the picture, t for the text,
// with w and h for sizes, x and y for origins.
struct LayoutCase {
  const char* name;
  int mode;
  int share;
  bool picture;  // a picture of aspect ratio 2
  double w, h;
  double pw, ph, tw, th, px, py, tx, ty;
};

// Share 25 of width 100 gives the picture 25 and the text 75, and in mode 2 the picture starts at
// x = 75, where the text ends. In mode 3 the height is divided, so ratio 2 is inverted: 100 / 2 =
// 50 for the picture, 80 - 50 = 30 for the text. Share 100 in mode 4 gives a picture 30 high, the
// shorter side, and leaves 70.
const LayoutCase kLayoutCases[] = {
    {"mode 0 ignores the share", 0, 25, false, 100, 30, 100, 30, 100, 30, 0, 30, 0, 30},
    {"mode 1, share 0", 1, 0, false, 100, 30, 70, 30, 30, 30, 0, 30, 30, 30},
    {"mode 2, share 25", 2, 25, false, 100, 40, 25, 40, 75, 40, 75, 40, 0, 40},
    {"mode 3, ratio 2", 3, 99, true, 100, 80, 100, 50, 100, 30, 0, 80, 0, 50},
    {"share 99 without a picture", 1, 99, false, 100, 30, 100, 30, 100, 30, 0, 30, 100, 30},
    {"mode 4, share 100", 4, 100, false, 30, 100, 30, 30, 30, 70, 0, 70, 0, 100},
};

TEST(PdfSignTemplate, LayoutDividesTheRectangle) {
  for (const LayoutCase& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    // The picture file is written and named for each row; only its visible flag differs. The row
    // without a picture thus shows that a hidden one lends no ratio: with ratio 2 its width would
    // be min(100, 2 * 30) = 60, not 100.
    LoadedTemplate loaded("[global]\nvisible=true\nptmode=" + std::to_string(c.mode) +
                              "\nsplitpic=" + std::to_string(c.share) + "\n[picture]\nvisible=" +
                              (c.picture ? "true" : "false") + "\nfilename=pic.txt\n",
                          "[Image]\nWidth=200\nHeight=100\n[qemExtObj]\na=b\n");
    ASSERT_TRUE(loaded.loaded);
    double pw = 0, ph = 0, tw = 0, th = 0, px = 0, py = 0, tx = 0, ty = 0;
    // These names forward to GetPictureSize and its siblings, so both sets of names are covered.
    loaded.tpl.GetPictureBoxSize(c.w, c.h, pw, ph);
    loaded.tpl.GetTextBoxSize(c.w, c.h, tw, th);
    loaded.tpl.GetPictureBoxOrigin(c.w, c.h, px, py);
    loaded.tpl.GetTextBoxOrigin(c.w, c.h, tx, ty);
    EXPECT_DOUBLE_EQ(pw, c.pw);
    EXPECT_DOUBLE_EQ(ph, c.ph);
    EXPECT_DOUBLE_EQ(tw, c.tw);
    EXPECT_DOUBLE_EQ(th, c.th);
    EXPECT_DOUBLE_EQ(px, c.px);
    EXPECT_DOUBLE_EQ(py, c.py);
    EXPECT_DOUBLE_EQ(tx, c.tx);
    EXPECT_DOUBLE_EQ(ty, c.ty);
  }
}

TEST(PdfSignTemplate, TextOffsetsMoveTheTextCorner) {
  LoadedTemplate loaded("[text]\noffsetx=2.5\noffsety=4\n");
  double tx = 0, ty = 0;
  // Layout mode 0 starts the text at (0, 30). The x offset is added and the y offset subtracted,
  // 30 - 4 = 26, so a positive offsety lowers y.
  loaded.tpl.GetTextOrigin(100, 30, tx, ty);
  EXPECT_DOUBLE_EQ(tx, 2.5);
  EXPECT_DOUBLE_EQ(ty, 26);
}

}  // namespace
