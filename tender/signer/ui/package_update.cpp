// A newer package from the service: the update check, the download, and the bidder's contract
// documents carried over into the downloaded package.
#include "tender/signer/ui/main_window.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>

#include <log4cxx/logger.h>

#include "tender/signer/model/package/content_node.h"
#include "tender/signer/model/package/content_xml.h"
#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/service/lerf_soap.h"
#include "tender/signer/ui/leb_checker.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/package_entry_tree.h"

namespace {

constexpr const char* kContractFolder = "heftung2";
constexpr const char* kPartSuffix = ".part";

// The folder element of that name directly below the key table's structure; null when absent.
QDomElement folderElement(const QDomDocument& document, const QString& name) {
  const QDomElement structure = document.documentElement().firstChildElement(QStringLiteral("structure"));
  for (QDomElement file = structure.firstChildElement(QStringLiteral("file")); !file.isNull();
       file = file.nextSiblingElement(QStringLiteral("file")))
    if (file.firstChildElement(QStringLiteral("name")).text() == name) return file;
  return {};
}

// The service's id becomes a file name beside the package: letters, digits, "_" and "-" only.
bool isPlainImportId(const QString& id) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return plain.match(id).hasMatch();
}

void loadNode(ALock& operation, PackageEntryTree& node) {
  for (PackageEntryTree& child : node.children) {
    child.path = node.path + QLatin1Char('/') + child.name;
    if (child.folder) loadNode(operation, child);
    else tenmark::TenMarkFile::instance().readFile(&operation, child.path.toUtf8().constData(), child.bytes, false);
  }
}

void storeNode(ALock& operation, const PackageEntryTree& node) {
  for (const PackageEntryTree& child : node.children) {
    if (child.folder) {
      storeNode(operation, child);
      continue;
    }
    const auto* begin = reinterpret_cast<const unsigned char*>(child.bytes.constData());
    tenmark::TenMarkFile::instance().addOrReplaceFile(&operation, child.path.toUtf8().constData(), begin,
                                                      begin + child.bytes.size());
  }
}

}  // namespace

PackageEntryTree PackageEntryTree::fromContent(const tenmark::ContentNode& node) {
  PackageEntryTree tree;
  tree.name = node.entry.name;
  tree.folder = node.entry.folder || !node.children.empty();
  for (const auto& child : node.children) tree.children.push_back(fromContent(*child));
  return tree;
}

tenmark::LerfSoapInterface* MainWindow::lerfService() {
  if (!m_lerfSoap) {
    m_lerfSoap = std::make_unique<tenmark::LerfSoap>();
    connect(m_lerfSoap.get(), &tenmark::LerfSoapInterface::checkUpdateResponsed, this,
            &MainWindow::checkUpdateResponsed);
    connect(m_lerfSoap.get(), &tenmark::LerfSoapInterface::getFileResponsed, this, &MainWindow::getFileResponsed);
  }
  return m_lerfSoap.get();
}

LebChecker* MainWindow::lebChecker() {
  if (!m_lebChecker) m_lebChecker = std::make_unique<LebChecker>(this);
  return m_lebChecker.get();
}

DokuListView* MainWindow::lebListView() {
  const TabRef tab = contractDocumentsTab(false);
  return tab ? tab->view() : nullptr;
}

void MainWindow::loadTree(ALock& operation, PackageEntryTree& root) { loadNode(operation, root); }

void MainWindow::storeTree(ALock& operation, const PackageEntryTree& root) { storeNode(operation, root); }

void MainWindow::updatePackage() {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "updatePackage()  [SLOT]");
  const QString importId = tenmark::TenMarkFile::instance().importId;
  if (!importId.isEmpty()) lerfService()->checkUpdate(importId, nullptr);
}

void MainWindow::checkUpdateResponsed(QString& state, QString& text, void*& data) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "checkUpdateResponsed()  [SLOT]");
  const QString importId = tenmark::TenMarkFile::instance().importId;
  if (state == QLatin1String("6")) {
    DokuListView* view = lebListView();
    if (data && data == view) view->commitLeb();
    else if (!data)
      QMessageBox::information(this, tr("Error"),
                               tr("%1\n for import ID = %2").arg(text, importId));
    return;
  }
  if (!state.isEmpty()) {
    QMessageBox::warning(this, tr("Error"),
                         tr("Update error\nErrorCode = %1\nErrorText = %2").arg(state, text));
    return;
  }
  if (!isPlainImportId(text)) {
    QMessageBox::warning(this, tr("Error"),
                         tr("Update error\nErrorText = %1")
                             .arg(tr("The service named the new package \"%1\".").arg(text)));
    return;
  }
  QMessageBox info(
      QMessageBox::Information, QStringLiteral("Update-Info"),
      tr("A new package is ready\ncurrent import ID = %1\n new import ID = %2").arg(importId, text),
      QMessageBox::Ok | QMessageBox::Cancel, this);
  info.setObjectName(QStringLiteral("updateInfo"));
  info.setDefaultButton(QMessageBox::Ok);
  info.setEscapeButton(QMessageBox::Cancel);
  if (info.exec() != QMessageBox::Ok) return;
  const QString folder = QFileInfo(tenmark::TenMarkFile::instance().archivePath()).absolutePath();
  // Written beside its final name and renamed once complete.
  m_downloadFile = std::make_unique<QFile>(QDir(folder).filePath(text + QStringLiteral(".tenmark") + kPartSuffix));
  lerfService()->getFile(text, m_downloadFile.get());
}

void MainWindow::getFileResponsed(QString& state, QString& text) {
  LOG4CXX_DEBUG(tenmark::mainLogger(), "getFileResponsed()  [SLOT]");
  if (!m_downloadFile) return;
  const QString partPath = m_downloadFile->fileName();
  if (!state.isEmpty()) {
    QFile::remove(partPath);
    QMessageBox::information(this, tr("Error"),
                             tr("Update error\nErrorCode = %1\nErrorText = %2").arg(state, text));
    return;
  }
  const QString newPath = partPath.left(partPath.size() - static_cast<int>(qstrlen(kPartSuffix)));
  if (QFile::exists(newPath)) QFile::remove(newPath);
  if (!QFile::rename(partPath, newPath)) {
    QMessageBox::information(this, QStringLiteral("Error"), tr("Cannot write %1").arg(newPath));
    return;
  }
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  {
    GuardedOperation guard(this, "getFileResponsed");
    if (!guard.running()) return;
    ALock& operation = guard.lock();
    QString oldText;
    if (!file.readContentXml(&operation, oldText)) {
      QMessageBox::information(this, tr("Error"), tr(" Cannot find <content.xml>!"));
      return;
    }
    tenmark::ContentXml oldModel;
    oldModel.read(oldText);
    const tenmark::ContentNode* oldContract = oldModel.structure ? oldModel.structure->findChild(kContractFolder) : nullptr;
    QDomDocument oldDocument;
    oldDocument.setContent(oldText);
    const QDomElement oldFolder = folderElement(oldDocument, QString::fromLatin1(kContractFolder));
    if (!oldContract || oldFolder.isNull()) {
      QMessageBox::information(this, tr("Error"), tr("Cannot find 'Heftung 2'!"));
      return;
    }
    PackageEntryTree carried = PackageEntryTree::fromContent(*oldContract);
    carried.path = QString::fromLatin1(kContractFolder);
    loadTree(operation, carried);

    closeFileImp(operation, false, QString(), QString(), false);
    if (!openFile(operation, newPath, false)) return;
    QString newText;
    if (!file.readContentXml(&operation, newText)) {
      QMessageBox::information(this, tr("Error"), tr("Cannot find <content.xml>!"));
      return;
    }
    storeTree(operation, carried);
    QDomDocument newDocument;
    newDocument.setContent(newText);
    const QDomElement newFolder = folderElement(newDocument, QString::fromLatin1(kContractFolder));
    if (newFolder.isNull()) newDocument.documentElement().firstChildElement(QStringLiteral("structure"))
                                .appendChild(newDocument.importNode(oldFolder, true));
    else newFolder.parentNode().replaceChild(newDocument.importNode(oldFolder, true), newFolder);
    const QByteArray merged = newDocument.toString().toUtf8();
    const auto* begin = reinterpret_cast<const unsigned char*>(merged.constData());
    file.removeFile(&operation, "content.xml");
    file.addFile(&operation, "content.xml", begin, begin + merged.size());
    file.strip(&operation, nullptr);
    reopen(operation);
  }
  // saveAs is a command of its own: it runs once this one's record is cleared.
  QString saved;
  saveAs(&saved);
  if (!saved.isEmpty() && QFileInfo(saved).absoluteFilePath() != QFileInfo(newPath).absoluteFilePath())
    QFile::remove(newPath);
  lebChecker()->check();
}
