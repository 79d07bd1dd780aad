// The table viewer's own texts (title, font box, scale buttons, the page window's note before a
// file is loaded) from the viewer's staged resource libraries: each in its language, and the
// built-in English without a library.
#include <gtest/gtest.h>

#include <QToolButton>

#include <string>

#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/german_words.h"
#include "viewer/qemCSVViewer/check_list.h"
#include "viewer/qemCSVViewer/csv_model.h"
#include "viewer/qemCSVViewer/table_view.h"
#include "viewer/qemCSVViewer/table_viewer_dialog.h"
#include "viewer/ui/tests/staged_texts.h"

namespace {

// Builds the viewer once per text source and compares its window title, font box, scale buttons
// and note with the expected words. The texts are set for the viewer class as a whole, not for one
// window, so each case sets them before it builds its viewer. TearDown clears them again, also
// after a failed assertion, so that no later test inherits a language.
class TableViewerTexts : public QtTest {
 protected:
  void TearDown() override { qemCSVViewer::SetTexts({}); }
};

TEST_F(TableViewerTexts, TitleFontBoxAndScaleButtonsInTheLibrarysLanguage) {
  // The German word for "Larger" is split after \x9F because the following "e" is a hex digit and
  // would be read as part of the escape.
  const struct {
    const char* library;  // "" none
    const char* title;
    const char* fonts;
    const char* larger;
    const char* smaller;
    const char* note;
  } cases[] = {
      {"engView.so", "Varentek Quillbox Text Extraction", "Fonts", "Larger", "Smaller",
       "No file loaded!"},
      {"deuView.so", "Varentek Quillbox Textextraktion", "Schriften",
       "Gr\xC3\xB6\xC3\x9F"
       "er",
       "Kleiner", "Keine Datei geladen!"},
      {"", "Varentek Quillbox Text Extraction", "Fonts", "Larger", "Smaller", "No file loaded!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.library ? c.library : "no library");
    qemCSVViewer::SetTexts(*c.library ? viewer_test::StagedTexts(c.library) : nullptr);
    // Declared before the viewer, so it is destroyed after the viewer that was built on it.
    CqemCSV model;
    qemCSVViewer viewer(model);
    EXPECT_EQ(viewer.windowTitle().toStdString(), c.title);
    // The font box is found by its object name, which is its control id written in decimal.
    const auto* fonts = viewer.findChild<qemComboBox*>(QString::number(qemCSVViewer::kIdFontBox));
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->text().toStdString(), c.fonts);
    EXPECT_EQ(viewer.Button(qemCSVViewer::kIdLarger)->text().toStdString(), c.larger);
    EXPECT_EQ(viewer.Button(qemCSVViewer::kIdSmaller)->text().toStdString(), c.smaller);
    EXPECT_EQ(viewer.View()->Note().toStdString(), c.note);
    // Beyond the texts compared above, the captions of all tool buttons are searched for German
    // words, which catches a label that stayed untranslated in the English cases.
    if (std::string(c.library) != "deuView.so") {
      QStringList shown{viewer.windowTitle(), fonts->text(), viewer.View()->Note()};
      for (const QToolButton* button : viewer.findChildren<QToolButton*>()) shown << button->text();
      for (const QString& text : shown)
        EXPECT_EQ(qem::testing::GermanWordIn(text.toStdString()), "") << text.toStdString();
    }
  }
}

}  // namespace
