// The sheet check: a check-only control file per sheet "in process", Ledgerly's answer read back.
#include "tender/signer/ui/leb_checker.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QTreeWidget>

#include <log4cxx/logger.h>

#include "tender/signer/model/package/tenmark_file.h"
#include "tender/signer/ui/doku_list_view.h"
#include "tender/signer/ui/loggers.h"
#include "tender/signer/ui/main_window.h"
#include "tender/signer/ui/shell_file_type_icon.h"

namespace {

constexpr int kStatusColumn = 1;
constexpr int kControlIndent = 2;

QString workFolder() { return tenmark::TenMarkFile::instance().tempFolder(); }
// One control file at the top of the working folder serves the whole run: checkNext rewrites it
// for each sheet, and CheckReturned reads the answer from the same path.
QString controlFile() { return workFolder() + QStringLiteral("/lerf.xml"); }

// The item still lives (a reopened package makes new items).
bool isLive(QTreeWidgetItem* item) {
  const auto items = DokuListViewItem::registeredItems();
  // Only pointer values are compared, so a pointer to an item that is already deleted is not
  // dereferenced here. Ask this before touching m_current; null counts as not live.
  return item && std::find(items.begin(), items.end(), item) != items.end();
}

}  // namespace

LebChecker::LebChecker(MainWindow* window, QObject* parent) : QObject(parent), m_window(window) {}

QTreeWidgetItem* LebChecker::nextSheet(QTreeWidgetItem* item) const {
  QTreeWidgetItem* parent = item ? item->parent() : nullptr;
  if (!parent) return nullptr;
  // With three sheets, index 1 leads to child 2, while index 2 gives null because 3 < 3 fails, and
  // a null item ends the run.
  const int index = parent->indexOfChild(item);
  return index + 1 < parent->childCount() ? parent->child(index + 1) : nullptr;
}

// Prepares once what is the same for every sheet, the document and the catalogues, and then hands
// over to checkNext. From there the run drives itself: the end of each process calls
// CheckReturned, which steps to the next sheet and calls checkNext again.
void LebChecker::check() {
  DokuListView* view = m_window ? m_window->lebListView() : nullptr;
  // The sheets are the children of the list's first top-level item.
  QTreeWidgetItem* root = view ? view->topLevelItem(0) : nullptr;
  m_current = root && root->childCount() ? root->child(0) : nullptr;
  m_viewGuard = view;
  if (!m_current) return;
  // Without this, a second check() would add a second connection, and CheckReturned would run
  // twice for one end of the process.
  disconnect(&m_process, nullptr, this, nullptr);
  connect(&m_process, &QProcess::finished, this, &LebChecker::CheckReturned);
  connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // A process that fails to start emits no finished signal, so the run is ended here. After a
    // crash finished still arrives, and CheckReturned handles it.
    if (error != QProcess::FailedToStart) return;
    LOG4CXX_ERROR(tenmark::mainLogger(), "the sheet check could not start Ledgerly");
    m_current = nullptr;
  });

  m_control = QDomDocument();
  m_control.appendChild(m_control.createProcessingInstruction(QStringLiteral("xml"),
                                                              QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
  QDomElement root_ = m_control.createElement(QStringLiteral("lerf"));
  m_control.appendChild(root_);
  QDomElement state = m_control.createElement(QStringLiteral("state"));
  // Starts as "false", so a tool that ends without writing an answer leaves the sheet
  // "inconsistent".
  state.setAttribute(QStringLiteral("ready"), QStringLiteral("false"));
  root_.appendChild(state);
  // m_leb is a handle into m_control, not a copy: checkNext changes its path attribute and then
  // serialises the whole document.
  m_leb = m_control.createElement(QStringLiteral("leb"));
  m_leb.setAttribute(QStringLiteral("checkonly"), QStringLiteral("true"));
  m_leb.setAttribute(QStringLiteral("readonly"), QStringLiteral("true"));
  root_.appendChild(m_leb);
  ALock operation{"LebChecker::check", m_window};
  if (!tenmark::appendCatalogues(operation, m_control, root_, QDomNode())) {
    m_current = nullptr;
    return;
  }
  checkNext();
}

void LebChecker::checkNext() {
  ALock operation{"LebChecker::checkNext", m_window};
  // Passes over entries that are not sheets "in process" and returns as soon as one is started.
  // m_viewGuard turns null when the list is deleted, which stops the run as well.
  for (; isLive(m_current) && m_viewGuard; m_current = nextSheet(m_current)) {
    DokuItemProxy* proxy = proxyOf(m_current);
    if (!proxy || !proxy->isLeb() || proxy->entry().status != QLatin1String(kSheetStatusInProcess)) continue;
    m_sheet.diskPath = pathInsideFolder(workFolder(), proxy->path());
    QByteArray bytes;
    // A sheet whose path would leave the working folder, or that cannot be read or written, keeps
    // its status and the loop goes on.
    if (m_sheet.diskPath.isEmpty() ||
        !tenmark::TenMarkFile::instance().readFile(&operation, proxy->path().toUtf8().constData(), bytes, true) ||
        !m_sheet.write(bytes))
      continue;
    m_leb.setAttribute(QStringLiteral("path"), workFolder() + QLatin1Char('/') + proxy->path());
    QFile::remove(controlFile());
    QFile control(controlFile());
    const QByteArray text = m_control.toByteArray(kControlIndent);
    if (!control.open(QIODevice::WriteOnly) || control.write(text) != text.size()) continue;
    control.close();
    m_process.setWorkingDirectory(QCoreApplication::applicationDirPath());
    // The jar is named without a folder, so Java finds it through the working directory set just
    // before.
    m_process.start(tenmark::javaProgram(), {QStringLiteral("-jar"), QStringLiteral("Ledgerly.jar"), controlFile()});
    return;
  }
}

void LebChecker::CheckReturned() {
  if (!isLive(m_current) || !m_viewGuard) return;
  QFile file(controlFile());
  QDomDocument answer;
  const bool read = file.open(QIODevice::ReadOnly) && answer.setContent(&file);
  const QDomElement state = answer.elementsByTagName(QStringLiteral("state")).item(0).toElement();
  // An unreadable file, or one without a state element, gives an empty attribute and so
  // "inconsistent"; "TRUE" counts like "true".
  const bool ready = read && state.attribute(QStringLiteral("ready")).toLower() == QLatin1String("true");
  const char* status = ready ? kSheetStatusInProcess : kSheetStatusInconsistent;
  // The entry keeps the untranslated word because checkNext compares against it; only the list
  // shows the translation.
  if (DokuItemProxy* proxy = proxyOf(m_current)) proxy->entry().status = QString::fromLatin1(status);
  m_current->setText(kStatusColumn, QCoreApplication::translate("Status", status));
  ALock operation{"LebChecker::CheckReturned", m_window};
  tenmark::TenMarkFile::instance().applyModifications(&operation);
  // Step on before checkNext: a sheet that passed is still "in process" and would otherwise be
  // started again without end.
  m_current = nextSheet(m_current);
  checkNext();
}
