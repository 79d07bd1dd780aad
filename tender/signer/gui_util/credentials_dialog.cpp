// The credentials form, laid out as a designed dialog: description, two labelled fields, buttons.
#include "tender/signer/gui_util/credentials_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Builds the form once; widgets and layouts are owned by their Qt parents, so none is deleted by
// hand. The public pointers are therefore valid only as long as the dialog lives. A null name
// falls back to "CredentialsDialog".
CredentialsDialog::CredentialsDialog(QWidget* parent, const char* name, bool modal,
                                     Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setObjectName(QString::fromLatin1(name ? name : "CredentialsDialog"));
  setModal(modal);
  setSizeGripEnabled(false);

  auto* dialogLayout = new QVBoxLayout(this);
  dialogLayout->setObjectName("CredentialsDialogLayout");
  dialogLayout->setContentsMargins(11, 11, 11, 11);
  dialogLayout->setSpacing(6);
  // Ties the dialog to its layout's size hint: the user cannot resize it, and it follows the
  // content when a longer description or translation is set.
  dialogLayout->setSizeConstraint(QLayout::SetFixedSize);

  mainFrame = new QFrame(this);
  mainFrame->setObjectName("mainFrame");
  mainFrame->setFrameShape(QFrame::NoFrame);
  mainFrame->setFrameShadow(QFrame::Raised);
  dialogLayout->addWidget(mainFrame);

  auto* frameLayout = new QVBoxLayout(mainFrame);
  frameLayout->setObjectName("mainFrameLayout");
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(6);

  descriptionLabel = new QLabel(mainFrame);
  descriptionLabel->setObjectName("descriptionLabel");
  descriptionLabel->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
  descriptionLabel->setAlignment(Qt::AlignTop);
  // Lets a long description run over several lines instead of widening the dialog.
  descriptionLabel->setWordWrap(true);
  frameLayout->addWidget(descriptionLabel);

  auto* credentialsLayout = new QHBoxLayout();
  credentialsLayout->setObjectName("credentialsLayout");
  credentialsLayout->setSpacing(6);
  auto* labelLayout = new QVBoxLayout();
  labelLayout->setObjectName("labelLayout");
  labelLayout->setSpacing(6);
  auto* lineeditLayout = new QVBoxLayout();
  lineeditLayout->setObjectName("lineeditLayout");
  lineeditLayout->setSpacing(6);

  // Labels and fields sit in two separate columns, so both must be filled in the same order for
  // each label to stand beside its field.
  const auto makeLabel = [&](const char* objectName) {
    auto* label = new QLabel(mainFrame);
    label->setObjectName(objectName);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
    labelLayout->addWidget(label);
    return label;
  };
  // The fields keep a fixed height while the labels may stretch, which lets the label column match
  // the field column. Creation order also sets the tab order: user name, password, OK, Cancel.
  const auto makeField = [&](const char* objectName) {
    auto* field = new QLineEdit(mainFrame);
    field->setObjectName(objectName);
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    field->setMinimumWidth(100);
    lineeditLayout->addWidget(field);
    return field;
  };
  usernameLabel = makeLabel("usernameLabel");
  passwordLabel = makeLabel("passwordLabel");
  username = makeField("username");
  password = makeField("password");
  password->setEchoMode(QLineEdit::Password);
  // A label's mnemonic moves the focus to its buddy, so the "&" in "User&name:" and "&Password:"
  // works only with these two links.
  usernameLabel->setBuddy(username);
  passwordLabel->setBuddy(password);
  credentialsLayout->addLayout(labelLayout);
  credentialsLayout->addLayout(lineeditLayout);
  frameLayout->addLayout(credentialsLayout);

  auto* buttonsLayout = new QHBoxLayout();
  buttonsLayout->setObjectName("buttonsLayout");
  buttonsLayout->setSpacing(6);
  // The expanding spacer takes up the spare width and pushes both buttons to the right.
  buttonsLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  okButton = new QPushButton(mainFrame);
  okButton->setObjectName("okButton");
  okButton->setAutoDefault(true);
  // Return in one of the fields presses OK. Since both buttons are auto-default, Return presses
  // Cancel when Cancel has the focus.
  okButton->setDefault(true);
  cancelButton = new QPushButton(mainFrame);
  cancelButton->setObjectName("cancelButton");
  cancelButton->setAutoDefault(true);
  buttonsLayout->addWidget(okButton);
  buttonsLayout->addWidget(cancelButton);
  frameLayout->addLayout(buttonsLayout);

  // The texts must be in place before the next line asks for the size hint, which depends on them.
  languageChange();
  resize(minimumSizeHint().expandedTo(QSize(222, 128)));
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

CredentialsDialog::~CredentialsDialog() = default;

// Sets all visible texts anew and can be called again after a translator change. It also puts the
// placeholder back into the description, so a caller sets its own description after construction
// and after each such call.
void CredentialsDialog::languageChange() {
  setWindowTitle(tr("Enter credentials"));
  descriptionLabel->setText(tr("<descriptionLabel>"));
  usernameLabel->setText(tr("User&name:"));
  passwordLabel->setText(tr("&Password:"));
  okButton->setText(tr("&OK"));
  // setText() derives a shortcut from the "&" in the text, and the empty sequence removes it
  // again. The order matters: clearing before setText() would leave the shortcut active.
  okButton->setShortcut(QKeySequence());
  cancelButton->setText(tr("&Cancel"));
  cancelButton->setShortcut(QKeySequence());
}
