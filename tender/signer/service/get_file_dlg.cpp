// The get-file dialog's form and behaviour.
#include "tender/signer/service/get_file_dlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

#include <type_traits>

namespace tenmark {

GetFileDlg::GetFileDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GetFileDlg"));
  setSizeGripEnabled(true);
  auto* grid = new QGridLayout(this);
  // Takes the widget type from the member pointer passed in, so one lambda creates labels, line
  // edits and buttons. The dialog becomes their parent and deletes them.
  auto make = [this](auto*& field, const char* name) {
    using Widget = std::remove_pointer_t<std::remove_reference_t<decltype(field)>>;
    field = new Widget(this);
    field->setObjectName(QString::fromLatin1(name));
  };
  make(textLabel1, "textLabel1");
  make(lineEditNumber, "lineEditNumber");
  make(textLabel2, "textLabel2");
  make(lineEditItem, "lineEditItem");
  make(textLabel3, "textLabel3");
  make(lineEditFilePath, "lineEditFilePath");
  make(pushButtonDir, "pushButtonDir");
  make(buttonOk, "buttonOk");
  make(buttonCancel, "buttonCancel");
  // All fields start empty; GetFileDlgImpl enables the button once they are filled.
  buttonOk->setEnabled(false);
  buttonOk->setAutoDefault(true);
  buttonOk->setDefault(true);
  buttonCancel->setAutoDefault(true);

  auto* layout1 = new QHBoxLayout();
  layout1->setObjectName(QStringLiteral("Layout1"));
  layout1->setContentsMargins(0, 0, 0, 0);
  layout1->setSpacing(6);
  layout1->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout1->addWidget(buttonOk);
  layout1->addWidget(buttonCancel);

  // The grid has three columns. The two number fields span the last two, while the path field
  // leaves the third to the "..." button.
  grid->addWidget(textLabel1, 0, 0);
  grid->addWidget(lineEditNumber, 0, 1, 1, 2);
  grid->addWidget(textLabel2, 1, 0);
  grid->addWidget(lineEditItem, 1, 1, 1, 2);
  grid->addWidget(textLabel3, 2, 0);
  grid->addWidget(lineEditFilePath, 2, 1);
  grid->addWidget(pushButtonDir, 2, 2);
  grid->addLayout(layout1, 3, 0, 1, 3);

  // The texts come before the resize because the minimum size hint depends on them. Called from a
  // constructor, this runs the version of this class, not an override.
  languageChange();
  // Takes the larger value in each direction: a hint of 500 by 120 gives 500 by 141.
  resize(QSize(472, 141).expandedTo(minimumSizeHint()));
  connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void GetFileDlg::languageChange() {
  setWindowTitle(tr("Webservice \"GetFile\""));
  textLabel1->setText(tr("Order number:"));
  textLabel2->setText(tr("Order item number:"));
  textLabel3->setText(tr("Folder:"));
  pushButtonDir->setText(tr("..."));
  buttonOk->setText(tr("&OK"));
  buttonOk->setShortcut(QKeySequence(tr("Alt+O")));
  buttonCancel->setText(tr("&Cancel"));
  buttonCancel->setShortcut(QKeySequence(tr("Alt+C")));
}

GetFileDlgImpl::GetFileDlgImpl(QWidget* parent) : GetFileDlg(parent) {
  connect(pushButtonDir, &QPushButton::clicked, this, &GetFileDlgImpl::setFilePath);
  // textChanged also fires for text set by code, so a path filled in by setFilePath updates the OK
  // button just as typing does.
  for (QLineEdit* field : {lineEditNumber, lineEditItem, lineEditFilePath})
    connect(field, &QLineEdit::textChanged, this, &GetFileDlgImpl::setOkEnabled);
}

void GetFileDlgImpl::setFilePath() {
  lineEditFilePath->setText(
      QFileDialog::getSaveFileName(this, tr("Choose a filename to save under"), QStringLiteral(".")));
}

// The text is not trimmed, so a single space counts as filled in.
void GetFileDlgImpl::setOkEnabled() {
  buttonOk->setEnabled(!lineEditNumber->text().isEmpty() && !lineEditItem->text().isEmpty() &&
                       !lineEditFilePath->text().isEmpty());
}

}  // namespace tenmark
