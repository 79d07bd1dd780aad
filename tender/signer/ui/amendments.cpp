// Applying a change package: names, checks, the merge of the three archives and the log.
#include "tender/signer/ui/amendments.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

#include "tender/libs/util/date_time.h"
#include "tender/libs/util/file_util.h"
#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/busy_scope.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/message_boxes.h"
#include "tender/signer/ui/translation_contexts.h"

namespace tenmark {

namespace {

constexpr int kArrowCursor = 0;
constexpr int kBusyCursor = 16;
constexpr int kBillFile = 1, kBillFileAlt = 105, kBidFile = 14, kBidFileAlt = 106;
constexpr int kDefaultLevel = -1;
const QString kSeparator(37, '-');

QString shown(const QString& path) { return MainWindow::tabNames(path); }

bool readEntryText(pelmo::ZipArchiveRef& archive, const char* name, QString& text) {
  const int index = archive.findEntry(name);
  std::string bytes;
  if (index < 0 || !archive.read(static_cast<unsigned>(index), bytes)) return false;
  text = QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return true;
}

bool storeText(pelmo::ZipArchiveRef& archive, const char* name, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return archive.addNewFileFromMemory(bytes.constData(), static_cast<unsigned>(bytes.size()), name,
                                      pelmo::DateTimeOps::now(), kDefaultLevel, nullptr);
}

long numberOf(const QByteArray& text) { return std::atol(text.constData()); }

// The log window: lines as they come; at the end it waits until the user confirms it.
class AmendmentLogWindow : public QDialog {
 public:
  explicit AmendmentLogWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("amendmentLog");
    setWindowTitle(MainWindow::tr("Modification notice"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setObjectName("logText");
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("IDOK");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(600, 400);
  }
  void add(const QString& line) {
    m_text->appendPlainText(line);
    LOG4CXX_INFO(mainLogger(), "amendments: " << line.toStdString());
  }
  QString text() const { return m_text->toPlainText(); }

 private:
  QPlainTextEdit* m_text;
};

}  // namespace

bool AmendmentName::parse(const QByteArray& path) {
  const qsizetype dot = path.lastIndexOf('.');
  if (dot <= 0) return false;
  extension = path.mid(dot + 1);
  if (path[dot - 1] != 'c') return false;
  qsizetype start = dot - 1;
  while (start > 0 && path[start - 1] >= '0' && path[start - 1] <= '9') --start;
  changeNumber = path.mid(start, dot - 1 - start);
  prefix = path.left(start);
  return true;
}

QByteArray AmendmentName::sourceSuffix() const {
  if (changeNumber == "1") return {};
  return "_" + QByteArray::number(static_cast<qlonglong>(numberOf(changeNumber) - 1));
}

AmendmentMerge::AmendmentMerge(Log log, Archive target, Archive source, Archive change)
    : m_log(std::move(log)),
      m_target(std::move(target)),
      m_source(std::move(source)),
      m_change(std::move(change)) {}

bool AmendmentMerge::copyFrom(pelmo::ZipArchiveRef& from, const QByteArray& path) {
  const int index = from.findEntry(path.constData());
  return index >= 0 && m_target->copyEntry(from, index, nullptr, nullptr, nullptr);
}

void AmendmentMerge::copyFile(const QByteArray& path, bool isNew) {
  const QString text = shown(QString::fromUtf8(path));
  if (copyFrom(*m_change, path)) {
    m_log(isNew ? tmrk::tr("Adding : %1").arg(text) : tmrk::tr("Replace : %1").arg(text));
    return;
  }
  if (copyFrom(*m_source, path)) return;
  m_log(tmrk::tr("Cannot read entry: %1").arg(text));
}

pelmo::RefPtr<ContentNode> AmendmentMerge::mergeNode(const ContentNode* change,
                                                     const ContentNode* source,
                                                     const QString& prefix) {
  if (!change) return {};
  pelmo::RefPtr<ContentNode> merged(PELMO_NEW ContentNode);
  merged->entry = change->entry;
  if (source) m_takenOver.insert(source);
  const QString own = prefix + merged->entry.name;
  if (!merged->entry.folder && !own.isEmpty()) copyFile(own.toUtf8(), source == nullptr);

  SourceChildren children;
  const ContentNode* bidNode = nullptr;
  if (source)
    for (auto it = source->children.rbegin(); it != source->children.rend(); ++it) {
      const ContentNode* child = it->get();
      if (child->entry.dattyp == kBidFile || child->entry.dattyp == kBidFileAlt) {
        bidNode = child;
        continue;
      }
      children[child->entry.name.toUtf8()] = child;  // the first in document order wins
      m_takenOver.erase(child);
    }
  const QString childPrefix =
      !prefix.isEmpty() ? prefix + merged->entry.name + "/"
                        : (!merged->entry.name.isEmpty() ? merged->entry.name + "/" : QString());

  for (const auto& childRef : change->children) {
    const ContentNode* child = childRef.get();
    pelmo::RefPtr<ContentNode> result;
    if (child->entry.dattyp == kBillFile || child->entry.dattyp == kBillFileAlt) {
      m_bidNode = bidNode;
      result = mergeBillFile(child, children, childPrefix);
    } else {
      const auto found = children.find(child->entry.name.toUtf8());
      const ContentNode* counterpart = found == children.end() ? nullptr : found->second;
      // The bidder's content of a placeholder folder is the source's, whatever the change holds.
      if (counterpart && counterpart->entry.placeholder)
        result = mergeNode(counterpart, counterpart, childPrefix);
      else
        result = mergeNode(child, counterpart, childPrefix);
    }
    if (result) merged->children.push_back(result);
  }
  for (const auto& [name, node] : children)
    if (!m_takenOver.count(node))
      m_log(tmrk::tr("remove : %1").arg(shown(childPrefix + node->entry.name)));
  return merged;
}

pelmo::RefPtr<ContentNode> AmendmentMerge::mergeBillFile(const ContentNode* change,
                                                         const SourceChildren& children,
                                                         const QString& prefix) {
  pelmo::RefPtr<ContentNode> merged(PELMO_NEW ContentNode);
  merged->entry = change->entry;
  copyFile((prefix + merged->entry.name).toUtf8(),
           children.count(merged->entry.name.toUtf8()) == 0);
  const ContentNode* bid = m_bidNode;
  if (bid && bid->entry.name_83 == change->entry.name) {
    // The bidder's bid file stays and takes the bill file's place, remembering its name.
    copyFile((prefix + bid->entry.name).toUtf8(), false);
    merged->entry.name_83 = merged->entry.name;
    merged->entry.name = bid->entry.name;
    merged->entry.name_infoxml = bid->entry.name_infoxml;
    merged->entry.dattyp = bid->entry.dattyp;
  }
  return merged;
}

void AmendedContent::rewrite(QString& text, const ContentNode& mergedRoot) {
  QDomElement root = m_document.documentElement();
  for (QDomElement child = root.firstChildElement(); !child.isNull();) {
    QDomElement next = child.nextSiblingElement();
    if (child.tagName() == "common") {
      for (const char* tag : {"change_nr", "version_nr"})
        for (QDomElement old = child.firstChildElement(tag); !old.isNull();
             old = child.firstChildElement(tag))
          child.removeChild(old);
      QDomElement version = m_document.createElement("version_nr");
      version.appendChild(m_document.createTextNode(QString::number(m_version)));
      child.appendChild(version);
    } else if (child.tagName() == "structure") {
      QDomElement structure = m_document.createElement("structure");
      for (const auto& node : mergedRoot.children)
        if (node) ContentXml::entryElement(m_document, structure, *node);
      root.replaceChild(structure, child);
    }
    child = next;
  }
  text = m_document.toString();
}

}  // namespace tenmark

using tenmark::AmendmentMerge;
using tenmark::AmendmentName;

bool MainWindow::applyAmendments(ALock& operation, const tenmark::ContentXml& change) {
  const gui_util::BusyScope busy(tr("apply amendments"), tenmark::kArrowCursor);
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  const QString changePath = file.archivePath();
  file.close(&operation);
  if (askBox(
          this, QMessageBox::Question, tr("Changes"),
          tr("The file %1 contains modification notices. Do you want to incorporate these changes?")
              .arg(changePath),
          "incorporateChanges", {{tmrk::tr("Yes"), "IDYES"}, {tmrk::tr("No"), "IDNO"}}, 0, 1) != 0)
    return false;
  AmendmentName name;
  if (!name.parse(QFile::encodeName(changePath))) {
    tellBox(this, QMessageBox::Warning, tr("Changes"), tmrk::tr("Could not resolve file name!"),
            "unresolvableName");
    return false;
  }
  QString sourcePath = QFile::decodeName(name.sourcePath());
  QString newPath = QFile::decodeName(name.newPath());
  const QString logPath = QFile::decodeName(name.logPath());
  if (!QFileInfo::exists(sourcePath)) {
    tellBox(this, QMessageBox::Information, tr("Changes"),
            tr("Please enter the name of the source file."), "enterSource");
    sourcePath = QFileDialog::getOpenFileName(this, tr("Open the source file"), sourcePath,
                                              filterTenMarkFiles());
    if (sourcePath.isEmpty() || !QFileInfo::exists(sourcePath)) return false;
  }
  newPath = gui_util::getSaveFileName(newPath, filterTenMarkFiles(), this, "", tr("Save changes"));
  // The new package never overwrites what it is made from.
  const auto same = [](const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath() ||
           (QFileInfo::exists(a) &&
            QFileInfo(a).canonicalFilePath() == QFileInfo(b).canonicalFilePath());
  };
  if (!newPath.isEmpty() && (same(newPath, sourcePath) || same(newPath, changePath))) {
    tellBox(this, QMessageBox::Warning, tr("Changes"),
            tr("The new file must differ from the source file and the modification file."),
            "targetIsSource");
    return false;
  }

  const gui_util::BusyScope working(tr("apply amendments"), tenmark::kBusyCursor);
  tenmark::AmendmentLogWindow window(this);
  window.show();
  // The window stays until the user confirms it, however the run ends.
  struct Confirm {
    tenmark::AmendmentLogWindow& window;
    ~Confirm() {
      // Shown without modality so far: made modal, it waits for the user.
      window.hide();
      window.exec();
    }
  } confirm{window};
  const auto log = [&window](const QString& line) { window.add(line); };

  log(tr("Modification file: %1").arg(changePath));
  log(QString("lv_id : %1").arg(change.lv_id));
  log(QString("version : %1").arg(QString::fromLatin1(change.change_nr)));
  AmendmentMerge::Archive target(PELMO_NEW pelmo::ZipArchiveRef),
      source(PELMO_NEW pelmo::ZipArchiveRef), changeArchive(PELMO_NEW pelmo::ZipArchiveRef);
  if (!source->open(QFile::encodeName(sourcePath).toStdString(), pelmo::ZipArchiveRef::kRead)) {
    log(tr("Cannot open file %1").arg(sourcePath));
    return false;
  }
  QString sourceText;
  if (!tenmark::readEntryText(*source, "content.xml", sourceText)) {
    log(tr("%1 does not contain a <content.xml>").arg(sourcePath));
    return false;
  }
  tenmark::ContentXml sourceModel;
  if (!sourceModel.read(sourceText)) {
    log(tr("%1 does not contain a valid <content.xml>").arg(sourcePath));
    return false;
  }
  log(tenmark::kSeparator);
  log(tr("Source file: %1").arg(sourcePath));
  log(QString("lv_id : %1").arg(sourceModel.lv_id));
  log(QString("version : %1").arg(QString::fromLatin1(sourceModel.version_nr)));
  if (tenmark::numberOf(sourceModel.version_nr) + 1 != tenmark::numberOf(change.change_nr) ||
      sourceModel.lv_id != change.lv_id) {
    log(tr("Change parameters do not match the original file."));
    return false;
  }
  if (!changeArchive->open(QFile::encodeName(changePath).toStdString(),
                           pelmo::ZipArchiveRef::kRead)) {
    log(tr("Cannot open modification file %1.").arg(changePath));
    return false;
  }
  // Written beside the target under a temporary name; renamed onto it only when complete.
  const QString building =
      QFileInfo(newPath).absolutePath() + "/." + QFileInfo(newPath).fileName() + ".part";
  struct Unfinished {
    QString path;
    ~Unfinished() {
      if (!path.isEmpty()) QFile::remove(path);
    }
  } unfinished{building};
  if (newPath.isEmpty() ||
      !target->open(QFile::encodeName(building).toStdString(), pelmo::ZipArchiveRef::kCreate)) {
    log(tr("Cannot open target file %1.").arg(newPath));
    return false;
  }
  log(tenmark::kSeparator);
  log(tr("New file : %1").arg(newPath));
  log(tr("Copy data"));
  AmendmentMerge merge(log, target, source, changeArchive);
  const pelmo::RefPtr<tenmark::ContentNode> merged =
      merge.mergeNode(change.structure.get(), sourceModel.structure.get(), QString());
  target->flush();
  QString changeText;
  if (!tenmark::readEntryText(*changeArchive, "content.xml", changeText)) {
    log(tr("Modification file does not contain a <content.xml>."));
    target->close();
    return false;
  }
  tenmark::AmendedContent content(changeText, tenmark::numberOf(change.change_nr));
  if (merged) content.rewrite(changeText, *merged);
  tenmark::storeText(*target, "content.xml", changeText);
  QString rules;
  if (tenmark::readEntryText(*changeArchive, "rules.xml", rules) ||
      tenmark::readEntryText(*source, "rules.xml", rules))
    tenmark::storeText(*target, "rules.xml", rules);
  target->close();
  changeArchive->close();
  source->close();
  if (!pelmo::FileUtil::moveFile(QFile::encodeName(building).constData(),
                                 QFile::encodeName(newPath).constData())) {
    log(tr("Cannot open target file %1.").arg(newPath));
    return false;
  }
  unfinished.path.clear();
  log(tenmark::kSeparator);

  closeFileDontSave(operation, false);
  if (openFile(operation, newPath, false)) {
    log(tr("Changes were successfully added and saved under %1.").arg(newPath));
    const QByteArray text = window.text().toLocal8Bit() + "\n";
    pelmo::FileUtil::writeFile(
        pelmo::ByteString(text.constData(), static_cast<std::size_t>(text.size())),
        QFile::encodeName(logPath).constData());
    log(tenmark::kSeparator);
    log(tr("This log text was saved under %1.").arg(logPath));
  } else {
    log(tenmark::kSeparator);
    log(tr("The modified file could not be opened."));
  }
  return true;
}
