// The bid summary item: its PDF for printing and the QR-code step over the form's key figures.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <log4cxx/logger.h>

#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/pdf/pdf_form_reader.h"
#include "tender/signer/lib/util/json_writer.h"
#include "tender/signer/ui/item_proxies.h"
#include "platform/os/library.h"

namespace tenmark {

namespace {

// Bit 0 of the package's QR-code flags: printed bid summaries get a QR code.
constexpr uint32_t kSummaryQrCodeFlag = 1;
// Upper limit for the events handled in one turn of the loop in createQrCode.
constexpr int kScriptEventSliceMs = 1000;

log4cxx::LoggerPtr printLogger() {
  static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("print");
  return logger;
}

// A PDF text string: UTF-16BE after its byte-order mark, else the document encoding, whose
// letters are Latin-1's (the system's 8-bit encoding here is UTF-8 and would garble them).
QString pdfText(const pelmo::ByteString& bytes) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  const auto size = static_cast<qsizetype>(bytes.size());
  // The size is tested before the two mark bytes are read. FE FF 00 C4 gives "Ä"; with an odd
  // length the last single byte is dropped, as i + 1 must still lie inside the data.
  if (size >= 2 && bytes.data()[0] == 0xFE && bytes.data()[1] == 0xFF) {
    QString text;
    for (qsizetype i = 2; i + 1 < size; i += 2)
      text += QChar(static_cast<char16_t>((bytes.data()[i] << 8) | bytes.data()[i + 1]));
    return text;
  }
  return QString::fromLatin1(data, size);
}

// A field the form lacks gives a null string, which the three value methods below turn into a null
// value, just like a blank field.
QString fieldValue(const PdfFormReader& pdf, const QString& name) {
  const auto found = pdf.fields.find(pelmo::ByteString(name.toLatin1().toStdString()));
  return found == pdf.fields.end() ? QString() : pdfText(found->second.value);
}

// The same replacement as the print folder's other files: German letters spelled out, other
// letters beyond ASCII as "_".
QString asciiPath(const QString& path) {
  static const std::pair<char16_t, const char*> spelled[] = {
      {u'\u00c4', "Ae"}, {u'\u00d6', "Oe"}, {u'\u00dc', "Ue"}, {u'\u00e4', "ae"},
      {u'\u00f6', "oe"}, {u'\u00fc', "ue"}, {u'\u00df', "ss"}};
  // Goes by UTF-16 units and leaves slashes alone: "Übersicht/Preis €.pdf" becomes
  // "Uebersicht/Preis _.pdf".
  QString out;
  for (const QChar c : path) {
    const char* replacement = nullptr;
    for (const auto& [letter, text] : spelled)
      if (c.unicode() == letter) replacement = text;
    if (replacement)
      out += QLatin1String(replacement);
    else
      out += c.unicode() > 127 ? QChar('_') : c;
  }
  return out;
}

}  // namespace

QuotationItemProxy::QuotationItemProxy(const ContentEntry& entry)
    : FileItemProxy(entry), m_process(std::make_unique<QProcess>()) {}

// Signals are cut first, so that ending the script calls nothing in an item that is going away.
// The wait after kill() lets the process end before its QProcess is destroyed.
QuotationItemProxy::~QuotationItemProxy() {
  m_process->disconnect();
  if (m_process->state() != QProcess::NotRunning) {
    m_process->kill();
    m_process->waitForFinished();
  }
}

// Only the test for blank trims; a text with content is passed on with its outer spaces.
QVariant QuotationItemProxy::textValue(const QString& text) {
  return text.trimmed().isEmpty() ? QVariant() : QVariant(text);
}

QVariant QuotationItemProxy::amountValue(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  // The C locale is tried first and wins when both accept the text. "12.50" gives 12.5 at once;
  // "1.234,56" fails there and gives 1234.56 in the German one. A text that neither accepts
  // becomes null rather than 0.
  for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::German)}) {
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (ok) return value;
  }
  return {};
}

QVariant QuotationItemProxy::countValue(const QString& text) {
  if (text.trimmed().isEmpty()) return {};
  bool ok = false;
  // Takes whole decimal numbers only: "3" gives 3, while "3.5" or a number beyond the range of int
  // gives null.
  const int value = text.trimmed().toInt(&ok, 10);
  return ok ? QVariant(value) : QVariant();
}

// Collects the key figures of the filled form as JSON text. The number of fields in the form
// definition counts as the number of parts; without parts the result is empty, which
// collectForPrint treats as a failure.
QString QuotationItemProxy::summaryData(const PdfFormReader& pdf) {
  const qsizetype parts = formDefinition().fields.size();
  if (parts == 0) return {};
  QMap<QString, QVariant> data;
  data["an_summe_angebot"] = amountValue(fieldValue(pdf, "an_summe_angebot"));
  data["an_datum_angebot"] = textValue(fieldValue(pdf, "an_datum_angebot"));
  data["an_bieter_nam"] = textValue(fieldValue(pdf, "an_bieter_nam"));
  data["an_wart_summe"] = amountValue(fieldValue(pdf, "an_wart_summe"));
  // One part uses the plain field names, several use numbered ones. With 2 parts, an_summe_los_1
  // and an_summe_los_2 are read and stored together as the list "an_summe_los_#".
  if (parts == 1) {
    data["an_nachlass_angebot"] = amountValue(fieldValue(pdf, "an_nachlass_angebot"));
    data["an_tech_na_anz"] = countValue(fieldValue(pdf, "an_tech_na_anz"));
  } else {
    QVariantList sums, discounts, waits, counts;
    // Field numbers start at 1 and list positions at 0. A missing field still adds a null, so the
    // four lists stay equally long and the same position means the same part in each.
    for (qsizetype i = 1; i <= parts; ++i) {
      sums << amountValue(fieldValue(pdf, QStringLiteral("an_summe_los_%1").arg(i)));
      discounts << amountValue(fieldValue(pdf, QStringLiteral("an_nachlass_los_%1").arg(i)));
      waits << amountValue(fieldValue(pdf, QStringLiteral("an_wart_los_%1").arg(i)));
      counts << countValue(fieldValue(pdf, QStringLiteral("an_tech_na_anz_%1").arg(i)));
    }
    data["an_summe_los_#"] = sums;
    data["an_nachlass_los_#"] = discounts;
    data["an_wart_los_#"] = waits;
    data["an_tech_na_anz_#"] = counts;
  }
  return QString::fromUtf8(JsonWriter().write(QVariant(data)));
}

// Works in the order read, parse, write, list, QR code. Unlike FileItemProxy's method it returns
// false on failure.
bool QuotationItemProxy::collectForPrint(ALock& operation, QStringList& pdfFiles, QStringList& otherFiles) {
  TenMarkFile& file = TenMarkFile::instance();
  QByteArray bytes;
  if (!file.readFile(&operation, path().toUtf8().constData(), bytes, false)) {
    LOG4CXX_ERROR(printLogger(), "Can't read PDF data from package.");
    return false;
  }
  PdfFormReader pdf;
  // Parsed before anything is written, so data that is no readable PDF leaves no file behind. The
  // parsed form is needed again for the key figures.
  if (!pdf.read(pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    LOG4CXX_ERROR(printLogger(), "Can't parse PDF data.");
    return false;
  }
  const QString target = pathInsideFolder(file.tempDir(), asciiPath(path()));
  QFile out(target);
  // The empty target is tested first, so neither folder nor file is touched for a path outside the
  // print folder.
  if (target.isEmpty() || !QDir().mkpath(QFileInfo(target).absolutePath()) ||
      !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
    LOG4CXX_ERROR(printLogger(), "Can't write file " << target.toStdString() << ".");
    return false;
  }
  out.close();
  // The file is listed before the QR step; when the JSON file then fails, the method returns false
  // though the list already holds the PDF.
  const QString native = QDir::toNativeSeparators(target);
  (target.toLower().endsWith(QLatin1String(".pdf")) ? pdfFiles : otherFiles).append(native);
  // Only bit 0 counts: flags of 3 go on to the QR code, flags of 2 end here.
  if (!(file.printQrCode & kSummaryQrCodeFlag)) return true;

  // The name is fixed, so summaries in the same folder share this file. createQrCode returns only
  // once a started script has ended, so the next one may overwrite it.
  const QString dataFile = QFileInfo(QFileInfo(target).absolutePath() + "/json.txt").absoluteFilePath();
  const QByteArray json = summaryData(pdf).toUtf8();
  QFile data(dataFile);
  // Empty JSON needs its own test, as writing 0 of 0 bytes would pass for success.
  if (!data.open(QIODevice::WriteOnly | QIODevice::Truncate) || json.isEmpty() || data.write(json) != json.size()) {
    LOG4CXX_ERROR(printLogger(), "Can't write JSON file " << dataFile.toStdString() << ".");
    return false;
  }
  LOG4CXX_INFO(printLogger(), "Data to QR-encode:" << json.toStdString());
  // Flushes the data to disk before the script reads it.
  data.close();
  createQrCode(dataFile, native);
  return true;
}

// Runs the script on the written PDF and its data file and returns when it has ended. The outcome
// goes to the log only; the caller gets no result.
void QuotationItemProxy::createQrCode(const QString& dataFile, const QString& pdf) {
  const QString appDir = QApplication::applicationDirPath();
  const QDir php(QDir(appDir).filePath(QStringLiteral("php")));
  // Program and script come from the same folder: "php" below the application if it exists, else
  // the application's own folder.
  const QDir scripts = php.exists() ? php : QDir(appDir);
  const QString program = scripts.absoluteFilePath(QString::fromStdString(platform::ProgramFile("php.exe")));
  const QStringList arguments{scripts.absoluteFilePath(QStringLiteral("createqr.php")), QStringLiteral("-pdf"), pdf,
                              QStringLiteral("-data"), dataFile};
  LOG4CXX_DEBUG(printLogger(), "process arguments:");
  for (const QString& argument : arguments) LOG4CXX_DEBUG(printLogger(), argument.toStdString());
  m_process->setWorkingDirectory(appDir);
  m_process->start(program, arguments);
  const bool started = m_process->waitForStarted();
  LOG4CXX_INFO(printLogger(), "process.start() - " << (started ? "ok" : "failed"));
  // Handling events keeps the windows alive while the script works, and the wait of up to 20 ms
  // keeps the loop from spinning. After a failed start the loop is not entered.
  while (started && m_process->state() != QProcess::NotRunning) {
    QApplication::processEvents(QEventLoop::AllEvents, kScriptEventSliceMs);
    m_process->waitForFinished(20);
  }
}

}  // namespace tenmark
