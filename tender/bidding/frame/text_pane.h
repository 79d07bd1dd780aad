// The long-text pane below the form area: a heading (ordinal number and catalogue reference),
// the node's long text read-only as rich text (TX_LangtextEdit, where a key or click in a
// bidder complement opens the complement editor) and, for tenders that allow bidder comments,
// the comment editor of the current item (TX_KommentarEdit).
#pragma once

#include <QTextEdit>
#include <QWidget>

class QLabel;
class QTabWidget;

namespace platform::gaeb {
class GaebElement;
}

namespace tendrix {

using platform::gaeb::GaebElement;
class TenDrix;

class TX_LangtextEdit final : public QTextEdit {
 public:
  TX_LangtextEdit(TenDrix& controller, QWidget* parent);
  bool setGaebObject(GaebElement* node);
  void forgetGaebObject() { m_description = nullptr; }
  GaebElement* description() const { return m_description; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showDescription(const GaebElement* description);

  TenDrix& m_controller;
  GaebElement* m_description = nullptr;
};

class TX_KommentarEdit final : public QTextEdit {
  Q_OBJECT

 public:
  explicit TX_KommentarEdit(QWidget* parent);
  bool setItem(GaebElement* node);
  GaebElement* item() const { return m_item; }

 public slots:
  void updateGaeb();

 private:
  GaebElement* m_item = nullptr;
  bool m_setting = false;  // setItem fills the editor: no store of what was just read
};

class TX_TextEditPane final : public QWidget {
  Q_OBJECT

 public:
  TX_TextEditPane(TenDrix& controller, QWidget* parent = nullptr, const char* name = nullptr);

  bool setGaebObject(GaebElement* node);
  void clearText() { m_langtext->forgetGaebObject(); }
  QLabel* heading() const { return m_heading; }
  QTabWidget* tabs() const { return m_tabs; }
  TX_LangtextEdit* langtext() const { return m_langtext; }
  TX_KommentarEdit* kommentar() const { return m_kommentar; }

 public slots:
  void showCommentEdit(bool permitted);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TenDrix& m_controller;
  QLabel* m_heading;
  QTabWidget* m_tabs;
  TX_LangtextEdit* m_langtext;
  TX_KommentarEdit* m_kommentar = nullptr;
};

}  // namespace tendrix
