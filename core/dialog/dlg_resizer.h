// Keeps the controls of a resizable dialog in place when the dialog's size changes: every
// control is anchored by its four edges to percentages of the dialog's client width and height.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string_view>
#include <vector>

// One anchor: horizontal and vertical percent of the client area.
struct CqemAnchorPoint {
  int x;
  int y;
};

// The anchors callers pass; qemNoAnchor as the second pair means "keep the size".
inline constexpr CqemAnchorPoint qemNoAnchor{-1, -1};
inline constexpr CqemAnchorPoint qemAnchorTopLeft{0, 0};
inline constexpr CqemAnchorPoint qemAnchorTopCenter{50, 0};
inline constexpr CqemAnchorPoint qemAnchorTopRight{100, 0};
inline constexpr CqemAnchorPoint qemAnchorMiddleLeft{0, 50};
inline constexpr CqemAnchorPoint qemAnchorCenter{50, 50};
inline constexpr CqemAnchorPoint qemAnchorMiddleRight{100, 50};
inline constexpr CqemAnchorPoint qemAnchorBottomLeft{0, 100};
inline constexpr CqemAnchorPoint qemAnchorBottomCenter{50, 100};
inline constexpr CqemAnchorPoint qemAnchorBottomRight{100, 100};

class CqemDlgResizer {
 public:
  CqemDlgResizer() = default;
  explicit CqemDlgResizer(QWidget* dialog) : m_dialog(dialog) {}
  CqemDlgResizer(const CqemDlgResizer&) = delete;
  CqemDlgResizer& operator=(const CqemDlgResizer&) = delete;
  ~CqemDlgResizer() = default;

  void SetDialog(QWidget* dialog) { m_dialog = dialog; }

  // Adds the dialog's control whose object name is `id` (control ids are object names); nothing
  // when there is no dialog or no such control. Right and bottom both -1: the control keeps its
  // size and moves with its left/top anchor.
  void AddControl(std::string_view id, int left, int top, int right, int bottom);
  void AddControl(std::string_view id, CqemAnchorPoint first, CqemAnchorPoint second) {
    AddControl(id, first.x, first.y, second.x, second.y);
  }

  // Moves and sizes every control for the dialog's current client size.
  void Layout();
  void DeleteItems() { m_items.clear(); }
  std::size_t GetCount() const { return m_items.size(); }

 private:
  struct Item {
    QPointer<QWidget> control;  // a control deleted with its dialog is skipped, not touched
    int leftPct, topPct, rightPct, bottomPct;
    int leftOffset, topOffset, rightOffset, bottomOffset;
  };

  QPointer<QWidget> m_dialog;
  std::vector<Item> m_items;
};
