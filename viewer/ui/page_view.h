// CQemTiffView: the page view in the frame's right pane: paints the current page of the
// document: a TIFF or PDF page image scaled by the view mode, a text document's lines in
// "Courier New", grey without a document.
#pragma once

#include <QWidget>

#include <functional>

#include "platform/os/types.h"

class CQemTiffDoc;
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
  static constexpr const char* kMarkQuestion = "Soll das Signaturfeld an der markierten Position eingef\xC3\xBCgt werden?";

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawRasterPage(QPainter& painter);
  void DrawTextPage(QPainter& painter);
  void DrawEmptyPage(QPainter& painter);

  CQemTiffDoc& m_document;
  int m_nShownPage = 0;
  int m_nLineHeight = 0;
  DWORD m_pdfViewer = 0;  // the kit's viewer while a rectangle is marked
  std::function<bool()> m_markQuestion;
  MarkDone m_markDone;
  static void OnMarkRect(DWORD viewer, float x1, float y1, float x2, float y2, void* context);
};
