// The SIA item: export, the checked import and the verifier's information rows.
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTabWidget>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/gui_util/save_file_dialog.h"
#include "tender/signer/ui/built_in_images.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/file_hierarchy.h"
#include "tender/signer/ui/item_proxies.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/sia_verify.h"
#include "tender/signer/ui/translation_contexts.h"

SiaItemProxy::SiaItemProxy(const tenmark::ContentEntry& entry) : FileItemProxy(entry) {
  this->entry().name_infoxml = tenmark::exchangeFileName(entry.name);
}

QPixmap SiaItemProxy::icon() const { return siaIcon(); }

void SiaItemProxy::fillInfo(ALock& operation, ItemInfo& info) {
  info.description = entry().description;
  if (editMode()) {
    info.help = tmrk_sia::tr("The SIA file holds the bid's data in the SIA format.");
  } else {
    MainWindow* window = MainWindow::of(operation);
    if (!window || !window->tabWidget() || window->tabWidget()->count() < 2) return;
    info.help = tmrk_sia::tr("Go the the \"contract documents\" tab to open and edit the SIA-file.");
  }
  if (m_info.isEmpty()) startSIAVerify(operation, this);
  for (auto row = m_info.constBegin(); row != m_info.constEnd(); ++row) info.addRow(row.key(), row.value());
}

void SiaItemProxy::exportEntry(ALock& operation) {
  QWidget* parent = treeItem() ? treeItem()->treeWidget() : nullptr;
  const QString target = gui_util::getSaveFileName(QString(), tmrk::tr("SIA files (*.01s)"), parent, "sia_export",
                                                     tmrk::tr("SIA export"));
  if (target.isEmpty()) return;
  QByteArray bytes;
  if (!readData(operation, bytes)) return;
  QFile file(target);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    LOG4CXX_WARN(tenmark::fileLogger(), "SIA export: cannot write " << target.toStdString());
}

void SiaItemProxy::importEntry(ALock& operation) {
  QWidget* parent = treeItem() ? treeItem()->treeWidget() : nullptr;
  const QString path = QFileDialog::getOpenFileName(parent, tmrk::tr("SIA export"), QString(), tmrk::tr("SIA files (*.01s)"));
  if (path.isEmpty()) return;
  importChecked(operation, path);
}

bool SiaItemProxy::dropFiles(ALock& operation, const FileHierarchy& files) {
  if (!editMode() || files.nodes().size() != 1) return false;
  return importChecked(operation, files.nodes().front()->info().absoluteFilePath());
}

bool SiaItemProxy::importChecked(ALock& operation, const QString& path) {
  SIAInfo info;
  if (!verifyImport(path, info)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  const QByteArray name = this->path().toUtf8();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
  tenmark::TenMarkFile::instance().addOrReplaceFile(&operation, name.constData(), data, data + bytes.size());
  storeResults(info);
  return true;
}

bool SiaItemProxy::readOriginal(QByteArray& out) {
  QString original = path();
  if (original.startsWith(QLatin1String("heftung2/"))) original.replace(0, 8, QStringLiteral("heftung1"));
  ALock operation{"readOriginal"};
  return tenmark::TenMarkFile::instance().readFile(&operation, original.toUtf8().constData(), out, false);
}

bool SiaItemProxy::verifyImport(const QString& path, SIAInfo& info) {
  QByteArray reference;
  if (!readOriginal(reference)) reference.clear();
  SIAVerifyDialog dialog(MainWindow::of(treeItem() ? treeItem()->treeWidget() : nullptr), &info, path,
                         reference);
  return dialog.exec() == QDialog::Accepted;
}

void SiaItemProxy::storeResults(const SIAInfo& info) {
  m_info = info;
  if (!treeItem()) return;
  if (treeItem()->treeWidget()) treeItem()->treeWidget()->viewport()->update();
  if (MainWindow* window = MainWindow::of(treeItem()->treeWidget())) window->setInfoPanelFlag();
}
