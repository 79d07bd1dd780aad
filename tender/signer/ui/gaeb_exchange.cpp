// Writing the exchange file for the bidding application and reading its results back.
#include "tender/signer/ui/gaeb_exchange.h"

#include <algorithm>

#include <QDomNode>
#include <QRegularExpression>

#include "tender/signer/model/package/form_action.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/gaeb_result_summary.h"

namespace tenmark {

namespace {

// Control values taken from a result; a rule's assigned value is never overwritten.
constexpr int kControlFromRule = 2;
// Marks controls that came from a result, so a later result may still replace them.
constexpr int kControlFromResult = 1;
// At least this many result attributes must carry a value.
constexpr int kMinimumResultAttributes = 3;

// Both path attributes are written with forward slashes, whichever kind the caller passes.
QString slashes(QString path) { return path.replace('\\', '/'); }

}  // namespace

// Characters up to 0xFF become one byte each; the euro sign, U+20AC, becomes "&#8364;". Markup
// characters are not escaped here, so the text must already be finished XML such as write()
// returns.
QByteArray GaebExchange::latin1Bytes(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t code = text[i].unicode();
    // A surrogate pair is one character and must become one reference: D83D DE00 gives
    // "&#128512;". The extra step skips the second half.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      code = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (code <= 0xFF)
      bytes.append(static_cast<char>(code));
    else
      bytes.append("&#" + QByteArray::number(static_cast<uint>(code)) + ";");
  }
  return bytes;
}

// Copies the text piece by piece and replaces only the path values of the D83 and D84 elements, so
// path="C:/bids/lot.d84" becomes path="lot.d84". Reformatting through an XML parser would not keep
// the other bytes.
QByteArray GaebExchange::withoutFolders(const QByteArray& bytes) {
  // Latin-1 maps every byte to one character and back, so the rest of the file stays as it is.
  static const QRegularExpression pathAttribute(
      QStringLiteral("(<D8[34]\\b[^>]*?\\bpath\\s*=\\s*)([\"'])(.*?)\\2"),
      QRegularExpression::DotMatchesEverythingOption);
  const QString text = QString::fromLatin1(bytes);
  QString out;
  qsizetype at = 0;
  for (QRegularExpressionMatchIterator it = pathAttribute.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const QString path = match.captured(3);
    // Either separator may come last. Without one the result is -1, and mid(0) below keeps the
    // whole name.
    const qsizetype cut = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    out += QStringView(text).mid(at, match.capturedStart(3) - at);
    out += path.mid(cut + 1);
    at = match.capturedEnd(3);
  }
  out += QStringView(text).mid(at);
  return out.toLatin1();
}

// The "new" attribute is written only for a new file and is otherwise left out, not set to
// "false".
QDomElement GaebExchange::fileElement(QDomDocument& document, const QString& tag,
                                      const QString& path, bool isNew) {
  QDomElement element = document.createElement(tag);
  element.setAttribute(QStringLiteral("path"), path);
  if (isNew) element.setAttribute(QStringLiteral("new"), QStringLiteral("true"));
  return element;
}

// Builds the document from the two paths and the settings of the open package. The result is still
// text: it declares ISO-8859-1, so it has to pass through latin1Bytes() before it is written to a
// file.
QString GaebExchange::write(const QString& requestPath, const QString& bidPath, bool isNew) {
  TenMarkFile& file = TenMarkFile::instance();
  QDomDocument document;
  document.appendChild(document.createProcessingInstruction(
      QStringLiteral("xml"),
      QStringLiteral("version='1.0' encoding='ISO-8859-1' standalone='yes'")));
  QDomElement root = document.createElement(QStringLiteral("GaebTool"));
  document.appendChild(root);
  root.appendChild(fileElement(document, QStringLiteral("D83"), slashes(requestPath), false));
  root.appendChild(fileElement(document, QStringLiteral("D84"), slashes(bidPath), isNew));

  QDomElement state = document.createElement(QStringLiteral("state"));
  state.setAttribute(QStringLiteral("ready"), QStringLiteral("false"));
  // An empty setting is left out altogether, so the reader can tell "not set" from a set value.
  const auto setIfValue = [&state](const char* name, const QByteArray& value) {
    if (!value.isEmpty()) state.setAttribute(QLatin1String(name), QString::fromLatin1(value));
  };
  setIfValue("null_is_empty", file.nullIsEmpty);
  setIfValue("show_csv_export", file.showCsvExport);
  setIfValue("no_total_discount", file.noTotalDiscount);
  root.appendChild(state);

  // The controls belong to another document, so deep copies are imported into this one before they
  // are appended.
  for (const QDomElement& control : controlElements()) root.appendChild(document.importNode(control, true));
  if (!file.noVat.isEmpty()) {
    QDomElement noVat = document.createElement(QStringLiteral("control"));
    noVat.setAttribute(QStringLiteral("name"), QStringLiteral("no_vat"));
    noVat.setAttribute(QStringLiteral("value"), file.noVat);
    root.appendChild(noVat);
  }
  QDomElement digits = document.createElement(QStringLiteral("FractDig"));
  digits.setAttribute(QStringLiteral("UP"),
                      file.numPrecision.isEmpty() ? QStringLiteral("3") : file.numPrecision);
  root.appendChild(digits);
  // Tests for null and not for empty: a contract type that is present but empty is still written,
  // as Type="".
  if (!file.contractType.isNull()) {
    QDomElement contract = document.createElement(QStringLiteral("Contract"));
    contract.setAttribute(QStringLiteral("Type"), file.contractType);
    root.appendChild(contract);
  }
  return document.toString();
}

// On a parse error only errorText changes and the figures of the last reading stay. Otherwise the
// D84 element's attributes fill the summary, and control elements are taken over even if the final
// answer is false.
bool GaebExchange::readResults(GaebResultSummary& summary, const QByteArray& bytes) {
  QDomDocument document;
  QString message;
  if (!document.setContent(bytes, &message)) {
    summary.errorText = message.isEmpty() ? QStringLiteral("unreadable") : message;
    return false;
  }
  summary.errorText.clear();
  summary.attributes.clear();
  int filled = 0;
  for (QDomNode node = document.documentElement().firstChild(); !node.isNull();
       node = node.nextSibling()) {
    const QDomElement element = node.toElement();
    if (element.isNull()) continue;
    if (element.tagName() == QLatin1String("D84")) {
      // Every attribute is recorded, also when missing or empty, but only those with text count as
      // filled. A value of "0" therefore counts.
      const auto text = [&](const char* name) {
        const QString value = element.attribute(QLatin1String(name));
        summary.attributes.insert(QLatin1String(name), value);
        if (!value.isEmpty()) ++filled;
        return value;
      };
      const auto count = [&](const char* name) { return text(name).toUInt(nullptr, 10); };
      const auto number = [&](const char* name) { return text(name).toDouble(); };
      summary.itemsReady = count("ItemsReady");
      summary.itemsOpen = count("ItemsOpen");
      summary.itemsOpenNoTB = count("ItemsOpenNoTB");
      summary.total = number("Total");
      summary.m_currency = text("TotalCur");
      summary.discountPercent = number("DiscountPcnt");
      summary.discountAmount = number("DiscountAmt");
      summary.totalAfterDiscount = number("TotAfterDisc");
      summary.totalLSum = number("TotalLSUM");
      summary.vat = text("VAT");
      summary.totalGross = number("TotalGross");
      // Comes last because the fields above must be filled before the gross amount is worked out.
      summary.computeGross();
    } else if (element.tagName() == QLatin1String("control") &&
               controlValueSource() != kControlFromRule) {
      const QString name = element.attribute(QStringLiteral("name"));
      if (name.isEmpty()) continue;
      controlElements().insert(name, element.cloneNode(true).toElement());
      // Set with the first control taken over; the test above still lets the following ones
      // through, as it shuts out only values assigned by a rule.
      controlValueSource() = kControlFromResult;
    }
  }
  // A document without a D84 element leaves the count at 0 and is reported as no result, even
  // though it parsed.
  return filled >= kMinimumResultAttributes;
}

}  // namespace tenmark
