// tr() before any application object exists gives the source text.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tender/signer/gui_util/link.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {

// Translators are installed on the application object, so without one tr() returns its argument,
// "%1" included. The null check comes first because an existing application would make the
// comparisons meaningless.
TEST(Translation, BeforeTheApplicationObjectGivesTheSourceText) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  EXPECT_EQ(tmrk::tr("Award documents"), "Award documents");
  EXPECT_EQ(MainWindow::tr("Encrypted"), "Encrypted");
  EXPECT_EQ(gui_util::Link::tr("Arial"), "Arial");
  EXPECT_EQ(tmrk_content::tr("Procedure No.: %1"), "Procedure No.: %1");
}

}  // namespace
