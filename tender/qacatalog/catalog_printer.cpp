#include "tender/qacatalog/catalog_printer.h"

#include <QAbstractTextDocumentLayout>
#include <QDateTime>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QWidget>
#include <QXmlStreamReader>

#include <cstdlib>

#include "tender/qacatalog/element_access.h"

namespace qacatalog {

namespace {

constexpr double kCentimetresPerInch = 2.54;
constexpr int kMarginCentimetres = 2;
constexpr int kLineGap = 5;

// A report loads nothing from outside: no image, no style sheet, no file.
class ReportDocument final : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The DOM reader expands what a document type declares; such a catalogue is refused.
bool hasDocumentType(const QByteArray& bytes) {
  QXmlStreamReader reader(bytes);
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::DTD: return true;
      case QXmlStreamReader::StartElement: return false;
      default: break;
    }
  }
  return false;
}

unsigned long unsignedNumber(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  const char* p = bytes.constData();
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  if (*p == '-') return 0;
  return std::strtoul(p, nullptr, 10);
}

QString lower(const QDomElement& e) { return e.tagName().toLower(); }

}  // namespace

CatalogPrinter::CatalogPrinter(QWidget* parent, const QString& path, const QString& printerName)
    : QPrinter(QPrinter::ScreenResolution), m_parent(parent) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) setCatalogue(file.readAll());
  if (!printerName.isEmpty()) {
    setPrinterName(printerName);
    // Qt falls back to another device for a name it does not know; such a job is not printed.
    m_printerKnown = !QPrinterInfo::printerInfo(printerName).isNull();
  }
}

bool CatalogPrinter::setCatalogue(const QByteArray& bytes) {
  m_catalogue.clear();
  m_loaded = !hasDocumentType(bytes) && static_cast<bool>(m_catalogue.setContent(bytes));
  if (!m_loaded) m_catalogue.clear();
  return m_loaded;
}

QString CatalogPrinter::html() const {
  QString text;
  for (const QString& paragraph : m_paragraphs) text += QStringLiteral("<div>") + paragraph + QStringLiteral("</div>\n");
  return text;
}

void CatalogPrinter::compose(QString& title, QString& subtitle) {
  m_paragraphs.clear();
  const QDomElement root = m_catalogue.documentElement();
  writeHeading(root, title, subtitle);
  writeFolder(QStringList(), root);
}

int CatalogPrinter::print() {
  if (!m_loaded || !m_printerKnown) return kExitNotPrinted;
  setFullPage(true);
  if (m_parent) {
    QPrintDialog dialog(this, m_parent);
    dialog.setObjectName(QStringLiteral("printDialog"));
    if (dialog.exec() != QDialog::Accepted) return kExitNotPrinted;
  }
  QString title, subtitle;
  compose(title, subtitle);

  QPainter painter;
  if (!painter.begin(this)) return kExitNotPrinted;
  const int margin = static_cast<int>(painter.device()->logicalDpiY() * kMarginCentimetres / kCentimetresPerInch);
  const int pageWidth = painter.device()->width();
  const int pageHeight = painter.device()->height();
  const QRect body(QPoint(margin, margin), QPoint(pageWidth - margin - 1, pageHeight - margin - 1));

  ReportDocument document;
  document.setDefaultFont(QFont());
  // Follows the painter's resolution, so a point is a point on paper.
  document.documentLayout()->setPaintDevice(painter.device());
  document.setHtml(html());
  document.setPageSize(QSizeF(body.width(), body.height()));

  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = m_parent ? m_parent->palette() : QPalette();
  context.palette.setColor(QPalette::Text, Qt::black);
  const QFontMetrics metrics(painter.font(), painter.device());
  const int pages = std::max(1, document.pageCount());
  for (int page = 1; page <= pages; ++page) {
    if (page > 1) {
      newPage();
      const int y = body.top() - metrics.ascent() - kLineGap;
      painter.drawText(body.left(), y, title);
      painter.drawText(body.right() - metrics.horizontalAdvance(subtitle), y, subtitle);
    }
    painter.save();
    painter.translate(body.left(), body.top() - (page - 1) * body.height());
    const QRectF clip(0, (page - 1) * body.height(), body.width(), body.height());
    painter.setClipRect(clip);
    context.clip = clip;
    document.documentLayout()->draw(&painter, context);
    painter.restore();
    const int y = body.bottom() + metrics.ascent() + kLineGap;
    painter.drawText(body.left(), y, QDateTime::currentDateTime().toString(QStringLiteral("d. MMM yyyy hh:mm")));
    const QString number = QString::number(page);
    painter.drawText(body.right() - metrics.horizontalAdvance(number), y, number);
  }
  painter.end();
  return kExitPrinted;
}

void CatalogPrinter::writeHeading(const QDomElement& root, QString& title, QString& subtitle) {
  title = QStringLiteral("Vurevovariviv");
  const QDomNodeList tenders = root.elementsByTagName(QStringLiteral("ausschreibung"));
  if (tenders.count() != 1) return;
  QString number, name, procedure;
  for (QDomElement child = tenders.item(0).firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString tag = lower(child);
    if (tag == QLatin1String("lv_nr")) number = child.text();
    else if (tag == QLatin1String("lv_bezeichnung")) name = child.text();
    else if (tag == QLatin1String("lv_vergabeverfahren")) procedure = child.text();
  }
  subtitle = number + QLatin1Char(' ') + name;
  append(QStringLiteral("<h1>%1</h1>").arg(title.toHtmlEscaped()));
  append(QStringLiteral("<h2>%1</h2>").arg(QStringLiteral("zur Ausschreibung %1").arg(subtitle.toHtmlEscaped())));
  if (!procedure.isEmpty()) append(QStringLiteral("(%1)").arg(procedure.toHtmlEscaped()));
}

void CatalogPrinter::writeFolder(QStringList path, const QDomElement& element) {
  QString name, introduction, number;
  QList<QDomElement> folders, questions;
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString tag = lower(child);
    if (tag == QLatin1String("name")) name = child.text();
    else if (tag == QLatin1String("longtext")) introduction = child.text();
    else if (tag == QLatin1String("nr")) number = child.text();
    else if (tag == QLatin1String("folder")) folders.append(child);
    else if (tag == QLatin1String("question")) questions.append(child);
  }
  if (element != m_catalogue.documentElement()) {
    path.append(number);
    if (path.size() == 1) append(QStringLiteral("<br>"));
    const QString level = QString::number(path.size());
    append(QStringLiteral("<br><h%1>%2 %3</h%4>").arg(level, path.join(QLatin1Char('.')).toHtmlEscaped(),
                                                      name.toHtmlEscaped(), level));
    if (!introduction.isEmpty()) append(introduction);
  }
  for (const QDomElement& question : questions) writeQuestion(path, question);
  for (const QDomElement& folder : folders) writeFolder(path, folder);
}

void CatalogPrinter::writeQuestion(QStringList path, const QDomElement& element) {
  const QString type = element.attribute(QStringLiteral("type"));
  QString weight, knockOut, label, text, number;
  QList<QDomElement> options;
  QStringList answers;
  unsigned long totalPoints = 0;
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString tag = lower(child);
    if (tag == QLatin1String("weight")) weight = child.text();
    else if (tag == QLatin1String("ko")) knockOut = child.text();
    else if (tag == QLatin1String("questionlabel")) label = child.text();
    else if (tag == QLatin1String("questiontext")) text = child.text();
    else if (tag == QLatin1String("nr")) number = child.text();
    else if (tag == QLatin1String("answervalue")) answers.append(child.text());
    else if (tag == QLatin1String("questionanswer")) {
      options.append(child);
      const QString points = child.attribute(QStringLiteral("points"));
      if (!points.isEmpty()) totalPoints += unsignedNumber(points);
    }
  }
  if (element == m_catalogue.documentElement()) return;
  path.append(number);
  if (decimalNumber(number.toStdString()) > 1) append(QStringLiteral("<hr>"));
  const QString level = QString::number(path.size());
  append(QStringLiteral("<h%1>%2 %3</h%4>").arg(level, path.join(QLatin1Char('.')).toHtmlEscaped(),
                                                label.toHtmlEscaped(), level));
  if (!text.isEmpty()) {
    const QString suffix = knockOut == QLatin1String("true") ? QStringLiteral("<b>(K.O.-Kriterium)</b>")
                                                             : QStringLiteral("(Gewichtung: %1)").arg(weight.toHtmlEscaped());
    append(QStringLiteral("<i>%1</i>&nbsp;&nbsp; %2").arg(text.toHtmlEscaped(), suffix));
  }
  if (type == QLatin1String("boolean")) {
    const bool answered = !answers.isEmpty();
    const bool yes = answered && answers.first().toLower() == QLatin1String("true");
    append(QStringLiteral("%1 Ja &nbsp;&nbsp; %2 Nein").arg(choiceMark(type, yes), choiceMark(type, answered && !yes)));
  } else if (type == QLatin1String("text")) {
    if (!answers.isEmpty() && !answers.first().isEmpty()) {
      append(answers.first().toHtmlEscaped());
    } else {
      append(QStringLiteral("<table width=100% bgcolor=lightgray><tr><td></td></tr><tr><td></td></tr><tr><td></td></tr></table>"));
    }
  } else {
    for (const QDomElement& option : options) {
      const QString points = option.attribute(QStringLiteral("points"));
      const QString suffix = unsignedNumber(points) == 0 ? QString()
                                                         : QStringLiteral("(%1/%2)").arg(points.toHtmlEscaped(), QString::number(totalPoints));
      const bool checked = answers.contains(option.attribute(QStringLiteral("value")));
      append(QStringLiteral("%1 %2&nbsp;&nbsp; %3").arg(choiceMark(type, checked), option.text().toHtmlEscaped(), suffix));
    }
  }
}

QString CatalogPrinter::choiceMark(const QString& type, bool checked) {
  // Round buttons and boxes in a font that has them (the report never depends on Wingdings).
  static const QString font = QStringLiteral("<font face=\"DejaVu Sans\" size=\"+2\">%1</font>");
  if (type == QLatin1String("singleselect") || type == QLatin1String("boolean"))
    return font.arg(checked ? QChar(0x25C9) : QChar(0x25CB));
  if (type == QLatin1String("multiselect")) return font.arg(checked ? QChar(0x2612) : QChar(0x2610));
  return QStringLiteral("?");
}

}  // namespace qacatalog
