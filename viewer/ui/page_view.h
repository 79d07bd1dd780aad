// CQemTiffView: the page view in the frame's right pane: paints the current page of the
// document: a TIFF or PDF page image scaled by the view mode, a text document's lines in
// "Courier New", grey without a document.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/os/types.h"

class CQemTiffDoc;
class QPagedPaintDevice;
class QPainter;

class CQemTiffView final : public QWidget {
 public:
  // Commands of the page view.
  static constexpr unsigned kCmdPreviousPage = 33101;
  static constexpr unsigned kCmdNextPage = 33102;

  CQemTiffView(CQemTiffDoc& document, QWidget* parent);
  ~CQemTiffView() override;

  CQemTiffDoc& GetDocument() const noexcept { return m_document; }
  // The document changed (opened, closed, another page): paint again.
  void OnUpdate();
  // Page forward and back: false (nothing done) at the ends.
  bool OnPageCommand(unsigned id);
  bool IsPageCommandEnabled(unsigned id) const;
  // The size of the current page as drawn for a pane of that size: the pane itself when the page
  // fits it (fit page, PDF pages alike), else the zoomed page or the text's lines.
  QSize ContentSize(QSize pane) const;
  // Called when the content's size may have changed (the scroller sizes the view again).
  void SetOnLayoutChanged(std::function<void()> changed) { m_onLayoutChanged = std::move(changed); }

  // Printing: whether the document can be printed now (a page table; a text only while the
  // print font check has not failed), and the pages from..to (1-based) printed on the printer.
  bool IsPrintEnabled() const;
  void SetFontCheckFailed() noexcept { m_bFontCheckFailed = true; }
  bool IsFontCheckFailed() const noexcept { return m_bFontCheckFailed; }
  // The number of printed pages the document gives (a text's estimate uses the last count of
  // lines per printed page, 52 before the first print).
  int PrintPageCount() const;
  // Prints pages from..to; false when nothing could be printed.
  bool Print(QPagedPaintDevice& printer, int from, int to);

  // The 1-based page painted last; 0 for none.
  int ShownPage() const noexcept { return m_nShownPage; }

  // Marking a signature's rectangle on a PDF page: the kit's viewer covers the view in its
  // marking mode; a dragged rectangle is confirmed by question (true: use it) and handed on as
  // page, left, top, width and height in page points times 1/2.8; done(false, ...) when the
  // question is declined or the marking cannot start.
  using MarkDone = std::function<void(bool, int, int, int, int, int)>;
  bool StartMarking(std::function<bool()> question, MarkDone done);
  void StopMarking();
  QWidget* MarkingWidget() const;
  static constexpr double kMarkScale = 1.0 / 2.8;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawRasterPage(QPainter& painter);
  void DrawTextPage(QPainter& painter);
  void DrawEmptyPage(QPainter& painter);
  void PrintRasterPage(QPainter& painter, int index, const QRect& page);
  void PrintTextPage(QPainter& painter, int index, const QRect& page);
  // The text page's size, measured once per change of the document.
  QSize TextSize() const;

  CQemTiffDoc& m_document;
  int m_nShownPage = 0;
  int m_nLineHeight = 0;
  int m_nLinesPerPrintPage = 52;
  bool m_bFontCheckFailed = false;
  mutable QSize m_textSize;  // empty until measured
  QRect m_paintRect;         // the part the current paint covers
  std::function<void()> m_onLayoutChanged;
  DWORD m_pdfViewer = 0;  // the kit's viewer while a rectangle is marked
  std::function<bool()> m_markQuestion;
  MarkDone m_markDone;
  static void OnMarkRect(DWORD viewer, float x1, float y1, float x2, float y2, void* context);
};
