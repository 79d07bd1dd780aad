// TenMarkFile::createBidSummary: the text part of a signed bid.
#include <QCoreApplication>
#include <QThread>

#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

// Its tr() translates in the context the texts are filed under.
class BidSummaryTexts {
  Q_DECLARE_TR_FUNCTIONS(tenmark::TenMarkFile)
};

}  // namespace

bool TenMarkFile::createBidSummary(ALock* operation, QString& text, QString& error) {
  // The busy display belongs to the GUI thread; the wizard's summary worker calls from its own.
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    gui_util::BusyScope busy(BidSummaryTexts::tr("Creating summary"), 3);
  }
  const QString form = formDefinition().destination;
  if (form.isEmpty()) return true;
  QByteArray bytes;
  if (!readFile(operation, form.toUtf8().constData(), bytes, false)) {
    error = BidSummaryTexts::tr("No bidding form found!");
    return false;
  }
  PdfFormReader reader;
  if (!reader.read(pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    error = BidSummaryTexts::tr("Cannot read pdf file!");
    return false;
  }
  const auto field = reader.fields.find("an_summe_angebot");
  if (field == reader.fields.end()) {
    error = BidSummaryTexts::tr("A required pdf field is not available.") + "\n" +
            BidSummaryTexts::tr("Please consult the support.");
    return false;
  }
  const pelmo::ByteString shown = field->second.appearanceText();
  const QString amount = QString::fromLatin1(shown.c_str(), static_cast<qsizetype>(shown.size()));
  const TenderInfo& tender = tenderInfo();
  QString procedure2;
  if (!tender.massnahme_bez2.isEmpty())
    procedure2 = BidSummaryTexts::tr("\nProcedure2: %1").arg(tender.massnahme_bez2);
  text = tmrk_content::tr(
             "Procedure No.: %1\nProcedure name: %2 %3\n\nAward No.: %4\nAward name: %5\n\n"
             "Total amount of bid incl VAT: %6 EUR\n"
             "The appended documents are a constituent component of the contract.\n"
             "The electronic signature is valid for all components of the bid.")
             // All at once: a "%n" inside a key-table text stays as it is.
             .arg(tender.massnahme_nr, tender.massnahme_bez1, procedure2, tender.lv_nr,
                  tender.lv_bezeichnung, amount);
  return true;
}

}  // namespace tenmark
