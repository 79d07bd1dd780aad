/*
 * Shows a list of image files one by one, with a zoom and an optional grey or black-and-white copy
 * for each. Images are added before the dialog is initialised, because OnInitDialog builds the
 * records from the added lists just once. The navigation and view commands change the current
 * index or the current record and then call ShowCurrent, which loads the file if needed and hands
 * the picture to the preview. The zoom commands change the preview directly; its zoom goes back
 * into the record at the next ShowCurrent.
 */
#include "viewer/ui/image_viewer_dialog.h"
#include "viewer/ui/viewer_ids.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "core/base/guard.h"
#include "core/hash/sha_hash.h"
#include "platform/imaging/tiff_image.h"
#include "platform/imaging/transforms.h"
#include "platform/os/number_text.h"
#include "viewer/ui/page_dialogs.h"
#include "viewer/ui/zoom_bar.h"

namespace {

// The busy cursor for one view command.
class ImageViewerBusy final {
 public:
  // Qt keeps override cursors on a stack, so each push needs exactly one pop. The destructor does
  // it on every way out, and copying is barred because a copy would pop twice.
  ImageViewerBusy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~ImageViewerBusy() { QApplication::restoreOverrideCursor(); }
  ImageViewerBusy(const ImageViewerBusy&) = delete;
  ImageViewerBusy& operator=(const ImageViewerBusy&) = delete;
};

std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

bool ChooseThreshold(QWidget* parent, int& threshold, const QString& label) {
  CDlgThreshold dialog(parent, label);
  dialog.m_nThreshold = threshold;
  dialog.DoModal();
  // The value counts whatever the dialog's answer, as the view has always done.
  threshold = dialog.m_nThreshold;
  // With this chooser OnBlackWhite always goes on; only one set through SetThresholdChooser can
  // decline by returning false.
  return true;
}

}  // namespace

CDlgImageViewer::CDlgImageViewer(std::function<std::string(UINT)> texts, QWidget* parent)
    : CqemDialog(kTemplateId, parent), m_texts(std::move(texts)),
      m_chooser([this](QWidget* parent, int& threshold) {
        return ChooseThreshold(parent, threshold,
                               QString::fromStdString(m_texts(qem::viewer::kTextThresholdLabel)));
      }) {
  resize(640, 520);
  auto* layout = new QVBoxLayout(this);
  m_bar = new CqemZoomBar(
      [this](UINT id) {
        switch (id) {
          case CqemZoomBar::kIdFirst: OnFirst(); break;
          case CqemZoomBar::kIdPrevious: OnPrevious(); break;
          case CqemZoomBar::kIdNext: OnNext(); break;
          case CqemZoomBar::kIdLast: OnLast(); break;
          case CqemZoomBar::kIdBlackWhite: OnBlackWhite(); break;
          case CqemZoomBar::kIdGrey: OnGrey(); break;
          case CqemZoomBar::kIdUnprocessed: OnUnprocessed(); break;
          default: break;
        }
      },
      [this] { OnZoomChosen(); }, [this] { OnZoomTyped(); }, [this] { OnZoomLeft(); }, this);
  layout->addWidget(m_bar);
  m_preview = new CqemImagePreviewWnd(QString::fromStdString(m_texts(kTextNoImage)), this);
  layout->addWidget(m_preview, 1);
  m_caption = new QLabel(this);
  m_caption->setObjectName("1060");
  layout->addWidget(m_caption);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

// The three lists grow together, so one index means the same file in each. An empty digest is
// accepted here, but DigestMatches will then refuse the image.
bool CDlgImageViewer::AddImage(const std::string& path, const std::string& name, const std::string& digest) {
  if (path.empty() || name.empty()) return false;
  m_paths.push_back(path);
  m_names.push_back(name);
  m_digests.push_back(digest);
  return true;
}

std::string CDlgImageViewer::FileDigestText(const std::string& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    CqemShaHash hash(CqemShaHash::kSha256);
    char block[65536];
    // The last, short read sets the stream's fail state yet still delivers bytes, so gcount
    // decides what is hashed: 70000 bytes arrive as 65536 and then 4464.
    while (in) {
      in.read(block, sizeof block);
      const std::streamsize got = in.gcount();
      if (got > 0 && !hash.Update(block, static_cast<DWORD>(got))) return {};
    }
    // Reaching the end of the file is normal; a real read error must not yield the digest of a
    // part.
    if (in.bad()) return {};
    std::vector<BYTE> digest;
    if (!hash.Final(digest)) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : digest) {
      text += kHex[b >> 4];
      text += kHex[b & 0x0F];
    }
    return text;
  } catch (...) {
    return qem::Caught(__func__, std::string());
  }
}

// "150 %" gives 1.5, "5 %" is raised to 0.1 and "2000 %" is lowered to 10.
double CDlgImageViewer::ZoomOfText(const std::string& text) {
  // The same reading under every locale: "12,5 %" is 12 %, as the box's own "%d %%" texts suggest.
  return std::clamp(platform::ParseNumberPrefix(text.c_str()) * 0.01, kMinimumZoom, kMaximumZoom);
}

int CDlgImageViewer::Threshold(int index) const {
  return index >= 0 && index < static_cast<int>(m_records.size()) ? m_records[static_cast<std::size_t>(index)].threshold
                                                                   : 0;
}

bool CDlgImageViewer::OnInitDialog() {
  CqemDialog::OnInitDialog();
  m_records.clear();
  const int count = ImageCount();
  for (int i = 0; i < count; ++i) {
    ImageRecord record;
    record.index = i;
    record.path = m_paths[static_cast<std::size_t>(i)];
    record.label = ReplaceFirst(ReplaceFirst(m_texts(kTextImageOf), "%2", std::to_string(count)), "%1",
                                std::to_string(i + 1)) +
                   ":  " + m_names[static_cast<std::size_t>(i)];
    m_records.push_back(std::move(record));
  }
  // -1 stands for an empty series; Current() then returns null and the view commands do nothing.
  m_current = count ? 0 : -1;
  m_caption->setText(count ? QString::fromStdString(m_records[0].label) : QString());
  ShowCurrent();
  if (parentWidget() && parentWidget()->parentWidget()) {
    // Over the main window, a little smaller.
    QRect area = parentWidget()->parentWidget()->frameGeometry();
    area.adjust(20, 0, -20, -20);
    setGeometry(area);
  }
  return true;
}

bool CDlgImageViewer::DigestMatches(int index) const {
  if (index < 0 || index >= static_cast<int>(m_digests.size())) return false;
  const std::string now = FileDigestText(m_paths[static_cast<std::size_t>(index)]);
  // The test for an empty digest matters: without it an unreadable file would match an empty
  // recorded digest.
  return !now.empty() && now == m_digests[static_cast<std::size_t>(index)];
}

// The pointer goes into m_records and holds only until OnInitDialog rebuilds that list.
CDlgImageViewer::ImageRecord* CDlgImageViewer::Current() {
  return m_current >= 0 && m_current < static_cast<int>(m_records.size())
             ? &m_records[static_cast<std::size_t>(m_current)]
             : nullptr;
}

void CDlgImageViewer::ShowCurrent() {
  const int count = static_cast<int>(m_records.size());
  const bool several = count >= 2;
  // Buttons 0 and 1 lead backwards, 2 and 3 forwards. With three images at index 2, only the
  // backward pair is enabled.
  m_bar->EnableNavButton(0, several && m_current != 0);
  m_bar->EnableNavButton(1, several && m_current != 0);
  m_bar->EnableNavButton(2, several && m_current != count - 1);
  m_bar->EnableNavButton(3, several && m_current != count - 1);
  ImageRecord* record = Current();
  if (!record) return;
  // A loaded image is kept, so its digest is not checked again on later visits until OnUnprocessed
  // drops it. A refused file leaves a null image, which the preview receives as such.
  if (record->loaded.isNull()) {
    // A file changed or replaced since it was written is not shown; it is tried again each time.
    if (DigestMatches(m_current)) record->loaded = platform::imaging::LoadImageFile(record->path);
    record->derived = QImage();
  }
  // The zoom of the image shown so far must be saved before the preview's zoom is overwritten.
  // When the same image is shown again, this also carries its present zoom through the next lines.
  if (m_shown >= 0 && m_shown < count) m_records[static_cast<std::size_t>(m_shown)].zoom = m_preview->m_dZoom;
  m_preview->m_hDib = record->derived.isNull() ? record->loaded : record->derived;
  m_preview->m_dZoom = record->zoom;
  m_preview->RequestLayout();
  m_preview->viewport()->repaint();
  m_shown = m_current;
  WriteZoomText();
}

// m_zoomText is rewritten along with the box, so that OnZoomLeft applies the zoom in force and not
// an abandoned text.
void CDlgImageViewer::WriteZoomText() {
  char text[32];
  std::snprintf(text, sizeof text, "%d %%", static_cast<int>(m_preview->m_dZoom * 100));
  m_zoomText = text;
  m_bar->SetZoomText(m_zoomText);
}

// An index without a record, such as the -1 OnLast passes for an empty series, clears the caption
// and shows nothing new.
void CDlgImageViewer::Navigate(int index) {
  m_current = index;
  const ImageRecord* record = Current();
  m_caption->setText(record ? QString::fromStdString(record->label) : QString());
  ShowCurrent();
}

void CDlgImageViewer::OnFirst() { Navigate(0); }
void CDlgImageViewer::OnLast() { Navigate(ImageCount() - 1); }
void CDlgImageViewer::OnNext() { Navigate(m_current < ImageCount() - 1 ? m_current + 1 : m_current); }
void CDlgImageViewer::OnPrevious() { Navigate(m_current > 0 ? m_current - 1 : m_current); }

void CDlgImageViewer::OnZoomChosen() {
  m_bar->GetSelectedZoomText(m_zoomText);
  ApplyZoomText();
}

void CDlgImageViewer::OnZoomTyped() {
  if (m_bar->ZoomBox()) m_zoomText = m_bar->ZoomBox()->currentText().toStdString();
  ApplyZoomText();
}

// A typed and abandoned text is replaced by the zoom last written.
void CDlgImageViewer::OnZoomLeft() { ApplyZoomText(); }

void CDlgImageViewer::ApplyZoomText() {
  const double zoom = ZoomOfText(m_zoomText);
  // An unchanged zoom saves the new layout, but the text is written in either case: "5 %" typed at
  // 10 % turns back into "10 %".
  if (zoom != m_preview->m_dZoom) {
    m_preview->m_dZoom = zoom;
    m_preview->RequestLayout();
    m_preview->viewport()->repaint();
  }
  WriteZoomText();
}

void CDlgImageViewer::OnBlackWhite() {
  ImageRecord* record = Current();
  if (!record || record->loaded.isNull()) return;
  int threshold = record->threshold;
  if (!m_chooser(this, threshold)) return;
  // The busy cursor starts only after the chooser has closed, so the threshold dialog keeps the
  // normal one.
  const ImageViewerBusy busy;
  record->threshold = threshold;
  // The copy is made from the loaded image, not from the derived one, so repeated choices do not
  // build on each other.
  const QImage result = platform::imaging::ThresholdCopy(platform::imaging::GreyCopy(record->loaded), threshold);
  if (!result.isNull()) record->derived = result;
  ShowCurrent();
}

void CDlgImageViewer::OnGrey() {
  ImageRecord* record = Current();
  if (!record || record->loaded.isNull()) return;
  const ImageViewerBusy busy;
  const QImage result = platform::imaging::GreyCopy(record->loaded);
  // If the conversion fails, the view shown before stays.
  if (!result.isNull()) record->derived = result;
  ShowCurrent();
}

// Unlike the other two views this does not need a loaded image, so it also retries a file that was
// refused. The record's threshold and zoom are kept.
void CDlgImageViewer::OnUnprocessed() {
  ImageRecord* record = Current();
  if (!record) return;
  // The file is read and checked again.
  record->loaded = QImage();
  record->derived = QImage();
  m_preview->m_hDib = QImage();
  ShowCurrent();
}
