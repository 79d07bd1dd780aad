// Fuzz target: the bidding side over a DA XML document: every description as rich text,
// short texts and ordinal numbers of every node, completeness counts, the totals of every
// bill with recomputation (twice: the second run must find what the first stored), the
// currency; the bytes themselves as markup, colour text and Base64.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "platform/gaeb/daxml/gxml_document.h"
#include "platform/gaeb/model/element.h"
#include "platform/gaeb/model/progress.h"
#include "tender/bidding/calc/completion.h"
#include "tender/bidding/calc/labels.h"
#include "tender/bidding/calc/number_entry.h"
#include "tender/bidding/calc/totals.h"
#include "tender/bidding/text/base64_decoder.h"
#include "tender/bidding/text/gaeb_html.h"
#include "tender/bidding/text/rgb_colors.h"
#include "testing/fuzz/fuzz_env.h"

using platform::gaeb::GaebElement;
using platform::gaeb::GXML_GAEB;

namespace {

struct Nodes final : platform::gaeb::GaebVisitor {
  std::vector<GaebElement*> descriptions, labelled, bills;
  bool Visit(GaebElement& e) override {
    if (e.Is("Description")) descriptions.push_back(&e);
    if (e.Is("Item") || e.Is("MarkupItem") || e.Is("BoQCtgy")) labelled.push_back(&e);
    if (e.Is("BoQ")) bills.push_back(&e);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qem::fuzz::PrepareEnvironment();
  // The image reader's complaints about broken images are expected here, not findings.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tendrix::TX_CalcSettings settings;
  settings.nulIsEmpty = size % 2 == 1;
  settings.unitPriceDigits = size % 3 == 0 ? 2 : 3;
  GXML_GAEB doc;
  if (doc.ReadBytes(bytes)) {
    Nodes nodes;
    doc.Walk(nodes);
    tendrix::TX_GaebHtml html;
    for (GaebElement* d : nodes.descriptions) {
      html.descriptionToHtml(d);
      tendrix::TX_Labels::shortText(d);
      tendrix::TX_GaebHtml::firstBidderComplement(d);
      tendrix::TX_GaebHtml::complementByLink(d, tendrix::TX_GaebHtml::complementLink(QStringLiteral("1"), 0));
    }
    QString previous;
    for (GaebElement* e : nodes.labelled) {
      const QString number = tendrix::TX_Labels::ordinalNumber(e);
      tendrix::compareOz(number, previous);
      tendrix::TX_Labels::isLotLevel(e);
      previous = number;
    }
    tendrix::TX_Completion completion(settings);
    completion.countOpen(doc.Root(), false);
    completion.isComplete(doc.Root(), true);
    tendrix::TX_Completion::countItems(doc.Root());
    tendrix::TX_Totals::hasDiscount(doc.Root());
    tendrix::TX_Totals totals(settings, [](tendrix::TX_NoticeKind, const QString&) {});
    totals.currencyText(doc.Root(), false);
    for (GaebElement* boq : nodes.bills) {
      const tendrix::TotalsAmounts first = totals.calculateBoQ(*boq, true);
      const tendrix::TotalsAmounts again = totals.calculateBoQ(*boq, false);
      // Stored totals read back as computed (both sides went through the same text).
      if (first.total.text != again.total.text && !first.total.text.isEmpty()) std::abort();
    }
    tendrix::TX_Completion::clearBidderTexts(doc.Root());
    tendrix::TX_Completion::removeBidderEntries(doc.Root());
  }
  GaebElement scratch("Text");
  if (scratch.SetMarkup(bytes)) tendrix::TX_GaebHtml().gaebHtmlClean(&scratch, tendrix::TX_GaebHtml::styleOf(0, 0, 0), QStringLiteral("tx://x"));
  const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  tendrix::convertRgbColors(text);
  const tendrix::TX_Numbers numbers(settings, [](tendrix::TX_NoticeKind, const QString&) {});
  numbers.formatAmount(numbers.parseNumberInput(text.left(64), size % 5 == 0), false);
  tendrix::Base64Decoder decoder;
  decoder.decode(bytes.data(), bytes.size());
  return 0;
}
