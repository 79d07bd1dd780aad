// CQemPageImage: the document's record of one page: its image as rendered or loaded, the image
// a page command made of it, and the page's stored and display sizes.
#pragma once

#include <QImage>

class CQemPageImage final {
 public:
  // The page image; null until rendered or loaded.
  const QImage& GetImage() const noexcept { return m_image; }
  void SetImage(QImage image) { m_image = std::move(image); }
  // The image a page command made (rotated, grey, black and white); null for none.
  const QImage& GetProcessedImage() const noexcept { return m_processed; }
  void SetProcessedImage(QImage image) { m_processed = std::move(image); }
  void FreeImages() noexcept {
    m_image = QImage();
    m_processed = QImage();
  }

  int m_nWidth = -1;  // stored page size, -1 until known
  int m_nHeight = -1;
  int m_nDisplayWidth = 0;
  int m_nDisplayHeight = 0;

 private:
  QImage m_image;
  QImage m_processed;
};
