/*
 * Holds the exchange file as an XML document with the root GaebTool, answers questions from it and
 * writes the bid's results back. load has to succeed before save will write. The getters search
 * the tree on each call through single or findControl, so they see values changed since loading.
 * acceptClientDefaults and writeResults change the document in memory only; save brings those
 * changes to disk as ISO-8859-1.
 */
#include "tender/bidding/app/tenmark_exchange.h"

#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>

#include "platform/gaeb/model/element.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/element_values.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/files/safe_write.h"

namespace tendrix {
namespace {

using platform::gaeb::GaebElement;

constexpr int kDefaultUnitPriceDigits = 3;
constexpr const char* kTotalsNames[] = {"Total", "DiscountPcnt", "DiscountAmt", "TotAfterDisc",
                                        "TotalLSUM", "VAT", "TotalGross"};

// Walks depth first with its own stack instead of recursion. The start node itself is not matched,
// and without firstOnly the search goes on below a match.
void collect(GaebElement& node, std::string_view name, std::vector<GaebElement*>& out, bool firstOnly) {
  std::vector<GaebElement*> stack{&node};
  while (!stack.empty()) {
    GaebElement* at = stack.back();
    stack.pop_back();
    if (at != &node && at->Is(name)) {
      out.push_back(at);
      if (firstOnly) return;
    }
    const auto& children = at->Children();
    // Pushed in reverse so the first child is popped first: A, B, C go on as C, B, A. Matches thus
    // come out in document order, on which findControl relies.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if ((*it)->IsElement()) stack.push_back(it->get());
  }
}

// UTF-8 as ISO-8859-1; a character beyond it becomes a character reference, which XML reads
// back as the same character (names and markup here are ASCII).
std::string toLatin1Xml(const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t code = text.at(i).unicode();
    if (text.at(i).isHighSurrogate() && i + 1 < text.size()) {
      // A character beyond 16 bits takes two units in a QString. They are joined into one code,
      // since XML does not allow a reference to half a pair.
      code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
      ++i;
    }
    // ä (228) becomes one byte, € a reference with the number 8364.
    if (code < 0x100) out += static_cast<char>(code);
    else out += "&#" + std::to_string(static_cast<unsigned long>(code)) + ';';
  }
  return out;
}

}  // namespace

// Missing, empty, "0" and "false" in any case give false; other text, even "no", gives true.
bool exchangeBoolean(const std::string* text) {
  if (!text || text->empty()) return false;
  const QString value = QString::fromStdString(*text);
  return value != QLatin1String("0") && value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

TX_TenmarkExchange::TX_TenmarkExchange() { m_document.SetRootName("GaebTool"); }

bool TX_TenmarkExchange::load(const QString& path) {
  // Reads into a document of its own, so a failed read leaves the loaded one and its path as they
  // were.
  platform::gaeb::GXML_GAEB read;
  read.SetRootName("GaebTool");
  if (path.isEmpty() || !read.Read(QFile::encodeName(path).toStdString(), "anyObject")) return false;
  m_document.CopyFrom(read);
  m_path = path;
  m_loaded = true;
  return true;
}

bool TX_TenmarkExchange::save(const QString& path) {
  if (path.isEmpty() || !m_loaded) return false;
  std::string text;
  if (!m_document.Serialize(text)) return false;
  const auto end = text.find("?>");
  if (end != std::string::npos) text.erase(0, end + 2);
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.erase(0, 1);
  std::string out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n";
  // The library indents by two blanks a level; the exchange file has four.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // For a last line without a line feed, this makes substr take the rest and at reach
    // text.size(), which ends the loop.
    if (end == std::string::npos) end = text.size() - 1;
    // The leading blanks are written once more ahead of the line, so 4 become 8.
    const std::size_t blanks = text.find_first_not_of(' ', at) - at;
    out.append(blanks, ' ');
    out += text.substr(at, end + 1 - at);
    at = end + 1;
  }
  out = toLatin1Xml(out);
  return writeBytesSafely(out, path) == 0;
}

// Answers an element only when the tag occurs exactly once. Two D84 count like none, and the
// getters built on this then give their empty or default result.
GaebElement* TX_TenmarkExchange::single(const char* tag) const {
  std::vector<GaebElement*> found;
  collect(const_cast<GaebElement&>(m_document.Root()), tag, found, false);
  return found.size() == 1 ? found.front() : nullptr;
}

QString TX_TenmarkExchange::filePath(const char* tag) const {
  const GaebElement* element = single(tag);
  const std::string* path = element ? element->FindAttribute("path") : nullptr;
  return path ? QString::fromStdString(*path) : QString();
}

bool TX_TenmarkExchange::isBidFileNew() const {
  const GaebElement* bid = single("D84");
  return bid && exchangeBoolean(bid->FindAttribute("new"));
}

// Unlike single, takes the first of several controls with the name; the comparison is exact,
// including case.
GaebElement* TX_TenmarkExchange::findControl(const QString& name) const {
  std::vector<GaebElement*> controls;
  collect(const_cast<GaebElement&>(m_document.Root()), "control", controls, false);
  const std::string wanted = name.toStdString();
  for (GaebElement* control : controls)
    if (control->AttributeText("name") == wanted) return control;
  return nullptr;
}

// A value other than true or false leads to the question. The answer goes into the control, so the
// next call does not ask again and save keeps it. Without the control the result is false and no
// box appears.
bool TX_TenmarkExchange::acceptClientDefaults(QWidget* parent) {
  GaebElement* control = findControl(QStringLiteral("tb_default"));
  if (!control) return false;
  QString value = QString::fromStdString(control->AttributeText("value")).trimmed().toLower();
  if (value != QLatin1String("true") && value != QLatin1String("false")) {
    value = askClientDefaults(parent) ? QStringLiteral("true") : QStringLiteral("false");
    control->SetAttribute("value", value.toStdString());
  }
  return value == QLatin1String("true");
}

bool TX_TenmarkExchange::askClientDefaults(QWidget* parent) {
  for (;;) {
    QMessageBox box(QMessageBox::Question,
                    QCoreApplication::translate("TX_TenmarkExchange", "Tendrix"),
                    QCoreApplication::translate("TX_TenmarkExchange",
                                                "Möchten Sie für Bietertextergänzungen ohne explizite Angaben\n"
                                                "die Vorgaben der Vergabestelle akzeptieren?"),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("tb_default"));
    box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("TX_TenmarkExchange", "Ja"));
    box.button(QMessageBox::No)->setText(QCoreApplication::translate("TX_TenmarkExchange", "Nein"));
    box.setDefaultButton(QMessageBox::No);
    box.exec();
    const auto answer = box.clickedButton() ? box.standardButton(box.clickedButton()) : QMessageBox::NoButton;
    if (answer == QMessageBox::Yes) return true;
    if (answer == QMessageBox::No) return false;
  }
}

QString TX_TenmarkExchange::contractType() const {
  const GaebElement* contract = single("Contract");
  const std::string* type = contract ? contract->FindAttribute("Type") : nullptr;
  return type ? QString::fromStdString(*type) : QString();
}

// Accepts 0 to 9: "2" gives 2, while "12", "-1" or "abc" give the default 3.
int TX_TenmarkExchange::unitPriceDigits() const {
  const GaebElement* digits = single("FractDig");
  const std::string* up = digits ? digits->FindAttribute("UP") : nullptr;
  if (!up || up->empty()) return kDefaultUnitPriceDigits;
  bool ok = false;
  const uint value = QString::fromStdString(*up).toUInt(&ok, 10);
  return ok && value <= 9 ? static_cast<int>(value) : kDefaultUnitPriceDigits;
}

// Stricter than exchangeBoolean: "True" or "1" do not count as set here.
bool TX_TenmarkExchange::noVat() const {
  const GaebElement* control = findControl(QStringLiteral("no_vat"));
  return control && control->AttributeText("value") == "true";
}

bool TX_TenmarkExchange::stateFlag(const char* name) const {
  const GaebElement* state = single("state");
  return state && exchangeBoolean(state->FindAttribute(name));
}

void TX_TenmarkExchange::writeResults(platform::gaeb::GXML_GAEB& document, const TX_Completion& completion,
                                      const TX_Totals& totals) {
  GaebElement* bid = single("D84");
  if (!bid) return;
  bid->RemoveAttribute("new");
  GaebElement* award = document.Find("Award");
  // 12 items with 3 open give ItemsReady 9 and ItemsOpen 3; without an Award the counts are 0.
  const int all = award ? TX_Completion::countItems(*award) : 0;
  const int open = award ? completion.countOpen(*award, false) : 0;
  const int openNoTexts = award ? completion.countOpen(*award, true) : 0;
  bid->SetAttribute("ItemsReady", std::to_string(all - open));
  bid->SetAttribute("ItemsOpen", std::to_string(open));
  bid->SetAttribute("ItemsOpenNoTB", std::to_string(openNoTexts));
  GaebElement* info = award ? pathOf(award, "BoQ/BoQInfo") : nullptr;
  // A BoQInfo without Totals ends the method here: the counts are written, while the sums,
  // TotalCur and ready keep what they had.
  if (info && !childOf(info, "Totals")) return;
  const GaebElement* sums = childOf(info, "Totals");
  for (const char* name : kTotalsNames) bid->SetAttribute(name, rawTextOf(sums, name));
  if (award) bid->SetAttribute("TotalCur", totals.currencyText(*award, false).toStdString());
  if (GaebElement* state = single("state")) {
    bool ready = open == 0;
    // Unless no_vat is set, ready also needs the VAT entered, and so an Award to look in.
    if (!noVat()) ready = ready && award && TX_Completion::isVatEntered(*award);
    state->SetAttribute("ready", ready ? "true" : "false");
  }
}

}  // namespace tendrix
