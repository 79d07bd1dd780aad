// qemComboBox and qemListBox: a button drawn like a combo box that opens and closes a drop-down
// list of check boxes (the table viewer's fonts). The drop-down is a borderless top-most tool
// window below the button; every toggle is reported to its owner. One drop-down is open at a
// time in the process; a click, a move or a command elsewhere in the owner window closes it.
// Each operation writes a trace line (trace_log.h).
#pragma once

#include <QPushButton>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "platform/os/types.h"

class qemListBox final : public QWidget {
 public:
  static constexpr int kRowHeight = 20;
  static constexpr int kBoxLeft = 5;
  static constexpr int kBoxRight = 20;
  static constexpr int kTextLeft = 25;
  static constexpr int kExtraHeight = 10;
  static constexpr int kExtraWidth = 30;

  struct Item {
    std::string text;        // may be empty: the wide text is shown
    std::u16string wideText;
    bool checked = true;
  };

  explicit qemListBox(QWidget* parent = nullptr);
  ~qemListBox() override;

  // One checked item per text; an empty list changes nothing (false).
  bool SetItems(const std::vector<std::string>& texts);
  bool SetItems(const std::vector<std::u16string>& texts);
  std::vector<std::string> GetCheckedItems() const;
  std::vector<std::u16string> GetCheckedWideItems() const;
  void ClearList();
  const std::vector<Item>& Items() const noexcept { return m_items; }
  // Called once per toggle (the table viewer's command 107).
  void SetOnToggle(std::function<void()> toggled) { m_onToggle = std::move(toggled); }
  // The size the items need: 30 wider than the widest text, 10 higher than the rows.
  QSize NeededSize() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QString Shown(const Item& item) const;
  std::vector<Item> m_items;
  std::function<void()> m_onToggle;
};

class qemComboBox final : public QPushButton {
 public:
  static constexpr UINT kIdToggle = 107;
  static constexpr UINT kTextCaption = 5425;

  // The caption is text 5425 of the language modules (empty when none has it).
  explicit qemComboBox(QWidget* parent, const std::string& caption);
  ~qemComboBox() override;

  qemListBox* DropDown() const noexcept { return m_dropDown; }
  // Opens the drop-down below the button (closing any other one), or closes it when open.
  void Toggle();
  void Open();
  static void CloseOpen();
  // The open drop-down of the process, null when none is open.
  static qemListBox* OpenDropDown();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void CreateDropWnd();
  void PlaceDropWnd();
  qemListBox* m_dropDown = nullptr;  // a top-level window of its own, deleted with the button
};
