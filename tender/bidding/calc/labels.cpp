// Ordinal numbers, short texts and catalogue labels.
#include "tender/bidding/calc/labels.h"

#include "tender/bidding/calc/element_values.h"
#include "platform/gaeb/model/element.h"
#include "platform/os/text.h"

namespace tendrix {

namespace {

// The document root counts as depth 1, Award 2, BoQ 3, BoQBody 4: level 0 categories sit at
// depth 5, each further level two deeper. Depth() counts the root as 0.
constexpr int kLevelZeroDepth = 4;
// Levels run from 0 to 4. categoryLevel and ordinalPart both refuse a level outside this range, so
// a category nested deeper has no level and no part of its own.
constexpr int kLevels = 5;

bool sameWord(const QString& text, const char* word) { return platform::EqualsNoCase(text.toStdString(), word); }

// The first Ctlg whose CtlgID matches wins, so a later one with the same ID in other letter case
// is not reached. Null means that no catalogue matched.
GaebElement* findCatalogue(const GaebElement& anyElement, const QString& id) {
  const GaebElement* info = pathOf(&documentRoot(anyElement), "Award/BoQ/BoQInfo");
  const std::string wanted = id.toStdString();
  for (GaebElement* c = childOf(info, "Ctlg"); c; c = c->NextSibling())
    if (platform::EqualsNoCase(rawTextOf(c, "CtlgID"), wanted)) return c;
  return nullptr;
}

}  // namespace

int TX_Labels::categoryLevel(const GaebElement& node) {
  if (!node.Is("BoQCtgy")) return -1;
  // Only even offsets are category levels, because a BoQBody lies between two nested categories.
  // Depth 4 gives level 0, depth 6 level 1 and depth 12 level 4; depth 5 is odd and depth 14 would
  // be level 5, so both give -1.
  const int offset = node.Depth() - kLevelZeroDepth;
  return offset >= 0 && offset % 2 == 0 && offset / 2 < kLevels ? offset / 2 : -1;
}

bool TX_Labels::ordinalPart(const GaebElement& node, int level, QString& out) {
  // Cleared before the range check, so that a false return leaves "" whatever the caller passed
  // in.
  out.clear();
  if (level < 0 || level >= kLevels) return false;
  // The depth is counted once and followed upwards (Depth() itself walks to the root).
  int depth = node.Depth();
  for (const GaebElement* at = &node; at; at = at->Parent(), --depth) {
    // Above the wanted depth no ancestor can match any more. Asking a level 0 category (depth 4)
    // for level 1 (depth 6) ends here in the first round.
    if (depth < kLevelZeroDepth + 2 * level) break;
    if (depth == kLevelZeroDepth + 2 * level && at->Is("BoQCtgy")) {
      out = QString::fromStdString(at->AttributeText("RNoPart"));
      return true;
    }
  }
  return false;
}

QString TX_Labels::ordinalNumber(const GaebElement* node) {
  if (!node) return {};
  const GaebElement* info = pathOf(&documentRoot(*node), "Award/BoQ/BoQInfo");
  const bool isItem = node->Is("Item") || node->Is("MarkupItem");
  QString number;
  int i = 0;
  // i is the position in the breakdown and is also passed to ordinalPart as the category level.
  // The number therefore comes out right only while the lot and section entries stand before the
  // item and index entries.
  for (const GaebElement* level = childOf(info, "BoQBkdn"); level; level = level->NextSibling(), ++i) {
    const QString type = textOf(level, "Type");
    QString part;
    if (sameWord(type, "Lot") || sameWord(type, "BoQLevel"))
      ordinalPart(*node, i, part);
    else if (sameWord(type, "Item") && isItem)
      part = QString::fromStdString(node->AttributeText("RNoPart"));
    else if (sameWord(type, "Index") && isItem)
      part = QString::fromStdString(node->AttributeText("RNoIndex"));
    bool separator = true;
    // A missing part keeps its place as a blank but gets no point. With the parts "1", none and
    // "10" the number becomes "1 .10".
    if (part.isEmpty()) {
      part = QStringLiteral(" ");
      separator = false;
    }
    if (i > 0 && separator) number += u'.';
    number += part;
  }
  if (node->Is("BoQCtgy")) {
    // The points and blanks the missing lower levels left behind.
    for (qsizetype k = number.size() - 1; k >= 1; --k) {
      if (number[k] != u'.' && number[k] != u' ') break;
      // Overwriting with blanks is enough because trimmed() below cuts them off. The loop stops
      // before index 0, so the first character is kept.
      number[k] = u' ';
    }
  }
  return number.trimmed();
}

bool TX_Labels::isLotLevel(const GaebElement* node) {
  // The null check has to come first, since categoryLevel takes a reference.
  if (!node || categoryLevel(*node) != 0) return false;
  const GaebElement* first = pathOf(&documentRoot(*node), "Award/BoQ/BoQInfo/BoQBkdn");
  return first && sameWord(textOf(first, "Type"), "Lot");
}

QString TX_Labels::shortText(const GaebElement* description) {
  if (!description) return {};
  const GaebElement* complete = description->FirstChild("CompleteText");
  const GaebElement* outline = description->FirstChild("OutlineText");
  // An outline text directly below the description goes before the one inside CompleteText, which
  // is looked up only when the first is missing.
  if (!outline) outline = childOf(complete, "OutlineText");
  if (const GaebElement* text = childOf(outline, "OutlTxt")) {
    const QString candidate = QString::fromStdString(text->PlainText());
    // An outline that is present but empty does not end the search; the detail text is tried next.
    if (!candidate.isEmpty()) return candidate;
  }
  const GaebElement* detail = childOf(complete, "DetailTxt");
  const QString text = detail ? QString::fromStdString(detail->PlainText()) : QString();
  // Looking for CR first means that a line ending in CR LF is cut before both characters.
  if (const qsizetype cr = text.indexOf(u'\r'); cr >= 0) return text.left(cr);
  if (const qsizetype lf = text.indexOf(u'\n'); lf >= 0) return text.left(lf);
  return text.left(60) + QStringLiteral(" ...");
}

QString TX_Labels::catalogueKind(const GaebElement& anyElement, const QString& catalogueId) {
  const GaebElement* catalogue = findCatalogue(anyElement, catalogueId);
  if (!catalogue) return {};
  const QString type = textOf(catalogue, "CtlgType");
  // Both editions of the cost group standard share one kind. A CtlgType that is not listed gives
  // "", the same as an unknown catalogue ID, so a caller can't tell the two apart.
  if (sameWord(type, "cost group DIN 276-81") || sameWord(type, "cost group DIN 276-93")) return QStringLiteral("KatKgr");
  if (sameWord(type, "locality")) return QStringLiteral("KatLkt");
  if (sameWord(type, "work category")) return QStringLiteral("KatLB");
  if (sameWord(type, "cost unit")) return QStringLiteral("KatKtr");
  return {};
}

QString TX_Labels::catalogueName(const GaebElement& anyElement, const QString& catalogueId) {
  const GaebElement* catalogue = findCatalogue(anyElement, catalogueId);
  return catalogue ? textOf(catalogue, "CtlgName") : QString();
}

bool compareOz(const QString& a, const QString& b) {
  // An empty number matches nothing, not even another empty one, so nodes without a number are not
  // taken for the same node.
  if (a.isEmpty() || b.isEmpty()) return false;
  const auto normal = [](QString oz) {
    qsizetype end = oz.size();
    while (end > 0 && oz[end - 1] == u' ') --end;
    // Trailing blanks must go before the others turn into zeros. In the other order "1.1 " would
    // become "1.10" and match a different item.
    oz.truncate(end);
    oz.replace(u' ', u'0');
    return oz;
  };
  return normal(a).compare(normal(b), Qt::CaseInsensitive) == 0;
}

}  // namespace tendrix
