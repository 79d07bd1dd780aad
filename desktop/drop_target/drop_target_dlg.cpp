// The drop target's window, its drops, its commands and its notification icon.
#include "desktop/drop_target/drop_target_dlg.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/drop_target/drop_target_language.h"
#include "desktop/drop_target/drop_target_texts.h"
#include "platform/ui/message.h"
#include "platform/ui/qt/copy_drop.h"
#include "platform/ui/qt/message_box.h"
#include "platform/ui/qt/platform_features.h"
#include "platform/ui/window.h"
#include "platform/ui/qt/window_handle.h"

using namespace qem::drop_target;

namespace {

// Shows a small window that takes one file, by drop or by the Open command, and passes its path to
// the shell handler binding. Menus, the notification icon and a hidden native window all send
// their command numbers through Command, which handles the built-in ones and offers the rest to
// the handler. Drops are checked and handed over from zero-delay timers, after the drag events
// have returned. Closing or rejecting the dialog minimises it; the exit command is what ends it.
constexpr int kPictureWidth = 360;
constexpr int kPictureHeight = 120;

// Lets the plain window procedure reach the dialog. It is set before the native window is created
// and cleared before that window is destroyed, so messages outside that span get default handling.
// It holds one dialog at a time.
CqemDropTargetDlg* g_dialog = nullptr;

LRESULT CALLBACK CommandWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A command that nobody recognises makes Command return false and goes on to DefWindowProcA.
  if (message == WM_COMMAND && g_dialog && g_dialog->Command(static_cast<unsigned>(wParam)))
    return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateCommandWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = &CommandWindowProc;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassA(&windowClass);
  // Has no size and no visible style, so it stays off screen. With no parent it is a top-level
  // window, which other programs can find by its class name.
  return CreateWindowExA(0, kWindowClass, kProgramName, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                         nullptr);
}

// Bitmap 129: the picture files are dropped on.
QPixmap Picture() {
  QPixmap picture(kPictureWidth, kPictureHeight);
  picture.fill(QColor(0x41, 0xAF, 0x48));
  QPainter painter(&picture);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(16);
  font.setBold(true);
  painter.setFont(font);
  // The resource text "Drag && Drop" is a label's: its "&&" shows one ampersand.
  painter.drawText(picture.rect(), Qt::AlignCenter, "Quillbox\nDrag & Drop");
  return picture;
}

// scaled() ignores the aspect ratio by default, so the 360 by 120 picture is squeezed into a
// square.
QIcon ProgramIcon() { return QIcon(Picture().scaled(32, 32)); }

// A drop hands a file over to be read: taken as a copy, and refused without one.
bool AcceptAsCopy(QDropEvent* event) {
  return event->mimeData()->hasUrls() && platform::ui::AcceptDropAsCopy(event);
}

}  // namespace

void DropTargetMessage(const char* text) {
  MessageBoxA(nullptr, text, kProgramName, MB_OK);
}

CqemDropTargetDlg::CqemDropTargetDlg(CqemShellHandlerBinding& handler, QWidget* parent)
    : QDialog(parent), m_handler(handler) {
  // Must precede CreateCommandWindow, whose window procedure reads it.
  g_dialog = this;
  m_window = CreateCommandWindow();
  // The kernel's dialogs for the jobs this window hands over stack above it.
  platform::ui::NameNativeWindow(m_window, *this);
  setObjectName("102");
  setWindowTitle(DropTargetQText(kTextCaption).replace(QStringLiteral("%1"), QString::fromUtf8(kProduct)));
  setWindowIcon(ProgramIcon());
  setAcceptDrops(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* menuBar = new QMenuBar(this);
  QMenu* file = menuBar->addMenu(DropTargetQText(kTextMenuFile));
  connect(file->addAction(DropTargetQText(kTextMenuOpen)), &QAction::triggered, this,
          [this] { Command(kCommandOpen); });
  layout->setMenuBar(menuBar);
  m_picture = new QLabel(this);
  m_picture->setObjectName("1000");
  m_picture->setPixmap(Picture());
  m_picture->setFixedSize(kPictureWidth, kPictureHeight);
  layout->addWidget(m_picture);
  // Ties the window to the size its layout asks for, so the user cannot resize it around the fixed
  // picture.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Show must be added first and Hide second: ShowPopup picks its default entry by position.
  m_popup = std::make_unique<QMenu>();
  m_popup->setObjectName("130");
  m_popup->setWindowTitle("qemDropTargetMenu");
  connect(m_popup->addAction(DropTargetQText(kTextMenuShow)), &QAction::triggered, this,
          [this] { Command(kCommandShow); });
  connect(m_popup->addAction(DropTargetQText(kTextMenuHide)), &QAction::triggered, this,
          [this] { Command(kCommandHide); });
  connect(m_popup->addAction(DropTargetQText(kTextMenuExit)), &QAction::triggered, this,
          [this] { Command(kCommandExit); });
  m_popup->addSeparator();
  connect(m_popup->addAction(DropTargetQText(kTextMenuAbout)), &QAction::triggered, this,
          [this] { Command(kCommandAbout); });

  m_systemMenu = std::make_unique<QMenu>();
  m_systemMenu->setObjectName("system");
  m_systemMenu->setWindowTitle("qemDropTargetSystemMenu");
  // Qt hides a leading separator by default; this keeps the one added next visible.
  m_systemMenu->setSeparatorsCollapsible(false);
  m_systemMenu->addSeparator();
  QAction* about = m_systemMenu->addAction(DropTargetQText(kTextSystemMenuAbout));
  about->setData(kSystemAbout);
  connect(about, &QAction::triggered, this, [this] { Command(kCommandAbout); });
  auto* systemKey = new QShortcut(QKeySequence(QString::fromLatin1(kSystemMenuKey)), this);
  connect(systemKey, &QShortcut::activated, this, [this] { ShowSystemMenu(); });

  m_icon = new QSystemTrayIcon(ProgramIcon(), this);
  m_icon->setToolTip(DropTargetQText(kTextToolTip));
  connect(m_icon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::DoubleClick) {
              // Started before the command runs, so that a Trigger belonging to the same double
              // click can be recognised below.
              m_doubleClick.start();
              Command(isMinimized() || !isVisible() ? kCommandShow : kCommandHide);
            } else if (reason == QSystemTrayIcon::Trigger) {
              // A single click opens the menu unless it comes within kDoubleClickMs of a double
              // click. The timer is invalid until the first double click, so earlier clicks pass.
              if (!m_doubleClick.isValid() || m_doubleClick.elapsed() >= kDoubleClickMs)
                ShowPopup();
            } else if (reason == QSystemTrayIcon::Context) {
              ShowPopup();
            }
          });
  // Qt would watch for a notification area that the platform cannot have (and warn).
  if (platform::ui::PlatformCanHaveTray()) m_icon->show();
}

CqemDropTargetDlg::~CqemDropTargetDlg() {
  // Cleared first, because DestroyWindow sends messages to the window procedure while this object
  // is being torn down.
  g_dialog = nullptr;
  if (m_window) DestroyWindow(m_window);
}

void CqemDropTargetDlg::ShowPopup() {
  // The default entry is the one that changes the present state: Show (0) when minimised or
  // hidden, Hide (1) otherwise.
  const bool minimised = isMinimized() || !isVisible();
  m_popup->setDefaultAction(m_popup->actions().at(minimised ? 0 : 1));
  activateWindow();
  m_popup->popup(QCursor::pos());
}

void CqemDropTargetDlg::ShowSystemMenu() {
  m_systemMenu->popup(mapToGlobal(QPoint(0, 0)));
}

void CqemDropTargetDlg::OpenFile() {
  const QString path =
      QFileDialog::getOpenFileName(this, QString(), QString(), DropTargetQText(kTextOpenFilter));
  // A cancelled dialog returns an empty path, and nothing happens.
  if (!path.isEmpty()) HandOver(path.toStdString());
}

// Returns whether the number was recognised, not whether the action succeeded. The built-in
// numbers are tried first, so a handler command with the same number would not be reached.
bool CqemDropTargetDlg::Command(unsigned command) {
  switch (command) {
    case kCommandShow:
      showNormal();
      platform::ui::RaiseWindow(*this);
      activateWindow();
      return true;
    case kCommandHide:
      showMinimized();
      return true;
    case kCommandAbout:
      MessageBoxA(nullptr, kAboutText, DropTargetText(kTextAboutCaption).c_str(), MB_OK);
      return true;
    case kCommandExit:
      // Goes through accept() because reject() and closeEvent() are overridden to minimise.
      accept();
      return true;
    case kCommandOpen:
      OpenFile();
      return true;
    default:
      break;
  }
  const int index = m_handler.IndexOf(command);
  // A negative index means the handler does not know the command either.
  if (index < 0) return false;
  m_handler.Execute(index);
  return true;
}

void CqemDropTargetDlg::HandOver(const std::string& path) {
  // The native window is passed along so that the handler's dialogs have an owner that stacks with
  // this one.
  if (!m_handler.HandOver(m_window, path)) DropTargetMessage(DropTargetText(kTextDamaged).c_str());
}

// Accepts exactly one path that is not a folder. No path, two or more paths, and a folder each get
// their own message and go no further. The count is tested before front() is used, which needs a
// non-empty list.
void CqemDropTargetDlg::Drop(const QStringList& paths) {
  activateWindow();
  platform::ui::RaiseWindow(*this);
  if (paths.isEmpty()) return DropTargetMessage(DropTargetText(kTextNoFile).c_str());
  if (paths.size() > 1) return DropTargetMessage(DropTargetText(kTextSeveral).c_str());
  if (QFileInfo(paths.front()).isDir()) return DropTargetMessage(DropTargetText(kTextFolder).c_str());
  // The drop is finished first; the handler's menu then runs outside it.
  const std::string path = paths.front().toStdString();
  QTimer::singleShot(0, this, [this, path] { HandOver(path); });
}

void CqemDropTargetDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (!AcceptAsCopy(event)) event->ignore();
}

// Qt asks again on each move, so the copy action has to be confirmed here as well as on entry.
void CqemDropTargetDlg::dragMoveEvent(QDragMoveEvent* event) {
  if (!AcceptAsCopy(event)) event->ignore();
}

void CqemDropTargetDlg::dropEvent(QDropEvent* event) {
  if (!AcceptAsCopy(event)) return event->ignore();
  QStringList paths;
  // Web links and other non-local URLs are left out. A drop holding nothing else therefore reaches
  // Drop as an empty list and gets the "no file" message.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  const QStringList dropped = paths;
  // Runs after this event returns, so a message box in Drop does not keep the drag's source
  // waiting. The list is captured by value because the event and its data are gone by then.
  QTimer::singleShot(0, this, [this, dropped] { Drop(dropped); });
}

void CqemDropTargetDlg::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps Qt from closing the window.
  event->ignore();
  showMinimized();
}

// QDialog calls this for the Escape key, which would otherwise end the dialog.
void CqemDropTargetDlg::reject() { showMinimized(); }
