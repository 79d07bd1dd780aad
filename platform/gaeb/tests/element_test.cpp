// The element tree: members made at their schema place, fixed digits, plain text, markup in
// and out, navigation, the user-data slot, child lists edited at every position, texts and
// attributes.
#include "platform/gaeb/model/element.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"
#include "testing/sanitizer_runtime.h"

namespace platform::gaeb {
namespace {

std::vector<std::string> ChildNames(const GaebElement& e) {
  std::vector<std::string> names;
  for (const GaebElement* c : e.ChildElements()) names.push_back(c->Name());
  return names;
}

TEST(GaebElement, GetOrCreatePutsMembersAtTheirSchemaPlace) {
  struct Case {
    std::string_view parent;
    std::vector<std::string> present;
    std::string_view added;
    std::vector<std::string> expected;
  };
  // The place comes from the parent's schema order, not from the order of the calls: UP goes
  // behind QU and before Description. A repeated member is passed as a group, so Totals lands
  // after the second BoQBkdn. A name the schema does not have, such as 'sap:srvpos', goes to the
  // end.
  const Case kCases[] = {
      {"Item", {"Qty", "QU", "Description"}, "UP", {"Qty", "QU", "UP", "Description"}},
      {"Item", {"Qty", "QU", "Description"}, "IT", {"Qty", "QU", "IT", "Description"}},
      {"Item", {"QU", "Description"}, "Provis", {"Provis", "QU", "Description"}},
      {"Item", {"UP", "IT"}, "UPComp2", {"UP", "UPComp2", "IT"}},
      {"Item", {"Qty", "QU"}, "sap:srvpos", {"Qty", "QU", "sap:srvpos"}},
      {"BoQInfo", {"Name", "BoQBkdn", "BoQBkdn"}, "Totals", {"Name", "BoQBkdn", "BoQBkdn", "Totals"}},
      {"BoQInfo", {"Name", "BoQBkdn"}, "LblBoQ", {"Name", "LblBoQ", "BoQBkdn"}},
      {"Totals", {"Total", "TotalGross"}, "VAT", {"Total", "VAT", "TotalGross"}},
      {"Award", {"DP", "BoQ"}, "CTR", {"DP", "CTR", "BoQ"}},
      {"GAEB", {"Award"}, "GAEBInfo", {"GAEBInfo", "Award"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.parent) + " + " + std::string(c.added));
    GaebElement parent{std::string(c.parent)};
    // AppendElement does not sort; it puts each name at the end, so the row decides the starting
    // order.
    for (const auto& name : c.present) parent.AppendElement(name);
    GaebElement* made = parent.GetOrCreate(c.added);
    EXPECT_EQ(made->Name(), c.added);
    EXPECT_EQ(made->Parent(), &parent);
    EXPECT_EQ(ChildNames(parent), c.expected);
    EXPECT_EQ(parent.GetOrCreate(c.added), made) << "a second call finds the member";
  }
}

TEST(GaebElement, NumbersCarryTheFixedDigitsOfTheirElement) {
  struct Case {
    std::string_view name;
    std::string_view value;
    std::string_view text;
  };
  // The element's name decides the digits: three for Qty and UP, two for IT and Total, none for
  // Length. Surplus digits are rounded, so 1.2345 in UPComp3 becomes 1.235.
  const Case kCases[] = {
      {"Qty", "250", "250.000"},   {"UP", "8.5", "8.500"},      {"UPComp3", "1.2345", "1.235"},
      {"IT", "2125.005", "2125.01"}, {"Total", "10283.75", "10283.75"}, {"TotalGross", "12237.655", "12237.66"},
      {"DiscountPcnt", "3", "3.00"}, {"Markup", "-1.5", "-1.50"}, {"Length", "4", "4"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GaebElement e{std::string(c.name)};
    e.SetNumber(*Decimal::Parse(c.value));
    EXPECT_EQ(e.Text(), c.text);
    // Compared with the written text rather than the value passed in, because the digits rounded
    // off cannot be read back.
    EXPECT_EQ(*e.Number(), *Decimal::Parse(c.text));
  }
  GaebElement empty("Qty");
  EXPECT_FALSE(empty.Number().has_value()) << "an empty element has no number";
}

TEST(GaebElement, PlainTextJoinsTextsWithLineBreaksAndImages) {
  struct Case {
    std::string_view markup;
    std::string_view plain;
  };
  // Paragraphs and <br/> give CR LF between texts and none after the last. An image becomes
  // "[Bild]" with a blank on each side, and its data is left out. Comments vanish, while CDATA
  // counts as text.
  const Case kCases[] = {
      {"<p><span>Erste</span></p><p><span>Zweite</span></p>", "Erste\r\nZweite"},
      {"<p><span>a</span><br/><span>b</span></p>", "a\r\nb"},
      {"<p><span>Bild:</span><Image>QUJD</Image><span>Ende</span></p>", "Bild: [Bild] Ende"},
      {"<p><span>x &amp; y</span><!-- note --><![CDATA[<z>]]></p>", "x & y<z>"},
      {"<p><span style=\"font-weight:bold\">fett</span> <span>normal</span></p>", "fett normal"},
      // Indentation between elements is layout; a blank inside a span or between spans is text.
      {"\n  <p>\n    <span>Los 1 Rohbau</span>\n  </p>\n  <p>\n    <span>Teil 2</span>\n  </p>\n",
       "Los 1 Rohbau\r\nTeil 2"},
      {"<p><span>\n</span><span>  eingerückt</span></p>", "\n  eingerückt"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.markup);
    GaebElement text("Text");
    ASSERT_TRUE(text.SetMarkup(c.markup));
    EXPECT_EQ(text.PlainText(), c.plain);
    EXPECT_EQ(text.WidePlainText(), platform::Utf8ToUtf16(c.plain));
  }
}

TEST(GaebElement, MarkupRoundTripsAndBrokenMarkupChangesNothing) {
  GaebElement body("ComplBody");
  ASSERT_TRUE(body.SetMarkup("<span>Fabrikat: Müller &lt;A&gt;</span><br/><span>Typ 3</span>"));
  // '<' and '>' in the text come out escaped again, so the result can be passed to SetMarkup once
  // more.
  EXPECT_EQ(body.MarkupText(), "<span>Fabrikat: Müller &lt;A&gt;</span><br/><span>Typ 3</span>");
  EXPECT_EQ(body.PlainText(), "Fabrikat: Müller <A>\r\nTyp 3");
  // An unclosed element, a wrong end tag, a stray end tag, an unquoted attribute and an unknown
  // entity.
  for (std::string_view broken : {"<span>offen", "<span></p>", "</span>", "<span a=1/>", "&bogus;"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(body.SetMarkup(broken));
    // The old content must survive each attempt, so the new markup has to be parsed to its end
    // before anything is replaced.
    EXPECT_EQ(body.PlainText(), "Fabrikat: Müller <A>\r\nTyp 3");
  }
}

TEST(GaebElement, NavigationDepthSiblingsAndUserData) {
  GaebElement list("Itemlist");
  GaebElement* first = list.AppendElement("Item");
  list.AppendElement("MarkupItem");
  GaebElement* second = list.AppendElement("Item");
  GaebElement* qty = first->AppendElement("Qty");
  EXPECT_EQ(first->NextSibling(), second) << "next of the same kind skips the MarkupItem";
  EXPECT_EQ(first->NextElement()->Name(), "MarkupItem");
  EXPECT_EQ(second->NextSibling(), nullptr);
  // The depth counts the parents: 0 for the list, 1 for the Item, 2 for Qty.
  EXPECT_EQ(qty->Depth(), 2);
  EXPECT_EQ(list.CountChildren("Item"), 2u);

  int row = 0;
  first->SetUserData(&row);
  EXPECT_EQ(first->UserData(), &row);
  EXPECT_EQ(second->UserData(), nullptr);

  // Remove answers with a bool and hands nothing back, unlike Detach, so neither first nor its
  // child qty is used from here on.
  EXPECT_TRUE(list.Remove(first));
  EXPECT_EQ(list.FirstChild("Item"), second);
  // The MarkupItem is now the first element. No other of its kind follows, so there is no next
  // sibling although an Item stands behind it.
  EXPECT_EQ(list.FirstElement()->NextSibling(), nullptr) << "indices follow the removal";
  GaebElement other("Item");
  // The name matches, but the node is not in this list: children are told apart by identity.
  EXPECT_FALSE(list.Remove(&other));
}

TEST(GaebElement, VisitorSeesDocumentOrderAndCanStop) {
  GaebElement root("BoQBody");
  GaebElement* ctgy = root.AppendElement("BoQCtgy");
  ctgy->AppendElement("LblTx")->AppendText("Titel");
  ctgy->AppendElement("BoQBody")->AppendElement("Itemlist")->AppendElement("Item");
  root.AppendElement("BoQCtgy");
  struct Names final : GaebVisitor {
    std::vector<std::string> seen;
    // More than the seven elements of the tree, so a walk with the default runs to the end.
    std::size_t stopAt = 100;
    bool Visit(GaebElement& e) override {
      seen.push_back(e.Name());
      return seen.size() < stopAt;
    }
  } all, some;
  EXPECT_TRUE(root.Walk(all));
  // The parent comes before its children, and a branch is finished before the next one starts. The
  // text in LblTx is not visited.
  EXPECT_EQ(all.seen, (std::vector<std::string>{"BoQBody", "BoQCtgy", "LblTx", "BoQBody", "Itemlist",
                                                "Item", "BoQCtgy"}));
  some.stopAt = 3;
  EXPECT_FALSE(root.Walk(some));
  // The element on which Visit answers false has been seen itself, so stopping at 3 leaves three
  // names.
  EXPECT_EQ(some.seen.size(), 3u);
}

TEST(GaebElement, DeepTreesCopyCompareAndDieWithoutRecursion) {
  GaebElement root("span");
  GaebElement* at = &root;
  // The reader refuses such depth, but a tree built by calls has no such limit. A method that
  // called itself once per level would need 200,000 stack frames, and that goes for the
  // destructors at the end of this test too.
  for (int i = 0; i < 200000; ++i) at = at->AppendElement("span");
  at->AppendText("tief");
  const auto copy = root.Clone();
  EXPECT_TRUE(copy->SameTree(root));
  // The change is at the deepest element, so the comparison has to go all the way down to notice
  // it.
  at->SetText("anders");
  EXPECT_FALSE(copy->SameTree(root));
}

// Child lists change form with their length (one child in place, then arrays that double):
// every insertion and removal point of short lists keeps order and each child's position.
TEST(GaebElement, ChildListsKeepOrderAndPositionsThroughEdits) {
  auto names = [](std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("C" + std::to_string(i));
    return out;
  };
  // Checks what an edit can upset in the children that moved: the link to the parent and the
  // position from which NextElement finds its neighbour. The last child must have none.
  auto checkPositions = [](GaebElement& parent) {
    for (std::size_t i = 0; i < parent.Children().size(); ++i) {
      GaebElement* child = parent.Children()[i].get();
      ASSERT_EQ(child->Parent(), &parent);
      EXPECT_EQ(i + 1 < parent.Children().size() ? parent.Children()[i + 1].get() : nullptr, child->NextElement());
    }
  };
  // Lengths 0 to 9 cross the change from a single child to an array and several doublings after
  // it.
  for (std::size_t n = 0; n <= 9; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      SCOPED_TRACE("list of " + std::to_string(n) + ", edit at " + std::to_string(at));
      GaebElement parent("Itemlist");
      for (const auto& name : names(n)) parent.AppendElement(name);
      parent.Insert(at, std::make_unique<GaebElement>("X"));
      auto expected = names(n);
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), "X");
      EXPECT_EQ(ChildNames(parent), expected);
      checkPositions(parent);
      if (at == n) continue;
      // The insertion moved the child that was at this place one further. With n = 3 and at = 1
      // the list is C0 X C1 C2; taking index 2 removes C1 and leaves C0 X C2.
      auto taken = parent.Detach(parent.Children()[at + 1].get());
      ASSERT_TRUE(taken);
      EXPECT_EQ(taken->Parent(), nullptr);
      EXPECT_EQ(taken->Name(), "C" + std::to_string(at));
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      EXPECT_EQ(ChildNames(parent), expected);
      checkPositions(parent);
      EXPECT_FALSE(parent.Remove(taken.get())) << "a detached node is no child any more";
    }
  }
}

TEST(GaebElement, TextsAttributesAndCopiesKeepTheirContent) {
  GaebElement item("Item");
  const std::string longText(300, 'x');
  // From empty to 300 bytes, so that texts short enough to sit in the node itself and one far too
  // long for that are both covered.
  for (const std::string& text : {std::string(), std::string("m2"), std::string("12345678"),
                                  std::string("123456789"), longText}) {
    SCOPED_TRACE(text.size());
    GaebElement* node = item.AppendText(text);
    node->SetPosition(4, 5);
    EXPECT_EQ(node->ValueView(), text);
    EXPECT_EQ(node->Value(), text);
    // Value returns a reference, and two calls must refer to the same string, or a caller holding
    // the first would be left with a stale one.
    EXPECT_EQ(&node->Value(), &node->Value()) << "the string asked for stays the same";
    EXPECT_EQ(node->Line(), 0u) << "texts have no position";
  }
  EXPECT_EQ(item.Text(), "m212345678123456789" + longText);

  const char* const kNames[] = {"ID", "RNoPart", "RNoIndex", "Status", "Extra"};
  for (const char* name : kNames) item.SetAttribute(name, std::string(name) + " value that is not short");
  // Setting a name that exists replaces the value in place; in the order below RNoPart still
  // stands before RNoIndex.
  item.SetAttribute("RNoPart", "0010");
  EXPECT_TRUE(item.RemoveAttribute("ID"));
  EXPECT_FALSE(item.RemoveAttribute("ID"));
  std::vector<std::string> order;
  for (const auto& [key, value] : item.Attributes()) order.push_back(key + "=" + value);
  EXPECT_EQ(order, (std::vector<std::string>{"RNoPart=0010", "RNoIndex=RNoIndex value that is not short",
                                             "Status=Status value that is not short",
                                             "Extra=Extra value that is not short"}));
  ASSERT_NE(item.FindAttribute("Status"), nullptr);
  EXPECT_EQ(*item.FindAttribute("Status"), "Status value that is not short");

  item.SetPosition(7, 9);
  const auto copy = item.Clone();
  EXPECT_TRUE(copy->SameTree(item));
  // Elements do keep their position, unlike texts, and a copy takes it along.
  EXPECT_EQ(copy->Line(), 7u);
  EXPECT_EQ(copy->Column(), 9u);
  copy->SetAttribute("Status", "changed");
  EXPECT_FALSE(copy->SameTree(item)) << "attribute values are compared";

  int mark = 0;
  GaebElement* text = item.Children()[1].get();
  text->SetUserData(&mark);
  EXPECT_EQ(text->UserData(), &mark);
  EXPECT_EQ(copy->Children()[1]->UserData(), nullptr) << "user data is not copied";
  text->SetUserData(nullptr);
  EXPECT_EQ(text->UserData(), nullptr);
}

// Resident bytes of this process, from the kernel's count of its pages.
std::size_t ElementTestResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  // The first two numbers of that file are the total and the resident size in pages. Both stay 0
  // if it cannot be read.
  std::size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A big tree's storage leaves the process with the tree (no piece may keep a chunk alive),
// also when the tree is dropped on another thread than the one that built it.
TEST(GaebElement, ABigTreesMemoryGoesBackWhenItGoes) {
  if (qem::testing::SanitizedBuild()) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory";
  const std::size_t before = ElementTestResidentBytes();
  auto root = std::make_unique<GaebElement>("Itemlist");
  for (int i = 0; i < 100000; ++i) {
    GaebElement* item = root->AppendElement("Item");
    item->SetAttribute("ID", "I" + std::to_string(i));
    item->AppendElement("Qty")->AppendText(std::to_string(i) + ".500");
    item->AppendElement("Text")->AppendText("a text longer than the few bytes a node holds itself");
  }
  const std::size_t built = ElementTestResidentBytes();
  // Without this lower bound of 20 MiB the last check could pass simply because little had been
  // allocated.
  ASSERT_GT(built, before + (20u << 20)) << "the tree is resident";
  // The pointer is moved into the thread's function, which is mutable so that it may reset it. The
  // join ensures that the tree is gone before memory is measured again.
  std::thread([tree = std::move(root)]() mutable { tree.reset(); }).join();
  // The 4 MiB of slack allow for what the process keeps for other reasons.
  EXPECT_LT(ElementTestResidentBytes(), before + (4u << 20));
}

}  // namespace

}  // namespace platform::gaeb
