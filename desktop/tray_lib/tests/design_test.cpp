// The design record without the design object, with the stand-in, and with one that refuses a
// value; the kernel icon's design icons that follow from them.
#include "desktop/tray_lib/design.h"

#include <gtest/gtest.h>

#include <string>

#include "core/base/exception.h"
#include "desktop/tray_lib/tray_app.h"
#include "desktop/tray_lib/tray_lib_mgr.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/os/text.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/tests/qt_test_app.h"
#include "testing/files.h"

namespace {

// Loads the design record from different folders, reads values back through GetValue and
// GetColourField, and hands the record to a new manager's LoadDesignIcons. GetValue answers twice,
// with its return value and with a separate result code, and the tests use the pair to tell the
// record's own defaults from answers of the design object. Text converts a BSTR answer to UTF-8
// and returns a marker for another type, so a wrong type shows in the failure message.
std::string Text(const VARIANT& value) {
  if (value.vt != VT_BSTR) return "<not a text>";
  const std::u16string wide(value.bstrVal, SysStringLen(value.bstrVal));
  // Three bytes for each UTF-16 unit is enough for UTF-8: a surrogate pair takes four bytes for
  // its two units.
  std::string text(wide.size() * 3 + 1, '\0');
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()),
                                    text.data(), static_cast<int>(text.size()), nullptr, nullptr);
  text.resize(static_cast<std::size_t>(n));
  return text;
}

class DesignTest : public QtTest {};

TEST_F(DesignTest, DefaultsWithoutDesignLibrary) {
  qem::testing::TempFolder empty("no-design");
  CqemDesign design;
  EXPECT_EQ(design.LoadFrom(empty.path().string() + "/"), 0x21000001u);
  EXPECT_FALSE(design.HasDesignObject());

  struct Case {
    LONG id;
    VARTYPE vt;
    DWORD number;      // for VT_UI4
    const char* text;  // for VT_BSTR
    DWORD result;
  };
  constexpr VARTYPE kUntouched = VT_I4;
  // 0x21000001 comes with a value from the built-in defaults, and 311 is a known id whose default
  // is empty. 0xE100FFFC marks an id without a default, and the caller's VARIANT then stays as it
  // was.
  const Case kCases[] = {
      {205, VT_UI4, 0xFFFFFF, nullptr, 0x21000001u},
      {201, VT_UI4, 0x48AF41, nullptr, 0x21000001u},
      {110, VT_UI4, 0, nullptr, 0x21000001u},
      {310, VT_BSTR, 0, "Varentek Quillbox Card Wizard", 0x21000001u},
      {102, VT_BSTR, 0, "Varentek Quillbox", 0x21000001u},
      {311, VT_EMPTY, 0, nullptr, 0x21000001u},
      {108, kUntouched, 0, nullptr, 0xE100FFFCu},
      {200, kUntouched, 0, nullptr, 0xE100FFFCu},
      {314, kUntouched, 0, nullptr, 0xE100FFFCu},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    VARIANT value;
    VariantInit(&value);
    // The 77 is a mark: a known id must overwrite it, an unknown one must leave both type and
    // number alone.
    value.vt = VT_I4;
    value.lVal = 77;
    LONG result = 0;
    // The return value is S_OK even for an unknown id; only the result code tells the difference.
    EXPECT_EQ(design.GetValue(c.id, &value, &result), S_OK);
    EXPECT_EQ(static_cast<DWORD>(result), c.result);
    EXPECT_EQ(value.vt, c.vt);
    if (c.vt == VT_UI4) {
      EXPECT_EQ(value.ulVal, c.number);
    } else if (c.vt == VT_BSTR) {
      EXPECT_EQ(Text(value), c.text);
    } else if (c.vt == kUntouched) {
      EXPECT_EQ(value.lVal, 77);
    }
    // Frees a returned string before the next call writes into the same VARIANT.
    VariantClear(&value);
    // A null result pointer is accepted on every path.
    EXPECT_EQ(design.GetValue(c.id, &value, nullptr), S_OK);
    VariantClear(&value);
  }

  CqemTrayLibMgr manager;
  try {
    manager.LoadDesignIcons(design);
    ADD_FAILURE() << "no design icons, yet no exception";
  } catch (const CqemException& e) {
    EXPECT_STREQ(e.what(), "Resource Initialization failed");
  }
}

TEST_F(DesignTest, TrayStartWithoutDesignLibraryBesideTheModuleFails) {
  // The test program's folder holds no qemDsgn.so: the module's own design record stays on its
  // defaults, whose icons 110 to 113 are 0.
  CqemTrayLibMgr manager;
  EXPECT_THROW(CqemTrayApp::Instance().LoadDesignIcons(manager), CqemException);
  EXPECT_EQ(manager.GetDesignIcon(110), nullptr);
}

TEST_F(DesignTest, StandInSuppliesTheKernelIcons) {
  CqemDesign design;
  design.LoadFrom(QEM_DESIGN_FOLDER);
  ASSERT_TRUE(design.HasDesignObject());
  CqemTrayLibMgr manager;
  EXPECT_NO_THROW(manager.LoadDesignIcons(design));
  for (LONG id = 110; id <= 113; ++id) {
    SCOPED_TRACE(id);
    const HICON icon = manager.GetDesignIcon(id);
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(platform::ui::IconImage(icon).isNull()) << "a real picture behind the handle";
  }
  // Different ids must not end up sharing one picture handle.
  EXPECT_NE(manager.GetDesignIcon(110), manager.GetDesignIcon(111));
  EXPECT_EQ(design.GetColourField(205), 0xFFFFFFu);
  // Loading again makes a new object over the old one.
  design.LoadFrom(QEM_DESIGN_FOLDER);
  EXPECT_TRUE(design.HasDesignObject());
}

TEST_F(DesignTest, RefusedValueKeepsItsDefaultAndLaterRequestsGoToTheObject) {
  CqemDesign design;
  design.LoadFrom(QEM_DESIGN_REFUSING_FOLDER);
  ASSERT_TRUE(design.HasDesignObject());
  // The object refused 203 during loading, so the field still holds the built-in colour.
  EXPECT_EQ(design.GetColourField(203), 0x48AF41u);
  VARIANT value;
  VariantInit(&value);
  // Starts at 5 so that the 0 checked below must have been written by the call, although the call
  // itself fails.
  LONG result = 5;
  EXPECT_LT(design.GetValue(203, &value, &result), 0) << "refused by the design object itself";
  EXPECT_EQ(result, 0);
  // 204 shows that the refusal concerns one value only: the object answers this request, with 0.
  EXPECT_EQ(design.GetValue(204, &value, &result), S_OK);
  EXPECT_EQ(value.ulVal, 0u);
  VariantClear(&value);
}

}  // namespace
