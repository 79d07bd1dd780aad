// The painted caption strip of the suite's dialogs: a horizontal gradient with the icon and the
// dialog's title, in the colours the branding gives.
#pragma once

#include <QIcon>
#include <QWidget>

#include "platform/os/export.h"
#include "platform/os/types.h"

class QDialog;

// Colours are Windows COLORREF values, 0x00BBGGRR.
class QEM_PLATFORM_API CGradientCaptionBackground final {
 public:
  void SetCustomColors(DWORD start, DWORD end) noexcept {
    m_start = start;
    m_end = end;
  }
  DWORD Start() const noexcept { return m_start; }
  DWORD End() const noexcept { return m_end; }

 private:
  DWORD m_start = 0x48AF41;
  DWORD m_end = 0;
};

class QEM_PLATFORM_API CCaptionTextAttributes final {
 public:
  void SetActiveColor(DWORD colour) noexcept { m_active = colour; }
  // -1: the palette's own text colour while the dialog is inactive.
  void SetInactiveColor(LONG colour) noexcept { m_inactive = colour; }
  DWORD ActiveColor() const noexcept { return m_active; }
  LONG InactiveColor() const noexcept { return m_inactive; }

 private:
  DWORD m_active = 0xFFFFFF;
  LONG m_inactive = -1;
};

// A QColor of a COLORREF.
QEM_PLATFORM_API QColor CqemColorFromColorRef(DWORD colour) noexcept;

// The strip; Install puts it first into the dialog's box layout (a dialog without a layout gets
// a vertical one) and follows the dialog's title.
class QEM_PLATFORM_API CSingleLineCaption final : public QWidget {
 public:
  CSingleLineCaption();
  // false when the dialog is null, already has a caption or has a layout other than a box.
  bool Install(QDialog* dialog);
  void SetIcon(const QIcon& icon);
  void SetBackground(const CGradientCaptionBackground& background);
  void SetTextAttributes(const CCaptionTextAttributes& attributes);
  const CGradientCaptionBackground& Background() const noexcept { return m_background; }
  const CCaptionTextAttributes& TextAttributes() const noexcept { return m_text; }
  // The colour the title is painted in now (active or inactive).
  QColor CurrentTextColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QIcon m_icon;
  CGradientCaptionBackground m_background;
  CCaptionTextAttributes m_text;
};
