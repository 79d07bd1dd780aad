// Reading and writing values of the working document.
#include "tender/bidding/calc/element_values.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/gaeb/model/decimal.h"
#include "platform/gaeb/model/element.h"
#include "platform/os/text.h"

namespace tendrix {

using platform::gaeb::Decimal;

GaebElement* childOf(const GaebElement* owner, std::string_view name) {
  return owner ? owner->FirstChild(name) : nullptr;
}

// Takes one name per round: "Award/BoQ" looks up Award, then BoQ below it, and stops once the path
// is used up. An empty path returns the owner itself. Just the first child of each name is
// followed; a later sibling of the same name is not tried.
GaebElement* pathOf(const GaebElement* owner, std::string_view path) {
  GaebElement* at = const_cast<GaebElement*>(owner);
  while (at && !path.empty()) {
    const std::size_t slash = path.find('/');
    at = at->FirstChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at;
}

const GaebElement& documentRoot(const GaebElement& element) {
  const GaebElement* at = &element;
  while (at->Parent()) at = at->Parent();
  return *at;
}

GaebElement& documentRoot(GaebElement& element) {
  return const_cast<GaebElement&>(documentRoot(static_cast<const GaebElement&>(element)));
}

namespace {

// Looks at direct children only: text inside a nested element does not count, nor does a comment,
// while a text of blanks does.
bool hasText(const GaebElement& e) {
  for (const auto& child : e.Children())
    if (!child->IsElement() && child->Kind() != platform::gaeb::NodeKind::Comment && !child->ValueView().empty())
      return true;
  return false;
}

// Divides once by the full power of ten, 1234 units with 2 digits giving 1234 / 100 = 12.34;
// scaling digit by digit with 0.1 would add up rounding errors.
double toDouble(const Decimal& d) {
  double scale = 1;
  for (int i = 0; i < d.Digits(); ++i) scale *= 10;
  return static_cast<double>(d.Units()) / scale;
}

}  // namespace

bool hasValue(const GaebElement* owner, std::string_view name) {
  const GaebElement* e = childOf(owner, name);
  return e && hasText(*e);
}

std::string rawTextOf(const GaebElement* owner, std::string_view name) {
  const GaebElement* e = childOf(owner, name);
  return e ? e->Text() : std::string();
}

QString textOf(const GaebElement* owner, std::string_view name) {
  return QString::fromStdString(rawTextOf(owner, name));
}

// A result of 0 may mean a stored zero, no element or unreadable text; callers that must tell an
// empty entry from zero ask hasValue as well.
double valueOf(const GaebElement* element) {
  if (!element) return 0;
  const auto number = element->Number();
  return number ? toDouble(*number) : 0;
}

double numberOf(const GaebElement* owner, std::string_view name) { return valueOf(childOf(owner, name)); }

bool integerOf(const GaebElement* owner, std::string_view name, long long& out) {
  const GaebElement* e = childOf(owner, name);
  if (!e) return false;
  std::string text = e->Text();
  std::string_view view(text);
  while (!view.empty() && (view.front() == ' ' || view.front() == '\t' || view.front() == '\r' || view.front() == '\n'))
    view.remove_prefix(1);
  while (!view.empty() && (view.back() == ' ' || view.back() == '\t' || view.back() == '\r' || view.back() == '\n'))
    view.remove_suffix(1);
  // std::from_chars accepts a minus sign but no plus sign, so "+3" would fail without this.
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  if (view.empty()) return false;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), out);
  // The whole text must be used up, so "12a" and "1.0" fail, as does a number too large for long
  // long. After a failure out may already hold the leading digits (12 for "12a"), so go by the
  // return value.
  return error == std::errc() && end == view.data() + view.size();
}

bool isWord(const GaebElement* owner, std::string_view name, std::string_view word) {
  const GaebElement* e = childOf(owner, name);
  if (!e) return false;
  // The usual one text child is compared where it lies.
  const auto& children = e->Children();
  if (children.size() == 1 && (children[0]->Kind() == platform::gaeb::NodeKind::Text || children[0]->Kind() == platform::gaeb::NodeKind::CData))
    return platform::EqualsNoCase(children[0]->ValueView(), word);
  return platform::EqualsNoCase(e->Text(), word);
}

bool isYes(const GaebElement* owner, std::string_view name) { return isWord(owner, name, "Yes"); }

std::string numberText(double value, int digits) {
  // NaN and infinity have no decimal text and are written as zero.
  if (!std::isfinite(value)) value = 0;
  // The largest double has 309 digits before the point, so with sign and point there is room for
  // 89 fraction digits; beyond that std::to_chars reports an error and the text becomes "0".
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
  // For -0.004 at 2 digits this gives "-0.00", which the next step turns into "0.00".
  std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0");
  // A value that rounds to zero at these digits is written without its sign.
  if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  return text;
}

// The text is rounded to the element's digits, so reading the child back can give a slightly
// different number than value. Calculations that must agree with the document go on with the
// stored child.
GaebElement* storeNumber(GaebElement& owner, std::string_view name, double value) {
  const int fixed = platform::gaeb::FixedDigits(name);
  GaebElement* e = owner.GetOrCreate(name);
  e->SetText(numberText(value, fixed >= 0 ? fixed : 2));
  return e;
}

GaebElement* storeText(GaebElement& owner, std::string_view name, std::string_view text) {
  GaebElement* e = owner.GetOrCreate(name);
  e->SetText(text);
  return e;
}

bool removeChild(GaebElement& owner, std::string_view name) { return owner.Remove(owner.FirstChild(name)); }

// The nearest enclosing BoQ decides: if it has no BoQInfo the result is null, and the document's
// path is not tried. That path serves elements outside a BoQ.
GaebElement* boqInfoOf(const GaebElement& anyElement) {
  for (const GaebElement* at = &anyElement; at; at = at->Parent())
    if (at->Is("BoQ")) return at->FirstChild("BoQInfo");
  return pathOf(&documentRoot(anyElement), "Award/BoQ/BoQInfo");
}

// Searches the whole tree in document order from the root, so of duplicate IDs the first wins.
// There is no index; each call may visit all elements.
GaebElement* findById(const GaebElement& anyElement, std::string_view id) {
  std::vector<const GaebElement*> stack{&documentRoot(anyElement)};
  while (!stack.empty()) {
    const GaebElement* e = stack.back();
    stack.pop_back();
    if (const std::string* value = e->FindAttribute("ID"); value && *value == id) return const_cast<GaebElement*>(e);
    const auto& children = e->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
  return nullptr;
}

}  // namespace tendrix
