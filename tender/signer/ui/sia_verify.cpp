// The SIA verifier's runs and the pages of its result.
#include "tender/signer/ui/sia_verify.h"

#include <QApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "platform/ui/qt/registry_settings.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/application_texts.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/translation_contexts.h"

namespace {

constexpr int kButtonWidth = 100;
constexpr const char* kDefaultMainClass = "ch.sia451.Verify";

const QFont& courier() {
  static const QFont font(QStringLiteral("Courier"), 10);
  return font;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

void dropLines(QProcess& process, QProcess::ProcessChannel channel) {
  process.setReadChannel(channel);
  while (process.canReadLine()) process.readLine();
}

QTextEdit* readOnlyText(QWidget* parent, const QString& text, int height) {
  auto* edit = new QTextEdit(parent);
  edit->setReadOnly(true);
  edit->setFrameStyle(QFrame::NoFrame);
  edit->setFont(courier());
  edit->setText(text);
  if (height > 0) edit->setFixedHeight(height);
  return edit;
}

QFrame* line(QWidget* parent) {
  auto* rule = new QFrame(parent);
  rule->setFrameShape(QFrame::HLine);
  return rule;
}

QWidget* spacer(QWidget* parent, int size) {
  auto* widget = new QWidget(parent);
  widget->setMinimumSize(size, size);
  return widget;
}

// The box with the SIA picture and a bold title, white.
QGroupBox* headedBox(QWidget* parent, const QString& title) {
  auto* box = new QGroupBox(parent);
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, Qt::white);
  box->setPalette(palette);
  box->setFont(courier());
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(0);
  auto* header = new QHBoxLayout;
  auto* picture = new QLabel(box);
  picture->setPixmap(siaIcon());
  auto* label = new QLabel(title, box);
  label->setFont(courier());
  header->addWidget(picture, 2, Qt::AlignVCenter);
  header->addWidget(label, 10, Qt::AlignVCenter);
  layout->addLayout(header);
  layout->addWidget(line(box));
  return box;
}

QWidget* page(QWidget* parent, QVBoxLayout*& layout) {
  auto* widget = new QWidget(parent);
  layout = new QVBoxLayout(widget);
  layout->setContentsMargins(10, 10, 10, 10);
  return widget;
}

// A list of items with a detail text below, shown for the selected item.
QWidget* listPage(QWidget* parent, QTreeWidget*& list, bool decorated) {
  QVBoxLayout* layout = nullptr;
  QWidget* widget = page(parent, layout);
  list = new QTreeWidget(widget);
  list->setColumnCount(1);
  list->setHeaderLabels({QString()});
  list->setAllColumnsShowFocus(true);
  list->setSortingEnabled(false);
  list->setRootIsDecorated(decorated);
  list->setFont(courier());
  auto* detail = new QTextEdit(widget);
  detail->setReadOnly(true);
  detail->setFont(courier());
  layout->addSpacing(10);
  layout->addWidget(list);
  layout->addSpacing(10);
  layout->addWidget(detail);
  QObject::connect(list, &QTreeWidget::currentItemChanged, detail, [detail](QTreeWidgetItem* current) {
    if (current)
      detail->setPlainText(current->data(0, Qt::UserRole).toString());
    else
      detail->clear();
  });
  return widget;
}

QString messageDetail(const QDomElement& e) {
  QString text = e.attribute("T");
  if (!e.attribute("L").isEmpty()) text += "\n" + SIAVerifyDialog::tr("in line : %1").arg(e.attribute("L"));
  if (!e.attribute("I").isEmpty()) text += "\n" + SIAVerifyDialog::tr("at position : %1").arg(e.attribute("I")) + "\n";
  return text;
}

void addChanges(QTreeWidget* list, const QDomElement& parent, const QString& context) {
  for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    if (e.tagName() != QLatin1String("Change")) {
      addChanges(list, e, context + "\n" + e.attribute("I") + "  " + e.attribute("T"));
      continue;
    }
    QString shown = e.attribute("T");
    if (!e.attribute("I").isEmpty()) shown += "[" + e.attribute("I") + "]";
    if (shown.isEmpty()) shown = e.tagName();
    QString detail = shown + context;
    const std::pair<const char*, QString> labels[] = {
        {"L", SIAVerifyDialog::tr("Line : %1")},       {"Forbidden", SIAVerifyDialog::tr("Forbidden : %1")},
        {"I", SIAVerifyDialog::tr("Position : %1")},   {"T", SIAVerifyDialog::tr("Text   : %1")},
        {"old", SIAVerifyDialog::tr("before : %1")},   {"new", SIAVerifyDialog::tr("after : %1")}};
    for (const auto& [name, label] : labels)
      if (!e.attribute(name).isEmpty()) detail += "\n" + label.arg(e.attribute(name));
    auto* item = new QTreeWidgetItem(list, {shown});
    item->setData(0, Qt::UserRole, detail);
  }
}

}  // namespace

SIAInfo::SIAInfo(const QDomElement& info) {
  for (QDomElement e = info.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    insert(e.tagName() == QLatin1String("Brutto") ? QStringLiteral("BruttoSum") : e.tagName(), e.text());
}

QStringList siaVerifierArguments(const QStringList& switches) {
  const auto settings = platform::ui::OpenRegistrySettings(QSettings::UserScope, tenmark::kSettingsOrganisation,
                                                           tenmark::kSettingsProduct);
  const QString mainClass = settings->value(QStringLiteral("siaMainClass"), QString::fromLatin1(kDefaultMainClass)).toString();
  return QStringList{QStringLiteral("-cp"), QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("sia.jar")),
                     mainClass} +
         switches;
}

bool SIAVerifyJob::start(const QString& folder) {
  inputPath = folder + "test.01s";
  outputPath = folder + "test.xml";
  referencePath = folder + "test.org";
  if (!reference.isEmpty()) writeBytes(referencePath, reference);
  QFile::remove(outputPath);
  QFile changed(changedFile);
  if (!changed.open(QIODevice::ReadOnly) || !writeBytes(inputPath, changed.readAll())) return false;
  QStringList switches{"-i", inputPath, "-x", outputPath};
  if (!reference.isEmpty()) switches << "-o" << referencePath;
  setWorkingDirectory(folder);
  QProcess::start(QStringLiteral("java"), siaVerifierArguments(switches));
  return waitForStarted();
}

SIAVerifyDialog::SIAVerifyDialog(QWidget* parent, SIAInfo* result, const QString& changedFile, const QByteArray& reference)
    : QDialog(parent, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_workFolder(tenmark::TenMarkFile::instance().tempSubDir(QStringLiteral("sia"))),
      m_result(result) {
  setObjectName(QStringLiteral("SIAVerifyDialog"));
  setModal(true);
  m_job.changedFile = changedFile;
  m_job.reference = reference;
  m_tabs = new QTabWidget(this);
  m_tabs->setMinimumSize(500, 600);
  m_buttons = new QHBoxLayout;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->addWidget(m_tabs);
  layout->addSpacing(10);
  layout->addLayout(m_buttons);
  setWindowTitle(tr("SIA-Verification"));
}

SIAVerifyDialog::~SIAVerifyDialog() {
  if (m_job.state() != QProcess::NotRunning) {
    m_job.kill();
    m_job.waitForFinished();
  }
  QDir folder(m_workFolder);
  for (const QString& name : folder.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QFileInfo entry(folder.filePath(name));
    if (entry.isDir() && !entry.isSymLink())
      QDir(entry.filePath()).removeRecursively();
    else
      folder.remove(name);
  }
}

int SIAVerifyDialog::exec() {
  show();
  return QDialog::exec();
}

void SIAVerifyDialog::show() {
  QDialog::show();
  if (m_built || m_waitPage) return;
  connect(&m_job, &QProcess::readyReadStandardOutput, this, &SIAVerifyDialog::doReadStdout);
  connect(&m_job, &QProcess::readyReadStandardError, this, &SIAVerifyDialog::doReadStderr);
  connect(&m_job, &QProcess::finished, this, &SIAVerifyDialog::buildGUI);
  if (!m_job.start(m_workFolder)) {
    m_startFailed = true;
    buildGUI();
    return;
  }
  QVBoxLayout* layout = nullptr;
  m_waitPage = page(m_tabs, layout);
  m_waitPage->setWindowTitle(tr("Verification in process"));
  layout->addSpacing(10);
  layout->addWidget(readOnlyText(m_waitPage, tmrk_sia::tr("Verification"), 30));
  layout->addWidget(spacer(m_waitPage, 10));
  layout->addSpacing(10);
  m_tabs->addTab(m_waitPage, tr("Verification"));
}

void SIAVerifyDialog::doReadStdout() { dropLines(m_job, QProcess::StandardOutput); }
void SIAVerifyDialog::doReadStderr() { dropLines(m_job, QProcess::StandardError); }

void SIAVerifyDialog::addPage(QWidget* added, const QString& label) {
  if (m_waitPage) {
    m_tabs->removeTab(m_tabs->indexOf(m_waitPage));
    m_waitPage->deleteLater();
    m_waitPage = nullptr;
  }
  m_tabs->setCurrentIndex(m_tabs->addTab(added, label));
}

QWidget* SIAVerifyDialog::infoPage(const QDomElement& info) {
  QVBoxLayout* layout = nullptr;
  QWidget* widget = page(m_tabs, layout);
  QGroupBox* box = headedBox(widget, tr("<b>SIA-Info</b>"));
  box->layout()->addWidget(readOnlyText(box, tr("<b>Info:</b>"), 30));
  box->layout()->addWidget(spacer(box, 20));
  QString list = "<ul>";
  for (QDomElement e = info.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    if (e.tagName() != QLatin1String("Filename"))
      list += "<li>" + e.tagName().toHtmlEscaped() + " : " + e.text().toHtmlEscaped() + "</li>";
  box->layout()->addWidget(readOnlyText(box, list + "</ul>", 150));
  box->layout()->addWidget(line(box));
  layout->addSpacing(10);
  layout->addWidget(box);
  layout->addWidget(spacer(widget, 10));
  layout->addSpacing(10);
  return widget;
}

QWidget* SIAVerifyDialog::changesPage(const QDomElement& changes) {
  QTreeWidget* list = nullptr;
  QWidget* widget = listPage(m_tabs, list, true);
  list->setObjectName(QStringLiteral("changes"));
  addChanges(list, changes, QString());
  return widget;
}

QWidget* SIAVerifyDialog::messagesPage(const QDomElement& messages) {
  QTreeWidget* list = nullptr;
  QWidget* widget = listPage(m_tabs, list, false);
  list->setObjectName(QStringLiteral("messages"));
  // Each message goes first: the list shows them in reverse order.
  for (QDomElement e = messages.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    auto* item = new QTreeWidgetItem(QStringList{e.attribute("T")});
    item->setData(0, Qt::UserRole, messageDetail(e));
    list->insertTopLevelItem(0, item);
  }
  return widget;
}

QWidget* SIAVerifyDialog::generalPage(const QString& summary, const QString& question) {
  QVBoxLayout* layout = nullptr;
  QWidget* widget = page(m_tabs, layout);
  QGroupBox* box = headedBox(widget, tr("<b>SIA-Verification</b>"));
  box->layout()->addWidget(readOnlyText(box, summary, 100));
  box->layout()->addWidget(line(box));
  box->layout()->addWidget(readOnlyText(box, question, 100));
  box->layout()->addWidget(line(box));
  layout->addWidget(box);
  return widget;
}

void SIAVerifyDialog::buildGUI() {
  if (m_built) return;
  m_built = true;
  QString summary;
  try {
    if (m_startFailed) throw SIAError(tr("Error starting Java."));
    if (m_job.exitStatus() != QProcess::NormalExit || m_job.exitCode() != 0)
      throw SIAError(tr("SIA-Verification was not possible."));
    QFile output(m_job.outputPath);
    QDomDocument document;
    QString message;
    if (!output.open(QIODevice::ReadOnly) || !document.setContent(output.readAll(), &message))
      throw SIAError(tr("Errors reading xml-file : %1").arg(message));
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("SIA451")) throw SIAError("wrong SIAFile : " + root.tagName());
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
      if (e.tagName() == QLatin1String("Info")) {
        addPage(infoPage(e), tr("Info"));
        if (m_result) *m_result = SIAInfo(e);
      } else if (e.tagName() == QLatin1String("Changes")) {
        addPage(changesPage(e), tr("Changes"));
      } else if (e.tagName() == QLatin1String("Errors")) {
        summary = tr("SIA-Verification : critical errors found.");
        addPage(messagesPage(e), tr("Errors"));
      } else if (e.tagName() == QLatin1String("Warnings")) {
        addPage(messagesPage(e), tr("Warnings"));
      }
    }
  } catch (const SIAError& error) {
    summary = error.message();
    LOG4CXX_INFO(tenmark::mainLogger(), "SIA verification: " << error.what());
  }
  auto* yes = new QPushButton(tr("Yes"), this);
  yes->setObjectName(QStringLiteral("yes"));
  yes->setFixedWidth(kButtonWidth);
  auto* no = new QPushButton(tr("No"), this);
  no->setObjectName(QStringLiteral("no"));
  no->setFixedWidth(kButtonWidth);
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  m_buttons->addWidget(yes);
  m_buttons->addWidget(spacer(this, 10));
  m_buttons->addWidget(no);
  QWidget* general = summary.isEmpty()
                         ? generalPage(tr("SIA-Verification successful"), tr("Do you want to incorporate the changed file?"))
                         : generalPage(summary, tr("SIA-Verification found errors, do yout want to incorporate your changes anyway?"));
  if (m_waitPage) {
    m_tabs->removeTab(m_tabs->indexOf(m_waitPage));
    m_waitPage->deleteLater();
    m_waitPage = nullptr;
  }
  m_tabs->insertTab(0, general, tr("General"));
  m_tabs->setCurrentIndex(0);
  (summary.isEmpty() ? yes : no)->setFocus();
  (summary.isEmpty() ? yes : no)->setDefault(true);
}

SIAVerifyProcess::SIAVerifyProcess(SiaItemProxy* proxy) : QProcess(proxy), m_proxy(proxy) {}

void SIAVerifyProcess::doReadStdout() { dropLines(*this, QProcess::StandardOutput); }
void SIAVerifyProcess::doReadStderr() { dropLines(*this, QProcess::StandardError); }

SIAInfo SIAVerifyProcess::readInfo() const {
  QFile output(outputPath);
  QDomDocument document;
  QString message;
  if (!output.open(QIODevice::ReadOnly) || !document.setContent(output.readAll(), &message))
    return SIAInfo(tmrk_sia::tr("Error"), tr("Errors reading xml-file : %1").arg(message));
  const QDomElement root = document.documentElement();
  if (root.tagName() != QLatin1String("SIA451")) return SIAInfo(tmrk_sia::tr("Error"), "wrong SIAFile : " + root.tagName());
  const QDomElement info = root.firstChildElement(QStringLiteral("Info"));
  if (info.isNull()) return SIAInfo(tmrk_sia::tr("Info"), tmrk_sia::tr("not found"));
  return SIAInfo(info);
}

void SIAVerifyProcess::javaReady() {
  if (m_proxy) m_proxy->storeResults(readInfo());
  QTimer::singleShot(1, this, &QObject::deleteLater);
}

void startSIAVerify(ALock& operation, SiaItemProxy* proxy) {
  proxy->storeResults(SIAInfo(tmrk_sia::tr("Info"), tmrk_sia::tr("in process")));
  auto* process = new SIAVerifyProcess(proxy);
  process->workFolder = tenmark::TenMarkFile::instance().tempSubDir(QStringLiteral("sia"));
  // Only the entry's own file name: the caption comes from content.xml.
  const QString name = QFileInfo(proxy->entry().name).fileName();
  const QString base = QFileInfo(name).completeBaseName();
  process->inputPath = process->workFolder + name;
  process->referencePath = process->workFolder + base + ".org";
  process->outputPath = process->workFolder + base + ".xml";
  QByteArray bytes;
  proxy->readData(operation, bytes);
  writeBytes(process->inputPath, bytes);
  QByteArray original;
  proxy->readOriginal(original);
  writeBytes(process->referencePath, original);
  QFile::remove(process->outputPath);
  QObject::connect(process, &QProcess::readyReadStandardOutput, process, &SIAVerifyProcess::doReadStdout);
  QObject::connect(process, &QProcess::readyReadStandardError, process, &SIAVerifyProcess::doReadStderr);
  QObject::connect(process, &QProcess::finished, process, &SIAVerifyProcess::javaReady);
  process->setWorkingDirectory(process->workFolder);
  process->start(QStringLiteral("java"), siaVerifierArguments({"-i", process->inputPath, "-o", process->referencePath,
                                                               "-x", process->outputPath}));
}
