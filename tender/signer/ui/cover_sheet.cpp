/*
 * Fills the form fields of the package's cover-sheet PDF and opens the result in a viewer. The
 * file name and the field list come from mantelbogenData(), the PDF itself from the TenMarkFile
 * instance, and PdfUpdate puts the values in. The filled copy goes to the working folder, and its
 * path is handed from the writing step to the showing step. An empty path is the only sign of
 * failure, and showing then ends without a message; only a viewer that cannot be started is
 * reported to the user.
 */
#include "tender/signer/ui/cover_sheet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include <set>

#include "tender/signer/model/package/key_table_data.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/lib/pdf/pdf_update.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

pelmo::ByteString bytesOf(const QByteArray& bytes) {
  return pelmo::ByteString(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The context is the QByteArray that writeCoverSheet passes to result(). Each call appends, so
// output that comes in pieces is joined in order.
void appendPdf(void* context, const void* data, std::size_t length) {
  static_cast<QByteArray*>(context)->append(static_cast<const char*>(data), static_cast<qsizetype>(length));
}

void warnLaunch(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, parent);
  box.setObjectName(QStringLiteral("coverSheetBox"));
  box.addButton(tmrk::tr("OK"), QMessageBox::AcceptRole)->setObjectName(QStringLiteral("IDOK"));
  box.exec();
}

}  // namespace

QString hexText(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

QString writeCoverSheet(ALock* operation, const QByteArray& fingerprint) {
  const MantelbogenData& data = mantelbogenData();
  if (data.file.isEmpty()) return {};
  TenMarkFile& file = TenMarkFile::instance();
  QByteArray pdf;
  if (!file.readFile(operation, data.file.toUtf8().constData(), pdf, false)) return {};
  PdfUpdate update(bytesOf(pdf));
  std::set<QString> seen;
  // Taken once before the loop, so all BID_TIME fields carry the same time.
  const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  for (const auto& [name, value] : data.fields) {
    if (!seen.insert(name).second) continue;  // the first value of a name stays
    QString text = value;
    // The placeholder must be the field's entire value, in this exact case; within a longer text
    // it stays as it is. A fingerprint of the bytes 0x0a 0xff is entered as "0aff".
    if (value == QLatin1String("HASH_VALUE")) text = hexText(fingerprint);
    if (value == QLatin1String("BID_TIME")) text = now;
    // Characters outside Latin-1 are lost in this conversion.
    const QByteArray bytes = text.toLatin1();
    update.addField(bytesOf(name.toLatin1()), bytesOf(bytes), bytesOf(bytes));
  }
  if (update.update() == 0) return {};
  QByteArray filled;
  if (!update.result(&filled, &appendPdf)) return {};
  // The name is joined without a separator, so tempFolder() has to end with one.
  const QString path = file.tempFolder() + "Mantelbogen.pdf";
  // QSaveFile replaces the target only in commit(), so a failed or short write leaves an earlier
  // cover sheet unchanged.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(filled) != filled.size() || !out.commit()) return {};
  return path;
}

void showCoverSheet(ALock* operation, QWidget* parent, const QByteArray& fingerprint) {
  const QString path = writeCoverSheet(operation, fingerprint);
  if (path.isEmpty()) return;
  const QSettings settings(QStringLiteral("pelmoware"), QStringLiteral("ten-mark"));
  if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf") ||
      settings.value(QStringLiteral("pdf_shellExec"), true).toBool()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return;
  }
  const QString viewer = settings.value(QStringLiteral("pdf_app")).toString();
  // A program that is not there must be told at once, not by a child that fails to start it.
  const QString program = QStandardPaths::findExecutable(viewer);
  // The process is started only if the program was found; a failure of either step leads to the
  // same warning.
  if (program.isEmpty() ||
      !QProcess::startDetached(program, {QStringLiteral("-NoRegister"), QFileInfo(path).absoluteFilePath()})) {
    QString folder = QCoreApplication::applicationFilePath();
    folder = folder.left(folder.lastIndexOf('/') + 1);
    // Passing both texts to one arg() call fills them in a single pass, so a "%2" within the
    // viewer's name is not replaced.
    warnLaunch(parent, tmrk::tr("ten-mark"),
        QCoreApplication::translate("MainWindow", "Couldn't launch '%1'\nto open the selected PDF file.\n\nPlease make sure that the executable is found "
                   "in\n'%2'\nor in a directory contained in your\nPATH environment variable.")
            .arg(viewer, folder));
  }
}

}  // namespace tenmark
