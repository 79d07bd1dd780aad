// The four settings pages: options read with their usage, shown, and written when changeable.
#include "kernel/dialogs/settings_pages.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/result_codes.h"
#include "core/config/language_dlls.h"
#include "core/config/options_client.h"
#include "kernel/base/kernel.h"
#include "kernel/base/kernel_statics.h"
#include "kernel/base/kernel_texts.h"
#include "kernel/cards/card_layer.h"
#include "kernel/cards/pin_names_language.h"
#include "kernel/dialogs/dialog_texts.h"
#include "platform/certstore/crypt_provider.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/ui/qt/message_box.h"

namespace {

// Shows options as Qt controls on four pages and writes them back in OnApply. A constructor builds
// the controls and reads each option together with its usage; the stored changeable flag, not the
// control's enabled state, later decides whether OnApply writes it. Each OnApply sets its options
// first and calls SaveOptions last. CPropPage3 and CPropPage4 can load their controls again
// through OnReset, while CPropPage1 can delete the user's settings and close the sheet.
constexpr DWORD kOptionAutoStart = 0x00000001;
constexpr DWORD kOptionLanguage = 0x00000002;
constexpr DWORD kOptionSigning = 0x00010001;
// The signing option packs three switches into its top bits and the format into the low 16:
// 0xA0000101 is time stamp and attribute certificates with format 0x0101.
constexpr DWORD kTimeStampBit = 0x80000000u;
constexpr DWORD kOcspBit = 0x40000000u;
constexpr DWORD kAttributeBit = 0x20000000u;
constexpr DWORD kFormatMask = 0xFFFFu;

// A failed read returns the fallback with changeable false, so the control shows something but
// stays disabled and OnApply does not write the fallback back.
CqemPageOption ReadBool(CqemOptionsClient& options, DWORD id, bool fallback) {
  CqemPageOption option;
  option.id = id;
  option.boolean = fallback;
  bool value = false;
  DWORD usage = 0;
  if (CqemSucceeded(options.GetBoolAndScope(id, value, usage))) {
    option.read = true;
    option.boolean = value;
    option.changeable = (usage & 1) != 0;
  }
  return option;
}

CqemPageOption ReadNumber(CqemOptionsClient& options, DWORD id) {
  CqemPageOption option;
  option.id = id;
  DWORD value = 0;
  DWORD usage = 0;
  if (CqemSucceeded(options.GetDwordAndScope(id, value, usage))) {
    option.read = true;
    option.number = value;
    option.changeable = (usage & 1) != 0;
  }
  return option;
}

// The numeric id becomes the object name, by which Named finds the control again. Pages with a
// member Check call this one as ::Check, since the member hides it.
QCheckBox* Check(QWidget* parent, int id, const QString& text) {
  auto* check = new QCheckBox(text, parent);
  check->setObjectName(QString::number(id));
  return check;
}

QComboBox* Combo(QWidget* parent, int id, std::initializer_list<UINT> texts) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::number(id));
  // An entry's place matters: CPropPage3 stores currentIndex as the option's value. The text
  // number itself serves as the fallback text.
  for (const UINT text : texts) combo->addItem(CqemDialogText(text, std::to_string(text).c_str()));
  return combo;
}

template <class T>
T* Named(const QWidget* page, int id) {
  return page->findChild<T*>(QString::number(id));
}

}  // namespace

// The upper 16 bits are masked away, so the switches do not disturb the match: 0x80000001 gives 1,
// 0xC0000100 gives 2, and an unknown format gives 0.
int CqemFormatIndex(DWORD value) noexcept {
  const DWORD format = value & kFormatMask;
  if (format == 1) return 1;
  if (format == 0x0100 || format == 0x0101) return 2;
  return 0;
}

// Maps back to one value per entry: a format read as 0x0100 shows as entry 2 and is written as
// 0x0101. An index of -1, a combo without a choice, gives 0.
DWORD CqemFormatValue(int index) noexcept {
  if (index == 1) return 1;
  if (index == 2) return 0x0101;
  return 0;
}

// ---- CPropPage1

CPropPage1::CPropPage1(QWidget* parent, CqemOptionsClient* options, bool timeStampModuleLoaded)
    : CqemSettingsPage(parent, options) {
  setObjectName("CPropPage1");
  setWindowTitle(CqemDialogText(5211, "Allgemein"));
  // What a log-on does: the machine's autostart entry starts the starter, which brings up the
  // manager only when the option reads true (an option it cannot read counts as off).
  m_start = ReadBool(Options(), kOptionAutoStart, false);
  // The error_code overload does not throw; a folder that cannot be examined counts as having no
  // entry.
  std::error_code unreadable;
  const bool entry = std::filesystem::is_regular_file(
      platform::MachineAutostartFolder() + platform::kStarterAutostartName + ".desktop", unreadable);
  // Without the entry nothing starts at log-on, whatever the option says: the box shows that and
  // cannot be changed here.
  m_start.boolean = m_start.boolean && entry;
  m_start.changeable = m_start.changeable && entry;
  m_signing = ReadNumber(Options(), kOptionSigning);
  // Only the usage is wanted here; the entry to preselect comes from the language libraries below.
  CqemString ignored;
  DWORD usage = 0;
  m_languageOption.id = kOptionLanguage;
  if (CqemSucceeded(Options().GetStringAndScope(kOptionLanguage, ignored, usage))) {
    m_languageOption.read = true;
    m_languageOption.changeable = (usage & 1) != 0;
  }

  auto* layout = new QVBoxLayout(this);
  m_autoStart = ::Check(this, 426, "Varentek Quillbox Manager " + CqemDialogText(5058));
  m_autoStart->setChecked(m_start.boolean);
  layout->addWidget(m_autoStart);
  auto* form = new QFormLayout;
  m_format = Combo(this, 443, {12, 13, 5487});
  m_format->setCurrentIndex(CqemFormatIndex(m_signing.number));
  form->addRow(CqemDialogText(836, "Signaturformat"), m_format);
  m_language = new QComboBox(this);
  m_language->setObjectName("444");
  CqemLanguageDlls& languages = CqemKernelLanguageDlls();
  CqemString current;
  // Slot 0 gives the name that is compared with those of slots 1 to 9 to preselect an entry.
  static_cast<void>(languages.GetText(0, TRUE, current));
  for (int slot = 1; slot <= 9; ++slot) {
    CqemString code;
    CqemString name;
    if (!CqemSucceeded(languages.GetText(slot, FALSE, code)) ||
        !CqemSucceeded(languages.GetText(slot, TRUE, name)))
      continue;
    m_language->addItem(CqemToQString(name));
    // Slots without a code or name are left out, so combo places and slot numbers can differ;
    // m_slots pairs them and must grow with each addItem. With just slots 1 and 3 filled, place 1
    // means slot 3.
    m_slots.push_back(slot);
    if (name.IsEqual(current)) m_language->setCurrentIndex(m_language->count() - 1);
  }
  form->addRow(CqemDialogText(837, "Sprache"), m_language);
  layout->addLayout(form);
  m_attribute = ::Check(this, 441, CqemDialogText(5168, "Attributzertifikate signieren"));
  m_timeStamp = ::Check(this, 442, CqemDialogText(5170, "Zeitstempel"));
  m_ocsp = ::Check(this, 445, CqemDialogText(5169, "OCSP"));
  m_attribute->setChecked(m_signing.number & kAttributeBit);
  m_timeStamp->setChecked(m_signing.number & kTimeStampBit);
  m_ocsp->setChecked(m_signing.number & kOcspBit);
  for (QCheckBox* check : {m_attribute, m_timeStamp, m_ocsp}) layout->addWidget(check);
  // The hidden box keeps the state read from the option, so OnApply writes the time stamp bit back
  // unchanged.
  if (m_signing.read && !timeStampModuleLoaded) m_timeStamp->hide();
  auto* reset = new QPushButton(CqemDialogText(5432, "Grundeinstellung"), this);
  reset->setObjectName("558");
  layout->addWidget(reset, 0, Qt::AlignLeft);
  layout->addStretch();
  connect(m_autoStart, &QCheckBox::clicked, this, [this] { Enable(); });
  connect(reset, &QPushButton::clicked, this, [this] { OnResetConfiguration(); });
  Enable();
}

// Asks first, then looks for the user's own key, so that having nothing to reset gets a different
// message from a failed deletion. The options are loaded again only after the tree is gone.
// Answering no, or a failure, leaves the sheet open.
void CPropPage1::OnResetConfiguration() {
  const CqemString caption = CqemKernelProductCaption();
  auto message = [&](UINT number, const char* fallback, UINT style) {
    return CqemKernelMessageBox(CqemFromQString(CqemDialogText(number, fallback)).GetText(), style,
                                caption.GetText());
  };
  if (message(5295, "Sollen Ihre Einstellungen auf die Grundeinstellung zurückgesetzt werden?",
              MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  HKEY user = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quillbox", 0, KEY_READ, &user) != ERROR_SUCCESS) {
    message(5298, "Es sind keine eigenen Einstellungen vorhanden.", MB_OK);
    return;
  }
  RegCloseKey(user);
  HKEY software = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_ALL_ACCESS, &software) != ERROR_SUCCESS)
    return;
  const LONG removed = RegDeleteTreeA(software, "Quillbox");
  RegCloseKey(software);
  if (removed != ERROR_SUCCESS) {
    message(5297, "Die Einstellungen konnten nicht zurückgesetzt werden.", MB_OK);
    return;
  }
  static_cast<void>(Options().LoadOptions());
  message(5296, "Die Grundeinstellung ist wiederhergestellt.", MB_OK);
  // Searches upwards because the dialog need not be the page's direct parent. The controls still
  // show the former values, so the sheet closes with 0, which is QDialog::Rejected.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget())
    if (auto* sheet = qobject_cast<QDialog*>(up)) {
      sheet->done(0);
      break;
    }
}

QCheckBox* CPropPage1::Check(int id) const { return Named<QCheckBox>(this, id); }

void CPropPage1::Enable() {
  m_autoStart->setEnabled(m_start.changeable);
  // One flag governs all four controls, because the format and the switches share one option.
  for (QWidget* control : std::initializer_list<QWidget*>{m_format, m_attribute, m_timeStamp, m_ocsp})
    control->setEnabled(m_signing.changeable);
  m_language->setEnabled(m_languageOption.changeable);
}

void CPropPage1::OnApply() {
  // Written when the user changed it: what was shown stays as it is (and an option the page could
  // not read is not written as off).
  if (m_start.changeable && m_autoStart->isChecked() != m_start.boolean)
    static_cast<void>(Options().SetBool(kOptionAutoStart, m_autoStart->isChecked()));
  // The four controls go back as one number: entry 2 with time stamp and OCSP checked gives 0x0101
  // | 0x80000000 | 0x40000000 = 0xC0000101.
  if (m_signing.changeable) {
    DWORD value = CqemFormatValue(m_format->currentIndex());
    if (m_attribute->isChecked()) value |= kAttributeBit;
    if (m_timeStamp->isChecked()) value |= kTimeStampBit;
    if (m_ocsp->isChecked()) value |= kOcspBit;
    static_cast<void>(Options().SetOption(kOptionSigning, value));
  }
  // The index is -1 when no language was found; nothing is written then.
  const int entry = m_language->currentIndex();
  if (m_languageOption.changeable && entry >= 0 && entry < static_cast<int>(m_slots.size())) {
    CqemString code;
    if (CqemSucceeded(CqemKernelLanguageDlls().GetText(m_slots[static_cast<std::size_t>(entry)],
                                                       FALSE, code))) {
      static_cast<void>(Options().SetString(kOptionLanguage, code.GetText()));
      static_cast<void>(CqemKernelLanguageDlls().SelectLanguage(code.GetText()));
      // The PINs the card applications named in the former language take the new one's names,
      // as the kernel's own texts do.
      static_cast<void>(CqemPinNamesFollowLanguage(CqemKernelCardLayer(), CqemKernelFolder().GetText(),
                                                   code.GetText()));
    }
  }
  static_cast<void>(Options().SaveOptions());
}

// ---- CPropPage2

namespace {

// A folder field shows its whole path: at least a usual path's width, wider for a longer one,
// up to a limit beyond which the field scrolls.
constexpr int kUsualFolderChars = 48, kLongestShownFolderChars = 96;
constexpr int kFieldFrame = 16;  // the field's frame and text margins

// With an average character width of 7 the limits are 336 and 672 pixels: a short path gives a
// minimum width of 352, a 500 pixel path 516, a 900 pixel path 688.
void FitFolderField(QLineEdit& edit) {
  const QFontMetrics metrics(edit.font());
  const int usual = metrics.averageCharWidth() * kUsualFolderChars;
  const int longest = metrics.averageCharWidth() * kLongestShownFolderChars;
  const int text = metrics.horizontalAdvance(edit.text());
  edit.setMinimumWidth(std::clamp(text, usual, longest) + kFieldFrame);
}

}  // namespace

CPropPage2::CPropPage2(QWidget* parent, CqemOptionsClient* options)
    : CqemSettingsPage(parent, options) {
  setObjectName("CPropPage2");
  setWindowTitle(CqemDialogText(5212, "Verzeichnisse"));
  struct Row {
    DWORD id;
    int edit, browse;
    UINT label, title;
  };
  // Each row holds the option id, the object names of field and button, and the text numbers of
  // label and folder dialog title. Numbers such as 426 also occur on other pages; a lookup starts
  // at one page, so they do not clash.
  const Row rows[] = {{0x30, 243, 426, 4801, 4123}, {0x31, 244, 427, 4802, 4124},
                      {0x32, 245, 431, 4803, 4125}, {0x33, 246, 433, 5494, 4201},
                      {0x35, 247, 435, 5495, 4202}};
  auto* layout = new QFormLayout(this);
  for (const Row& row : rows) {
    Folder folder;
    folder.option.id = row.id;
    CqemString text;
    DWORD usage = 0;
    if (CqemSucceeded(Options().GetStringAndScope(row.id, text, usage))) {
      folder.option.read = true;
      folder.option.changeable = (usage & 1) != 0;
    }
    // When empty, options 0x33 and 0x35 show the folder the options client supplies; the other
    // three stay blank. If the option is changeable, OnApply writes the path shown.
    if (text.IsEmpty() && (row.id == 0x33 || row.id == 0x35)) {
      CqemString fallback;
      static_cast<void>(row.id == 0x33 ? Options().GetAttributeCertificateFolder(fallback)
                                       : Options().GetVerificationProtocolFolder(fallback));
      text = fallback;
    }
    folder.edit = new QLineEdit(CqemToQString(text), this);
    folder.edit->setObjectName(QString::number(row.edit));
    FitFolderField(*folder.edit);
    // The lambda copies the widget pointer, since folder is a loop local that is gone when the
    // signal comes. With the field as context, the connection ends when the field is destroyed.
    connect(folder.edit, &QLineEdit::textChanged, folder.edit,
            [edit = folder.edit] { FitFolderField(*edit); });
    folder.browse = new QPushButton("...", this);
    folder.browse->setObjectName(QString::number(row.browse));
    folder.edit->setEnabled(folder.option.changeable);
    folder.browse->setEnabled(folder.option.changeable);
    auto* line = new QHBoxLayout;
    line->addWidget(folder.edit);
    line->addWidget(folder.browse);
    layout->addRow(CqemDialogText(row.label, std::to_string(row.id).c_str()), line);
    QLineEdit* edit = folder.edit;
    const QString title = CqemDialogText(row.title);
    connect(folder.browse, &QPushButton::clicked, this, [this, edit, title] {
      QString chosen = QFileDialog::getExistingDirectory(this, title, edit->text());
      if (chosen.isEmpty()) return;
      // The slash is added before the comparison, so choosing the same folder again leaves the
      // text alone: /data/certs becomes /data/certs/ and matches a field that already holds it.
      if (!chosen.endsWith('/')) chosen += '/';
      if (chosen != edit->text()) edit->setText(chosen);
    });
    m_folders.push_back(folder);
  }
}

QLineEdit* CPropPage2::Edit(int id) const { return Named<QLineEdit>(this, id); }

void CPropPage2::OnApply() {
  // A changeable field is written even if its text was not touched, and as UTF-8, so folder names
  // outside ASCII keep their characters.
  for (const Folder& folder : m_folders)
    if (folder.option.changeable)
      static_cast<void>(Options().SetString(folder.option.id, folder.edit->text().toUtf8().constData()));
  static_cast<void>(Options().SaveOptions());
}

// ---- CPropPage3

CPropPage3::CPropPage3(QWidget* parent, CqemOptionsClient* options)
    : CqemSettingsPage(parent, options) {
  setObjectName("CPropPage3");
  setWindowTitle(CqemDialogText(5213, "PIN - Abfrage"));
  auto* layout = new QVBoxLayout(this);
  m_pinPadCheck = ::Check(this, 430, CqemDialogText(4804, "Sichere PIN-Eingabe"));
  m_openCheck = ::Check(this, 431, CqemDialogText(4805, "Karte offen halten"));
  layout->addWidget(m_pinPadCheck);
  layout->addWidget(m_openCheck);
  auto* group = new QGroupBox(this);
  group->setObjectName("434");
  auto* form = new QFormLayout(group);
  struct Row {
    DWORD id;
    int combo;
    UINT label;
    std::initializer_list<UINT> texts;
  };
  // A text's place is the stored value, counted from 0, so inserting one in the middle would
  // change the meaning of values already saved. Option 0x43 at 7 shows text 4826.
  const Row rows[] = {{0x40, 420, 4806, {4128, 4129, 4130}},
                      {0x41, 419, 4807, {4128, 4129, 4130}},
                      {0x42, 453, 4808, {4128, 4129, 4130}},
                      {0x43, 433, 4809, {4819, 4820, 4821, 4822, 4823, 4824, 4825, 4826}},
                      {0x44, 432, 4810, {4813, 4814, 4815, 4816, 4817, 4818}}};
  for (const Row& row : rows) {
    Choice choice;
    choice.option.id = row.id;
    choice.combo = ::Combo(group, row.combo, row.texts);
    form->addRow(CqemDialogText(row.label, std::to_string(row.id).c_str()), choice.combo);
    m_choices.push_back(choice);
  }
  layout->addWidget(group);
  layout->addStretch();
  // setChecked does not send clicked, which is why Read calls Enable itself.
  connect(m_openCheck, &QCheckBox::clicked, this, [this] { Enable(); });
  Read();
}

void CPropPage3::Read() {
  m_pinPad = ReadBool(Options(), 0x22, false);
  m_open = ReadBool(Options(), 0x20, false);
  m_pinPadCheck->setChecked(m_pinPad.boolean);
  m_openCheck->setChecked(m_open.boolean);
  for (Choice& choice : m_choices) {
    // ReadNumber returns a whole new record, so the id set in the constructor is passed in and
    // comes back with it.
    choice.option = ReadNumber(Options(), choice.option.id);
    // A number the combo cannot show selects the first entry: 5 with three texts gives 0, and
    // 0xFFFFFFFF becomes -1 and gives 0 as well.
    const int index = static_cast<int>(choice.option.number);
    choice.combo->setCurrentIndex(index >= 0 && index < choice.combo->count() ? index : 0);
  }
  Enable();
}

void CPropPage3::OnReset() { Read(); }

QCheckBox* CPropPage3::Check(int id) const { return Named<QCheckBox>(this, id); }
QComboBox* CPropPage3::Combo(int id) const { return Named<QComboBox>(this, id); }

void CPropPage3::Enable() {
  m_pinPadCheck->setEnabled(m_pinPad.changeable);
  m_openCheck->setEnabled(m_open.changeable);
  // Takes the box as it stands now, not the stored option, so the combos follow a click before it
  // is applied. Qt keeps the children of a disabled group disabled: with the box checked but
  // option 0x20 not changeable, no combo can be used, whatever its own flag.
  const bool open = m_openCheck->isChecked();
  if (auto* group = findChild<QGroupBox*>("434")) group->setEnabled(m_open.changeable && open);
  for (Choice& choice : m_choices) choice.combo->setEnabled(open && choice.option.changeable);
}

void CPropPage3::OnApply() {
  if (m_pinPad.changeable) static_cast<void>(Options().SetBool(0x22, m_pinPadCheck->isChecked()));
  if (m_open.changeable) static_cast<void>(Options().SetBool(0x20, m_openCheck->isChecked()));
  // With the box unchecked the combos are disabled, yet the positions of changeable ones are still
  // written.
  for (const Choice& choice : m_choices)
    if (choice.option.changeable)
      static_cast<void>(
          Options().SetOption(choice.option.id, static_cast<DWORD>(choice.combo->currentIndex())));
  static_cast<void>(Options().SaveOptions());
}

// ---- CPropPage4

bool CqemQuillboxProviderAvailable() {
  // CRYPT_VERIFYCONTEXT asks for the provider without a stored key container, so the answer does
  // not depend on one existing. The handle is released at once, as only the success counts.
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextA(&provider, nullptr, "Quillbox CSP", PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT))
    return false;
  CryptReleaseContext(provider, 0);
  return true;
}

CPropPage4::CPropPage4(QWidget* parent, CqemOptionsClient* options, bool providerAvailable)
    : CqemSettingsPage(parent, options), m_bProvider(providerAvailable) {
  setObjectName("CPropPage4");
  setWindowTitle(CqemDialogText(5214, "Zertifikate"));
  auto* layout = new QVBoxLayout(this);
  struct Row {
    DWORD id;
    int check;
    UINT text;
  };
  // Read picks out 0x10 and 0x11 by id, so the order here only sets the layout.
  const Row rows[] = {{0x10, 439, 4829}, {0x11, 440, 4830}, {0x12, 435, 4827}, {0x13, 436, 4828}};
  for (const Row& row : rows) {
    Flag flag;
    flag.option.id = row.id;
    flag.check = ::Check(this, row.check, CqemDialogText(row.text, std::to_string(row.id).c_str()));
    layout->addWidget(flag.check);
    m_flags.push_back(flag);
  }
  layout->addStretch();
  Read();
}

void CPropPage4::Read() {
  for (Flag& flag : m_flags) {
    // The fallback is true here: an option that cannot be read shows as checked, but disabled.
    flag.option = ReadBool(Options(), flag.option.id, true);
    // Without the suite's provider, card certificates cannot be registered.
    if (!m_bProvider && (flag.option.id == 0x10 || flag.option.id == 0x11)) {
      // Clearing changeable as well keeps OnApply from writing this forced off, so the stored
      // values of 0x10 and 0x11 are left as they are.
      flag.option.boolean = false;
      flag.option.changeable = false;
    }
    flag.check->setChecked(flag.option.boolean);
    flag.check->setEnabled(flag.option.changeable);
  }
}

void CPropPage4::OnReset() { Read(); }

QCheckBox* CPropPage4::Check(int id) const { return Named<QCheckBox>(this, id); }

void CPropPage4::OnApply() {
  // Writes each changeable flag even when its box was not touched, unlike the autostart option on
  // CPropPage1.
  for (const Flag& flag : m_flags)
    if (flag.option.changeable)
      static_cast<void>(Options().SetBool(flag.option.id, flag.check->isChecked()));
  static_cast<void>(Options().SaveOptions());
}
