// The GAEB element tree: structure, attributes, texts, numbers and the schema place of new
// members.
#include "platform/gaeb/model/element.h"

#include <algorithm>

#include "platform/gaeb/model/internal/schema_order.h"
#include "platform/gaeb/model/internal/xml_parser.h"
#include "platform/gaeb/model/internal/xml_writer.h"
#include "platform/gaeb/model/progress.h"
#include "platform/os/text.h"

namespace platform::gaeb {

GaebElement::GaebElement(std::string name, NodeKind kind) : m_value(std::move(name)), m_kind(kind) {}

namespace {
// Nesting below which children die by plain recursion; deeper trees are taken apart level
// by level so their destruction cannot exhaust the stack.
constexpr int kRecursiveDepth = 256;
thread_local int t_destroyDepth = 0;
}  // namespace

GaebElement::~GaebElement() {
  if (m_children.empty()) return;
  if (t_destroyDepth < kRecursiveDepth) {
    ++t_destroyDepth;
    m_children.clear();
    --t_destroyDepth;
    return;
  }
  std::vector<std::unique_ptr<GaebElement>> pending;
  for (auto& child : m_children)
    if (!child->m_children.empty()) pending.push_back(std::move(child));
  m_children.clear();
  while (!pending.empty()) {
    auto node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->m_children)
      if (!child->m_children.empty()) pending.push_back(std::move(child));
    node->m_children.clear();
  }
}

std::unique_ptr<GaebElement> GaebElement::Clone() const {
  auto root = std::make_unique<GaebElement>(m_value, m_kind);
  root->m_attributes = m_attributes;
  root->m_line = m_line;
  root->m_column = m_column;
  std::vector<std::pair<const GaebElement*, GaebElement*>> work{{this, root.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    to->m_children.reserve(from->m_children.size());
    for (const auto& child : from->m_children) {
      auto copy = std::make_unique<GaebElement>(child->m_value, child->m_kind);
      copy->m_attributes = child->m_attributes;
      copy->m_line = child->m_line;
      copy->m_column = child->m_column;
      GaebElement* raw = to->Append(std::move(copy));
      if (!child->m_children.empty()) work.emplace_back(child.get(), raw);
    }
  }
  return root;
}

int GaebElement::Depth() const {
  int depth = 0;
  for (const GaebElement* p = m_parent; p; p = p->m_parent) ++depth;
  return depth;
}

GaebElement* GaebElement::FirstElement() const {
  for (const auto& child : m_children)
    if (child->IsElement()) return child.get();
  return nullptr;
}

GaebElement* GaebElement::FirstChild(std::string_view name) const {
  for (const auto& child : m_children)
    if (child->Is(name)) return child.get();
  return nullptr;
}

GaebElement* GaebElement::NextElement() const {
  if (!m_parent) return nullptr;
  const auto& siblings = m_parent->m_children;
  for (std::size_t i = m_index + 1; i < siblings.size(); ++i)
    if (siblings[i]->IsElement()) return siblings[i].get();
  return nullptr;
}

GaebElement* GaebElement::NextSibling() const {
  if (!m_parent || !IsElement()) return nullptr;
  const auto& siblings = m_parent->m_children;
  for (std::size_t i = m_index + 1; i < siblings.size(); ++i)
    if (siblings[i]->Is(m_value)) return siblings[i].get();
  return nullptr;
}

std::size_t GaebElement::CountChildren(std::string_view name) const {
  std::size_t n = 0;
  for (const auto& child : m_children) n += child->Is(name) ? 1 : 0;
  return n;
}

std::vector<GaebElement*> GaebElement::ChildElements(std::string_view name) const {
  std::vector<GaebElement*> out;
  for (const auto& child : m_children)
    if (child->IsElement() && (name.empty() || child->m_value == name)) out.push_back(child.get());
  return out;
}

bool GaebElement::Walk(GaebVisitor& visitor) {
  std::vector<GaebElement*> stack{this};
  while (!stack.empty()) {
    GaebElement* node = stack.back();
    stack.pop_back();
    if (!visitor.Visit(*node)) return false;
    for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
  return true;
}

const std::string* GaebElement::FindAttribute(std::string_view name) const {
  for (const auto& [key, value] : m_attributes)
    if (key == name) return &value;
  return nullptr;
}

std::string GaebElement::AttributeText(std::string_view name) const {
  const std::string* value = FindAttribute(name);
  return value ? *value : std::string();
}

void GaebElement::SetAttribute(std::string_view name, std::string_view value) {
  for (auto& [key, old] : m_attributes)
    if (key == name) {
      old = value;
      return;
    }
  m_attributes.emplace_back(std::string(name), std::string(value));
}

bool GaebElement::RemoveAttribute(std::string_view name) {
  const auto it = std::find_if(m_attributes.begin(), m_attributes.end(),
                               [&](const Attribute& a) { return a.first == name; });
  if (it == m_attributes.end()) return false;
  m_attributes.erase(it);
  return true;
}

void GaebElement::Renumber(std::size_t from) {
  for (std::size_t i = from; i < m_children.size(); ++i) m_children[i]->m_index = static_cast<std::uint32_t>(i);
}

GaebElement* GaebElement::Append(std::unique_ptr<GaebElement> node) {
  node->m_parent = this;
  node->m_index = static_cast<std::uint32_t>(m_children.size());
  m_children.push_back(std::move(node));
  return m_children.back().get();
}

GaebElement* GaebElement::AppendElement(std::string_view name) {
  return Append(std::make_unique<GaebElement>(std::string(name)));
}

GaebElement* GaebElement::AppendText(std::string_view text, NodeKind kind) {
  return Append(std::make_unique<GaebElement>(std::string(text), kind));
}

GaebElement* GaebElement::Insert(std::size_t index, std::unique_ptr<GaebElement> node) {
  if (index >= m_children.size()) return Append(std::move(node));
  node->m_parent = this;
  GaebElement* raw = node.get();
  m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
  Renumber(index);
  return raw;
}

GaebElement* GaebElement::GetOrCreate(std::string_view name) {
  if (GaebElement* found = FirstChild(name)) return found;
  const int rank = internal::SchemaRank(m_value, name);
  std::size_t at = m_children.size();
  if (rank >= 0) {
    // Before the first element that the schema puts after the new one.
    for (std::size_t i = 0; i < m_children.size(); ++i) {
      if (!m_children[i]->IsElement()) continue;
      const int other = internal::SchemaRank(m_value, m_children[i]->m_value);
      if (other > rank) {
        at = i;
        break;
      }
    }
  }
  return Insert(at, std::make_unique<GaebElement>(std::string(name)));
}

std::unique_ptr<GaebElement> GaebElement::Detach(GaebElement* child) {
  if (!child || child->m_parent != this || child->m_index >= m_children.size() ||
      m_children[child->m_index].get() != child)
    return nullptr;
  const std::size_t index = child->m_index;
  auto owned = std::move(m_children[index]);
  m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(index));
  Renumber(index);
  owned->m_parent = nullptr;
  owned->m_index = 0;
  return owned;
}

void GaebElement::RemoveChildren() { m_children.clear(); }

std::string GaebElement::Text() const {
  if (!IsElement()) return m_value;
  std::string text;
  for (const auto& child : m_children)
    if (child->m_kind == NodeKind::Text || child->m_kind == NodeKind::CData) text += child->m_value;
  return text;
}

void GaebElement::SetText(std::string_view text) {
  m_children.clear();
  if (!text.empty()) AppendText(text);
}

std::optional<Decimal> GaebElement::Number() const { return Decimal::Parse(Text()); }

void GaebElement::SetNumber(Decimal value) {
  const int digits = FixedDigits(m_value);
  SetText((digits >= 0 ? value.Rescaled(digits) : value).ToString());
}

void GaebElement::SetInteger(std::int64_t value) { SetText(std::to_string(value)); }

bool GaebElement::IsYes() const { return platform::EqualsNoCase(Text(), "Yes"); }

namespace {

bool EndsLine(std::string_view name) {
  return name == "p" || name == "div" || name == "li" || name == "tr" || name == "page";
}

void TrimLineEnds(std::string& text) {
  while (text.size() >= 2 && text.ends_with("\r\n")) text.resize(text.size() - 2);
}

}  // namespace

std::string GaebElement::PlainText() const {
  if (!IsElement()) return m_kind == NodeKind::Comment ? std::string() : m_value;
  std::string out;
  // Pre-order with an explicit stack; a null entry closes the element above it.
  struct Step {
    const GaebElement* node;
    bool closing;
  };
  std::vector<Step> stack;
  for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) stack.push_back({it->get(), false});
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const GaebElement& node = *step.node;
    if (step.closing) {
      if (EndsLine(node.m_value) && !out.empty() && !out.ends_with("\r\n")) out += "\r\n";
      continue;
    }
    switch (node.m_kind) {
      case NodeKind::Text:
      case NodeKind::CData:
        out += node.m_value;
        continue;
      case NodeKind::Comment:
        continue;
      case NodeKind::Element:
        break;
    }
    if (node.m_value == "br") {
      out += "\r\n";
      continue;
    }
    if (node.m_value == "Image" || node.m_value == "image") {
      out += " [Bild] ";
      continue;
    }
    stack.push_back({&node, true});
    for (auto it = node.m_children.rbegin(); it != node.m_children.rend(); ++it) stack.push_back({it->get(), false});
  }
  TrimLineEnds(out);
  return out;
}

std::string GaebElement::MarkupText() const {
  std::string out;
  internal::SerializeContent(*this, internal::WriteSettings{}, out);
  return out;
}

std::u16string GaebElement::WideText() const { return platform::Utf8ToUtf16(Text()); }

std::u16string GaebElement::WidePlainText() const { return platform::Utf8ToUtf16(PlainText()); }

bool GaebElement::SetMarkup(std::string_view markup) {
  GaebElement parsed(m_value);
  internal::ParseFailure failure;
  if (!internal::ParseContent(markup, parsed, failure)) return false;
  m_children.clear();
  while (!parsed.m_children.empty()) Append(parsed.Detach(parsed.m_children.front().get()));
  return true;
}

bool GaebElement::SameTree(const GaebElement& other) const {
  std::vector<std::pair<const GaebElement*, const GaebElement*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    if (a->m_kind != b->m_kind || a->m_value != b->m_value || a->m_attributes != b->m_attributes ||
        a->m_children.size() != b->m_children.size())
      return false;
    for (std::size_t i = 0; i < a->m_children.size(); ++i)
      work.emplace_back(a->m_children[i].get(), b->m_children[i].get());
  }
  return true;
}

int FixedDigits(std::string_view name) {
  static constexpr std::string_view kThree[] = {"Qty", "UP", "UPComp1", "UPComp2", "UPComp3",
                                                "UPComp4", "UPComp5", "UPComp6"};
  static constexpr std::string_view kTwo[] = {
      "IT", "ITMarkup", "Markup", "DiscountPcnt", "VAT", "Total", "DiscountAmt", "TotAfterDisc",
      "TotalLSUM", "TotalNet", "TotalNetUpComp", "VATAmount", "TotalGross"};
  for (auto n : kThree)
    if (n == name) return 3;
  for (auto n : kTwo)
    if (n == name) return 2;
  return -1;
}

}  // namespace platform::gaeb
