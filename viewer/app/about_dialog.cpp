// The About dialog: caption, version (control 1027), notice (1028) and icon 129 (1032).
#include "viewer/app/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/resources.h"

namespace {

// Builds the About box from texts the caller supplies: a row with the icon beside the version and
// notice, and an OK button beneath. The version alone is reworked, by VersionText, before it is
// shown. Labels and button carry their control ids as object names.
constexpr UINT kAboutIcon = 129;

}  // namespace

CQemAboutDlg::CQemAboutDlg(const QString& caption, const QString& fileVersion,
                           const QString& notice, QWidget* parent)
    : CqemDialog(100, parent) {
  setWindowTitle(caption);
  // Given the dialog as parent, this becomes its top-level layout; the inner layouts start without
  // a parent and are owned once added.
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("1032"));
  // When the icon cannot be loaded the label stays blank and the dialog still opens.
  if (HICON handle = LoadIconA(nullptr, MAKEINTRESOURCEA(kAboutIcon)))
    icon->setPixmap(platform::ui::IconImage(handle).pixmap(32, 32));
  top->addWidget(icon);
  auto* texts = new QVBoxLayout;
  auto* version = new QLabel(VersionText(fileVersion), this);
  version->setObjectName(QStringLiteral("1027"));
  auto* noticeLabel = new QLabel(notice, this);
  noticeLabel->setObjectName(QStringLiteral("1028"));
  noticeLabel->setWordWrap(true);
  texts->addWidget(version);
  texts->addWidget(noticeLabel);
  top->addLayout(texts);
  layout->addLayout(top);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("IDOK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

QString CQemAboutDlg::VersionText(const QString& fileVersion) {
  const qsizetype first = fileVersion.indexOf('.');
  const qsizetype second = first < 0 ? -1 : fileVersion.indexOf('.', first + 1);
  return QStringLiteral("Version ") + (second < 0 ? fileVersion : fileVersion.left(second));
}
