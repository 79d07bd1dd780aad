/*
 * Turns the working document into a file in a chosen exchange format. A GAEB export copies the
 * document, strips the bidder's part for a tender, sets the phase, cuts the copy down to one
 * section if asked, and writes it as XML directly or through the GAEB model for the two older
 * formats. A CSV export reads the document itself, gathers its items in order and writes one line
 * for each. The kind table supplies the extension for the proposed file name.
 */
#include "tender/bidding/files/export.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/gaeb_model.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/progress.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/item_amounts.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/files/message_protocol.h"
#include "tender/bidding/files/safe_write.h"

namespace tendrix {
namespace {

using platform::gaeb::GAEB_GAEB;
using platform::gaeb::GXML_GAEB;

// The captions are only marked for translation here, so code that shows one must translate it in
// this context. Rows are found by code, not by position.
constexpr TX_ExportKind kExportKinds[] = {
    {kExport83Gaeb90, "GAEB90 (*.d83)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB90 D83 Angebotsaufforderung exportieren"), ".D83"},
    {kExport84Gaeb90, "GAEB90 (*.d84)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB90 D84 Angebotsabgabe exportieren"), ".D84"},
    {kExport83Gaeb2000, "GAEB2000 (*.p83)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB2000 D83 Angebotsaufforderung exportieren"), ".P83"},
    {kExport84Gaeb2000, "GAEB2000 (*.p84)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB2000 D84 Angebotsabgabe exportieren"), ".P84"},
    {kExport83Xml, "GAEB DA XML 3.1 (*.x83)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB DA XML 3.1 D83 Angebotsaufforderung exportieren"), ".X83"},
    {kExport84Xml, "GAEB DA XML 3.1 (*.x84)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "GAEB DA XML 3.1 D84 Angebotsabgabe exportieren"), ".X84"},
    {kExportCsv, "CSV Format (*.csv)", QT_TRANSLATE_NOOP("TX_DateiOperationen", "CSV Format exportieren"), ".CSV"},
};

QString plainOf(const GaebElement* owner, std::string_view name) {
  const GaebElement* child = childOf(owner, name);
  return child ? QString::fromStdString(child->PlainText()) : QString();
}

QString oneLine(QString text) {
  text.remove(QLatin1Char('\r'));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text.trimmed();
}

bool isTender(int code) { return code == kExport83Gaeb90 || code == kExport83Gaeb2000 || code == kExport83Xml; }

// Every field quoted, its quotes doubled: a quote or semicolon anywhere reads back intact.
std::string csvField(std::string text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += "\"\"";
    else out += c;
  }
  // The semicolon ends a field rather than separating two, so a line of fields ends with one as
  // well: a"b becomes "a""b"; here.
  return out + "\";";
}

// Changes every point, so it suits numbers without grouping points: 1234.50 becomes 1234,50.
std::string decimalComma(std::string text) {
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// The items in document order, without descending into an item.
void collectItems(GaebElement& element, std::vector<GaebElement*>& items) {
  std::vector<GaebElement*> stack{&element};
  while (!stack.empty()) {
    GaebElement* at = stack.back();
    stack.pop_back();
    if (at->Is("Item")) {
      items.push_back(at);
      continue;
    }
    const auto& children = at->Children();
    // Pushed in reverse because the stack hands back the last one first: children A, B go on as B,
    // A and come off as A, B.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
}

}  // namespace

const TX_ExportKind* exportKind(int code) {
  for (const TX_ExportKind& kind : kExportKinds)
    if (kind.code == code) return &kind;
  return nullptr;
}

QString exportRangeName(GXML_GAEB& document, const GaebElement* section) {
  if (section) {
    QString name = QString::fromStdString(section->AttributeText("RNoPart"));
    if (childOf(section, "LblTx")) name += QLatin1Char(' ') + plainOf(section, "LblTx");
    return oneLine(name);
  }
  GaebElement* info = document.Ensure("Award/BoQ/BoQInfo");
  return oneLine(textOf(info, "Name") + QLatin1Char(' ') + plainOf(info, "LblTx"));
}

QString exportFileName(const QString& rangeName, int code) {
  QString name = rangeName;
  for (const QChar c : {u'%', u'/', u'\\', u':', u'?', u'*', u'&', u'\u00a7'}) name.remove(c);
  // Points go before the extension is added, so its own point survives: "01.02 Erd-/Bau" with code
  // 8 gives "01 02 Erd-Bau.X83".
  name.replace(u'.', u' ');
  while (name.contains(QStringLiteral("  "))) name.replace(QStringLiteral("  "), QStringLiteral(" "));
  name = name.trimmed();
  const TX_ExportKind* kind = exportKind(code);
  return name + QString::fromLatin1(kind ? kind->extension : "");
}

void keepOnlySection(GXML_GAEB& document, const std::string& sectionId) {
  if (sectionId.empty()) return;
  GaebElement* body = document.Find("Award/BoQ/BoQBody");
  if (!body) return;
  // Collected first and removed afterwards, since removing while walking Children() would upset
  // the iteration. Anything but the wanted BoQCtgy goes, so an ID that matches nothing empties the
  // body.
  std::vector<GaebElement*> drop;
  for (const auto& child : body->Children())
    if (!(child->Is("BoQCtgy") && child->AttributeText("ID") == sectionId)) drop.push_back(child.get());
  for (GaebElement* child : drop) body->Remove(child);
}

GaebElement* findDanglingReference(GXML_GAEB& document, GaebElement& start) {
  std::vector<GaebElement*> stack{&start};
  while (!stack.empty()) {
    GaebElement* at = stack.back();
    stack.pop_back();
    if (at->Is("Item") || at->Is("MarkupItem")) {
      if (const GaebElement* ref = childOf(at, "RefRNo")) {
        const GaebElement* target = document.FindById(ref->AttributeText("IDRef"));
        // A reference that finds an element of another kind, such as a BoQCtgy, counts as dangling
        // too.
        if (!target || !(target->Is("Item") || target->Is("MarkupItem"))) return at;
      }
      continue;
    }
    const auto& children = at->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
  return nullptr;
}

bool exportGaeb(const GXML_GAEB& working, int code, const GaebElement* section, const QString& path,
                const std::function<bool(const GaebElement& item)>& askDangling, QString& protocol, bool& written,
                platform::gaeb::GaebProgress* progress) {
  // Cleared first, because an export refused over a dangling reference returns true without
  // setting it again.
  written = false;
  GXML_GAEB copy;
  copy.CopyFrom(working);
  if (isTender(code)) {
    TX_Completion::removeBidderEntries(copy.Root());
    TX_Completion::clearBidderTexts(copy.Root());
  }
  // The GAEB codes are either tender or bid, so whatever is not 83 is 84; a document without Award
  // gets no phase set.
  if (copy.Find("Award")) copy.SetExchangePhase(isTender(code) ? "83" : "84");
  if (section) {
    // The section belongs to the working document, so its counterpart in the copy is found by ID.
    // The search for dangling references has to follow the cut, because the cut is what can take a
    // target away.
    keepOnlySection(copy, section->AttributeText("ID"));
    if (code == kExport83Gaeb2000 || code == kExport83Xml) {
      GaebElement* award = copy.Find("Award");
      if (const GaebElement* dangling = award ? findDanglingReference(copy, *award) : nullptr)
        if (askDangling && !askDangling(*dangling)) return true;
    }
  }
  int osError = 0;
  if (code == kExport83Xml || code == kExport84Xml) {
    copy.SetOptions("enableGaebXml31");
    written = writeXmlSafely(copy, path, &osError);
    if (!written) protocol = messageProtocol(&copy.Messages());
    return written;
  }
  GAEB_GAEB model;
  // Both older formats go through one model, and the GAEB 90 option tells them apart. The messages
  // of a failed write therefore come from this model, not from the copy.
  model.TakeFromXml(copy, progress);
  model.SetOption(code == kExport83Gaeb90 || code == kExport84Gaeb90 ? "enableGaeb90" : "disableGaeb90");
  model.SetOption("disableGaebXml");
  written = writeGaebSafely(model, path, &osError);
  if (!written) protocol = messageProtocol(&model.Messages());
  return written;
}

std::string csvLine(const GaebElement& item) {
  QString shortText = TX_Labels::shortText(childOf(&item, "Description"));
  // Keeps the first line of the short text only: "Beton", a line break and "C25" give "Beton".
  const qsizetype cut = shortText.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  if (cut >= 0) shortText.truncate(cut);
  std::string flags = TX_Amounts::isBaseItem(item) ? "G" : TX_Amounts::isAlternativeItem(item) ? "W" : "N";
  // E is appended to the kind, so an omitted base item reads GE and an omitted ordinary one NE.
  if (TX_Amounts::isItemOmitted(item)) flags += "E";
  std::string line;
  line += csvField(rawTextOf(&item, "sap:srvpos"));
  line += csvField(shortText.toStdString());
  line += csvField(decimalComma(rawTextOf(&item, "Qty")));
  line += csvField(textOf(&item, "QU").trimmed().toStdString());
  line += csvField(decimalComma(rawTextOf(&item, "UP")));
  line += csvField(decimalComma(rawTextOf(&item, "IT")));
  line += csvField(flags);
  line += csvField(TX_Labels::ordinalNumber(&item).toStdString());
  return line + "\r\n";
}

bool exportCsv(GXML_GAEB& document, const QString& path, platform::gaeb::GaebProgress* progress) {
  std::vector<GaebElement*> items;
  collectItems(document.Root(), items);
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += csvLine(*items[i]);
    // Three items report 33, 66 and 100. Without items the loop body never runs, so there is no
    // division by zero.
    if (progress) progress->SetProgress(static_cast<int>((i + 1) * 100 / items.size()));
  }
  // The result is zero or an error number, which strerror turns into text in the system's encoding
  // for the message.
  const int error = writeBytesSafely(text, path);
  if (error == 0) return true;
  document.Messages().AddError(QCoreApplication::translate("TX_DateiOperationen", "Die Datei '%1' kann nicht geschrieben werden: %2")
                                   .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                   .toStdString());
  return false;
}

}  // namespace tendrix
