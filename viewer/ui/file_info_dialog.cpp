/*
 * Gathers what the file information dialog shows as finished strings, then lays them out.
 * BuildFileInfo does the file access and asks the PDF reader; the dialog's constructor only puts
 * the resulting texts into labels. Both take their wording by number from a callback. The
 * constructor does not read fileError, so whoever builds the texts has to look at it.
 */
#include "viewer/ui/file_info_dialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>
#include <fstream>

#include "pdf/view/view_document.h"
#include "viewer/ui/pdf_properties.h"

namespace qem::viewer {

namespace {

// Only the first %1 is filled in, and a text without the mark comes back unchanged: "%1 pages"
// with "3" gives "3 pages".
std::string FillOne(std::string text, const std::string& value) {
  const std::size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

FileInfoTexts BuildFileInfo(const FileInfoFacts& facts, const std::function<std::string(UINT)>& text) {
  FileInfoTexts out;
  std::int64_t size = 0;
  if (!facts.path.empty()) {
    const QFileInfo file(QString::fromStdString(facts.path));
    QDateTime when = file.lastModified();
    // A modification time that is invalid or exactly the epoch counts as unknown, and the time of
    // the last read stands in for it.
    if (!when.isValid() || when.toSecsSinceEpoch() == 0) when = file.lastRead();
    out.date = when.isValid() ? when.toString("dd.MM.yyyy HH:mm:ss").toStdString() : "-";
    // Opening at the end makes tellg the file size. A file that will not open keeps its date but
    // gets no name, and its size stays 0.
    std::ifstream in(facts.path, std::ios::binary | std::ios::ate);
    if (in) {
      out.name = file.fileName().toStdString();
      size = static_cast<std::int64_t>(in.tellg());
    } else {
      out.fileError = true;
    }
  } else if (facts.sharedPresent) {
    const std::time_t now = facts.now ? facts.now : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // tm_mon counts from 0 and tm_year from 1900: the values 0 and 124 print as 01 and 2024.
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    out.date = buffer;
    out.name = kSharedMemoryName;
    size = facts.sharedSize;
  }
  out.size = FormatFileSize(size);

  const bool readablePdf = facts.pdf && facts.pdf->GetLoadStatus() == CPDFViewDoc::kLoaded;
  if (readablePdf) {
    CPDFViewDoc& reader = *facts.pdf;
    const int pages = reader.GetPageCount();
    // The kit opens encrypted files through the standard password handler only.
    out.summary = text(reader.HasSignatures() ? 1005 : 1006) + "\n" +
                  (pages == 1 ? text(1134) : FillOne(text(1135), std::to_string(pages))) + "\n" +
                  text(reader.IsEncrypted() ? 1136 : 1138) + "\n\n";
  } else {
    out.summary = text(facts.signedFlag ? 1005 : 1006);
    // A count of 0 also takes the plural text; a negative count, the mark for no TIFF structure,
    // leaves the line out.
    if (!facts.plainText && facts.tiffPages >= 0) {
      out.summary += "\n" + (facts.tiffPages == 1 ? text(1007) : FillOne(text(1008), std::to_string(facts.tiffPages))) +
                     "\n";
    }
  }
  if (!facts.message.empty()) out.summary += "\n" + facts.message;
  // This comes last because it replaces the name set above, whether that was the file's or the
  // shared memory marker.
  if (facts.noRecentList || (readablePdf && facts.pdf->IsPDFFragment(false))) out.name = "< " + text(1164) + " >";
  return out;
}

}  // namespace qem::viewer

CDlgFileInfo::CDlgFileInfo(const qem::viewer::FileInfoTexts& texts, const std::function<std::string(UINT)>& text,
                           QWidget* parent)
    : CqemDialog(kTemplate, parent) {
  setWindowTitle(QString::fromStdString(text(kTemplate)));
  auto* layout = new QVBoxLayout(this);
  // String 1001 heads the rows of the file: as the frame's title, so that it does not stand
  // alone like a label whose value is missing.
  QString heading = QString::fromStdString(text(1001)).trimmed();
  if (heading.endsWith(QLatin1Char(':'))) heading.chop(1);
  auto* file = new QGroupBox(heading.trimmed(), this);
  file->setObjectName(QStringLiteral("1021"));
  auto* form = new QFormLayout(file);
  const auto row = [&](UINT label, const std::string& value) {
    auto* shown = new QLabel(QString::fromStdString(value), file);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromStdString(text(label)), shown);
  };
  row(1002, texts.name);
  row(1003, texts.date);
  row(1004, texts.size);
  layout->addWidget(file);
  m_summary = new QLabel(QString::fromStdString(texts.summary), this);
  layout->addWidget(m_summary);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
