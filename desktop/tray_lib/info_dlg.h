// CqemTrayInfoDlg: the note that slides out of the taskbar beside the notification area while
// the kernel works, stays on top without taking the focus, and slides back when hidden.
//
// The form (object name "219") holds the text "202" (always plain text: a reader or card name
// may look like HTML) and the check box "203"; ticking the box hides the note for the life of
// the process. An empty text shows nothing.
//
// Layout and Hide block the calling thread through their slides, repainting after every step.
// BeginLayout and BeginHide start the same moves and return: the steps then run on a timer of
// the GUI thread, so whoever asks for a notice never waits for the window to move. A move asked
// for while one plays waits for it (what the user sees keeps its order); of the waiting moves
// only the newest is kept, as it decides where the note ends.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

class QCheckBox;
class QLabel;
class QTimer;

class CqemTrayInfoDlg final : public QWidget {
 public:
  enum Edge : int { kBottom = 0, kRight = 1, kTop = 2, kLeft = 3 };

  CqemTrayInfoDlg();

  // The taskbar window whose rectangle places the note (before Create).
  void SetTaskbarWindow(HWND taskbar) noexcept { m_hTaskbar = taskbar; }
  // Creates the form hidden, clears shown and runs Layout (so a text given before shows it).
  void Create();
  void SetText(const std::string& text) { m_strText = text; }
  const std::string& GetText() const noexcept { return m_strText; }
  // Sizes and places the note and slides it in; nothing when the text is empty or the user has
  // hidden it.
  void Layout();
  // Slides the note out (immediately: hides it at once, dropping any move); it ends hidden.
  void Hide(bool immediately);
  // Layout and Hide(false) without waiting for the slides (see above).
  void BeginLayout();
  void BeginHide();

  // Shown, or sliding in with no hide asked for since: where the note is or is heading.
  bool IsShown() const noexcept;
  // A slide plays or a move waits for one.
  bool IsMoving() const noexcept { return m_slide.has_value(); }
  bool IsClosedByUser() const noexcept { return m_bClosedByUser != 0; }
  int GetEdge() const noexcept { return m_nEdge; }

  // The rules as tables: the note's size for the text's extent and the check box's size; the
  // taskbar's rectangle ((0, 0, 8, 8) becomes a 34-pixel strip along the bottom); the edge and
  // target rectangle for a note of w × h; the slide steps (x, y, w, h) from the rectangle r.
  static QSize NoteSize(QSize text, QSize box);
  static RECT TaskbarRect(RECT reported, int screenWidth, int screenHeight);
  static Edge ChooseEdge(const RECT& taskbar, int screenWidth, int screenHeight, int w, int h,
                         RECT* target);
  static std::vector<QRect> SlideInSteps(Edge edge, const QRect& r, int w, int h);
  static std::vector<QRect> SlideOutSteps(Edge edge, const QRect& r, int w, int h);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  enum class Move { kNone, kLayout, kHide };
  // A slide in progress: its steps, the pause after each, and what follows the last one.
  struct Slide {
    std::vector<QRect> steps;
    int pauseMs = 0;
    bool showing = false;  // a slide-in
    std::function<void()> end;
    std::size_t next = 0;
  };

  // The moves' beginnings: each finishes at once or leaves a slide to play.
  void StartLayout();
  void StartSlideIn(const RECT& target, std::function<void()> then);
  void StartHide();
  void StartSlide(Slide slide);
  // One step of the slide on the timer; the end of the slide starts the waiting move.
  void OnTick();
  void EndSlide();
  // Plays the slide in progress and the waiting move to their ends, blocking.
  void Finish();
  void DropMoves();
  void ApplyStep(const QRect& step);
  // The window's rectangle, or the default above the bottom strip when its top is negative.
  QRect CurrentRect() const;
  void OnHideBox();

  QCheckBox* m_pHideBox = nullptr;
  QLabel* m_pTextCtrl = nullptr;
  std::string m_strText;
  int m_nHideBoxState = 0;
  BYTE m_bClosedByUser = 0;
  BYTE m_bShown = 0;
  HWND m_hTaskbar = nullptr;
  int m_nEdge = kBottom;
  QSize m_size;
  QTimer* m_pStepTimer = nullptr;
  std::optional<Slide> m_slide;
  Move m_waiting = Move::kNone;
  int m_nExposeWaitMs = 0;
};
