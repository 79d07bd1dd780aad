// CQemTiffView: the page view in the frame's right pane: paints the current page of the
// document: a TIFF or PDF page image scaled by the view mode, a text document's lines in
// "Courier New", grey without a document.
#pragma once

#include <QWidget>

class CQemTiffDoc;
class QPainter;

class CQemTiffView final : public QWidget {
 public:
  // Commands of the page view.
  static constexpr unsigned kCmdPreviousPage = 33101;
  static constexpr unsigned kCmdNextPage = 33102;

  CQemTiffView(CQemTiffDoc& document, QWidget* parent);

  CQemTiffDoc& GetDocument() const noexcept { return m_document; }
  // The document changed (opened, closed, another page): paint again.
  void OnUpdate();
  // Page forward and back: false (nothing done) at the ends.
  bool OnPageCommand(unsigned id);
  bool IsPageCommandEnabled(unsigned id) const;
  // The 1-based page painted last; 0 for none.
  int ShownPage() const noexcept { return m_nShownPage; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawRasterPage(QPainter& painter);
  void DrawTextPage(QPainter& painter);
  void DrawEmptyPage(QPainter& painter);

  CQemTiffDoc& m_document;
  int m_nShownPage = 0;
  int m_nLineHeight = 0;
};
