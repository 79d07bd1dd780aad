// Numbers on screen: display with grouping, typed input with its notices, the field looks.
#include "tender/bidding/calc/number_entry.h"

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tender/bidding/calc/rounding.h"
#include "testing/desktop/private_locale.h"
#include "testing/qt_catalogue.h"

namespace tendrix {
namespace {

// One notice as the callback received it. The text is kept as UTF-8 so that it compares directly
// with the literals of the cases.
struct Recorded {
  TX_NoticeKind kind;
  std::string text;
};

// Each stored text is formatted three ways: as an amount, and as a unit price with three and with
// two digits. With two digits a unit price looks just like an amount.
TEST(NumberEntry, AmountsAndUnitPricesShowGermanWithGrouping) {
  struct Case {
    const char* text;
    bool zeroShowsEmpty;
    const char* amount;
    const char* unitPrice3;
    const char* unitPrice2;
  };
  // A third decimal shows only where it says something: 12.345 gives 12,345 but 12.340 gives
  // 12,34, and 12.3 is filled to 12,30. zeroShowsEmpty empties a real zero only: "abc" still shows
  // 0,00 with it, and an empty text stays empty without it. An exponent is not accepted in stored
  // texts, so 1e5 shows as 0,00.
  const Case kCases[] = {
      {"-7654321.891", false, "-7.654.321,89", "-7.654.321,891", "-7.654.321,89"},
      {"999.995", false, "1.000,00", "999,995", "1.000,00"},
      {"12.340", false, "12,34", "12,34", "12,34"},
      {"12.3", false, "12,30", "12,30", "12,30"},
      {"12.345", false, "12,35", "12,345", "12,35"},
      {"1234567890123.4", false, "1234.567.890.123,40", "1234.567.890.123,40", "1234.567.890.123,40"},
      {"123", false, "123,00", "123,00", "123,00"},
      {"0", true, "", "", ""},
      {"0", false, "0,00", "0,00", "0,00"},
      {"", false, "", "", ""},
      {"abc", false, "0,00", "0,00", "0,00"},
      {"abc", true, "0,00", "0,00", "0,00"},
      {"nan", false, "0,00", "0,00", "0,00"},
      {"1e5", false, "0,00", "0,00", "0,00"},
  };
  // Only the second settings are changed; the first rely on the default, which the unitPrice3
  // column expects to be three digits.
  TX_CalcSettings three, two;
  two.unitPriceDigits = 2;
  const TX_Numbers numbers3(three, {}), numbers2(two, {});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(numbers3.formatAmount(c.text, c.zeroShowsEmpty).toStdString(), c.amount);
    EXPECT_EQ(numbers3.formatUnitPrice(c.text, c.zeroShowsEmpty).toStdString(), c.unitPrice3);
    EXPECT_EQ(numbers2.formatUnitPrice(c.text, c.zeroShowsEmpty).toStdString(), c.unitPrice2);
  }
}

// A computed amount shows as the two-decimal text of its rounded value would, grouping and
// the odd values included; unrounded values round as amounts do (8.325 to 8,33).
TEST(NumberEntry, ComputedAmountsShowAsTheirTextWould) {
  // The list covers both zeros, a negative value that rounds to zero, halves in the last place, a
  // sum with binary error and magnitudes far beyond any bill.
  const double kValues[] = {0.0,     -0.0,      8.325,    12.345,  -0.004,   999.995,        1234567.5,
                            -7654321.891, 1e15,  -1e15,    1e300,   0.1 + 0.2, 33.333333,   -1234.5};
  const TX_CalcSettings settings;
  const TX_Numbers numbers(settings, {});
  for (const double value : kValues) {
    SCOPED_TRACE(value);
    // Rounding must come before printing. The double nearest to 8.325 lies slightly below it, so
    // "%.2f" alone would give 8.32, while roundTo gives 8.33.
    EXPECT_EQ(numbers.formatAmount(value),
              numbers.formatAmount(QString::asprintf("%.2f", roundTo(value, kAmountScale)), false));
  }
  // Values that are no finite number show as zero, as unreadable texts do.
  EXPECT_EQ(numbers.formatAmount(std::nan("")).toStdString(), "0,00");
  EXPECT_EQ(numbers.formatAmount(-HUGE_VAL).toStdString(), "0,00");
  EXPECT_EQ(numbers.formatAmount(1234567.891).toStdString(), "1.234.567,89");
  EXPECT_EQ(numbers.formatAmount(8.325).toStdString(), "8,33");
}

// Typed text is trimmed, loses its grouping points and has its comma turned into a point. It is
// then rounded to the unit price digits and stored with at least two decimals.
TEST(NumberEntry, TypedNumbersAreStoredCanonicallyOrRefusedWithANotice) {
  struct Case {
    const char* typed;
    bool small;
    int digits;
    const char* stored;
    const char* notice;  // "" none
  };
  // " 12,3456 " is stored as 12.346 with three digits. An empty entry is stored empty without a
  // notice, a refused one is stored empty with a notice. The notice quotes the text after
  // conversion, so 1,2,3 appears as 1.2.3. A number above the limit is replaced by the limit and
  // keeps its sign; 10000 itself is still within the small limit. A replaced value is stored
  // without decimals, an accepted one with them.
  const Case kCases[] = {
      {"1.234,5", false, 3, "1234.50", ""},
      {"5", false, 3, "5.00", ""},
      {" 12,3456 ", false, 3, "12.346", ""},
      {"12,345", false, 2, "12.35", ""},
      {"-0,004", false, 3, "-0.004", ""},
      {"", false, 3, "", ""},
      {"12a", false, 3, "", "Die Ziffern \"12a\" sind keine Zahl.\nDie Buchstaben wurden verworfen."},
      {"nan", false, 3, "", "Die Ziffern \"nan\" sind keine Zahl.\nDie Buchstaben wurden verworfen."},
      {"inf", false, 3, "", "Die Ziffern \"inf\" sind keine Zahl.\nDie Buchstaben wurden verworfen."},
      {"1e999", false, 3, "", "Die Ziffern \"1e999\" sind keine Zahl.\nDie Buchstaben wurden verworfen."},
      {"0x10", false, 3, "", "Die Ziffern \"0x10\" sind keine Zahl.\nDie Buchstaben wurden verworfen."},
      {"1,2,3", false, 3, "", "Die Ziffern \"1.2.3\" sind keine Zahl.\nDie Buchstaben wurden verworfen."},
      {"20000", true, 3, "10000", "Die Zahl \"20000\" ist zu groß.\nSie wurde auf \"10.000,00\" gesetzt."},
      {"-2000000000000", false, 3, "-1000000000000",
       "Die Zahl \"-2000000000000\" ist zu groß.\nSie wurde auf \"-1000.000.000.000,00\" gesetzt."},
      {"10000", true, 3, "10000.00", ""},
      {"7\u20ac", false, 3, "7.00", ""},  // stops at the first character beyond Latin-1
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    // A fresh list for each case, so that the count below concerns this entry alone.
    std::vector<Recorded> notices;
    TX_CalcSettings settings;
    settings.unitPriceDigits = c.digits;
    const TX_Numbers numbers(settings, [&](TX_NoticeKind kind, const QString& text) {
      notices.push_back({kind, text.toStdString()});
    });
    // The cases are UTF-8; the euro sign would not survive a conversion from Latin-1.
    EXPECT_EQ(numbers.parseNumberInput(QString::fromUtf8(c.typed), c.small).toStdString(), c.stored);
    if (*c.notice) {
      // An assertion, since the next line reads the first element.
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_EQ(notices[0].text, c.notice);
    } else {
      EXPECT_TRUE(notices.empty());
    }
  }
}

// The notices in the program's language: German as its texts are, English from the staged
// catalogue the program installs where English is chosen.
TEST(NumberEntry, NoticesInTheChosenLanguage) {
  // QCoreApplication keeps references to argc and argv, so both must live as long as the
  // application object. Static storage gives all of them the life of the process.
  static int argc = 1;
  static char name[] = "tendrix_calc_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication application(argc, argv);
  const struct {
    const char* typed;
    const char* german;
    const char* english;
  } kCases[] = {
      {"12a", "Die Ziffern \"12a\" sind keine Zahl.\nDie Buchstaben wurden verworfen.",
       "The characters \"12a\" are not a number.\nThe letters were discarded."},
      {"20000", "Die Zahl \"20000\" ist zu groß.\nSie wurde auf \"10.000,00\" gesetzt.",
       "The number \"20000\" is too large.\nIt was set to \"10.000,00\"."},
  };
  for (const bool english : {false, true}) {
    // The catalogue lives for one pass of the loop. It stays empty in the German pass, whose texts
    // come from the program itself.
    std::optional<qem::testing::InstalledCatalogue> catalogue;
    if (english) {
      catalogue.emplace(QEM_TENDRIX_CATALOGUE);
      // Without this check an absent catalogue would show up only as wrong texts further down.
      ASSERT_TRUE(catalogue->installed()) << QEM_TENDRIX_CATALOGUE;
    }
    for (const auto& c : kCases) {
      SCOPED_TRACE(std::string(c.typed) + (english ? ", English" : ", German"));
      std::vector<std::string> notices;
      const TX_Numbers numbers(TX_CalcSettings{}, [&](TX_NoticeKind, const QString& text) {
        notices.push_back(text.toStdString());
      });
      // Only the notice matters here. The small limit is chosen because 20000 exceeds it.
      static_cast<void>(numbers.parseNumberInput(QString::fromUtf8(c.typed), true));
      // Comparing the whole list checks the count and the text at once. The amount inside the
      // English notice keeps its German form, 10.000,00.
      EXPECT_EQ(notices, std::vector<std::string>{english ? c.english : c.german});
    }
  }
}

// What a German bidder types, through the canonical text to the value the bill computes with and
// back to the shown text: the same in the user's German locale (whose C library reads "12.34" as
// 12) and in CI's.
TEST(NumberEntry, TypedPricesKeepTheirCentsInEveryLocale) {
  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  // 0,999 keeps three decimals in the canonical text and in the value; only the shown amount
  // rounds to 1,00. An empty entry computes as 0 but is shown empty, not as 0,00.
  const Case kCases[] = {{"12,34", 12.34, "12,34"},       {"56,78", 56.78, "56,78"},
                         {"1.234,5", 1234.5, "1.234,50"}, {"-0,05", -0.05, "-0,05"},
                         {"0,999", 0.999, "1,00"},        {"", 0.0, ""}};
  const TX_CalcSettings settings;
  const TX_Numbers numbers(settings, {});
  for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
    const qem::testing::ProcessLocale inLocale(locale);
    // A locale that is not installed must fail the test, or the German pass would prove nothing.
    ASSERT_TRUE(inLocale.Active()) << locale;
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(locale) + ": " + c.typed);
      const QString canonical = numbers.parseNumberInput(QString::fromUtf8(c.typed), false);
      // An exact comparison of doubles: the canonical text must read back as the very value the
      // literal has, not merely one close to it.
      EXPECT_EQ(TX_Numbers::valueOf(canonical), c.value);
      EXPECT_EQ(numbers.formatAmount(canonical, false).toStdString(), c.shown);
    }
    // Reading takes the longest number at the start and ignores the rest; without one the value is
    // 0.
    EXPECT_EQ(TX_Numbers::valueOf("12.34abc"), 12.34) << "the number at the start";
    EXPECT_EQ(TX_Numbers::valueOf("abc"), 0.0);
  }
}

TEST(NumberEntry, FieldLooksFollowTheFrameworkFlag) {
  TX_CalcSettings settings;
  const TX_Numbers numbers(settings, {});
  // This look is asked of the class, not of an object, so it does not depend on the settings.
  const TX_FieldLook computed = TX_Numbers::computedLook(true);
  EXPECT_TRUE(computed.readOnly);
  EXPECT_FALSE(computed.draggable);
  EXPECT_EQ(computed.background, 229);
  EXPECT_EQ(computed.alignment, Qt::AlignRight);
  const TX_FieldLook editable = numbers.editableLook(false, false);
  EXPECT_FALSE(editable.readOnly);
  EXPECT_EQ(editable.background, 255);
  EXPECT_EQ(editable.alignment, Qt::AlignLeft);
  // The flag is set after numbers was built and still takes effect: the settings are consulted at
  // the call, not copied beforehand.
  settings.framework = true;
  EXPECT_TRUE(numbers.editableLook(false, false).readOnly);
  // The second argument outranks the flag.
  EXPECT_FALSE(numbers.editableLook(false, true).readOnly) << "forced editable";
}

}  // namespace
}  // namespace tendrix
