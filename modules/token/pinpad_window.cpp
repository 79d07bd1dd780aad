// The PIN-pad prompt window and its modal run.
#include "modules/token/pinpad_window.h"

#include <QApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <chrono>

#include "platform/os/library.h"
#include "platform/ui/qt/images.h"
#include "platform/ui/qt/platform_features.h"
#include "platform/ui/qt/message_pump.h"
#include "platform/ui/qt/resources.h"

// The echo field: a sunken frame filled with the button face, its text centred on one line in
// Arial of the prompt's size.
class CqemEchoField final : public QWidget {
 public:
  explicit CqemEchoField(QWidget* parent) : QWidget(parent) {
    setObjectName("7002");
    setMinimumSize(260, 48);
  }
  void Set(const QString& text, int tenths) {
    m_text = text;
    m_tenths = tenths;
    update();
  }
  const QString& Text() const noexcept { return m_text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.state |= QStyle::State_Sunken;
    frame.lineWidth = 2;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    QFont font("Arial");
    font.setPointSizeF(m_tenths / 10.0);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
  }

 private:
  QString m_text;
  int m_tenths = 200;
};

// The icon-and-text field: the icon, and the text to its right, both centred.
class CqemIconTextField final : public QWidget {
 public:
  explicit CqemIconTextField(QWidget* parent) : QWidget(parent) {
    setObjectName("7000");
    setMinimumSize(260, 40);
  }
  void Set(const QIcon& icon, const QString& text) {
    m_icon = icon;
    m_text = text;
    update();
  }
  void SetText(const QString& text) {
    m_text = text;
    update();
  }
  const QString& Text() const noexcept { return m_text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QSize iconSize = m_icon.isNull() ? QSize() : m_icon.actualSize(QSize(32, 32));
    const int textWidth = fontMetrics().horizontalAdvance(m_text);
    const int gap = iconSize.isValid() ? 8 : 0;
    int x = (width() - iconSize.width() - gap - textWidth) / 2;
    if (iconSize.isValid()) {
      m_icon.paint(&painter, QRect(QPoint(x, (height() - iconSize.height()) / 2), iconSize));
      x += iconSize.width() + gap;
    }
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
  }

 private:
  QIcon m_icon;
  QString m_text;
};

CqemPinPadWindow::CqemPinPadWindow(CqemPinPadPrompt& prompt, HMODULE resources, QWidget* parent)
    : QDialog(parent), m_prompt(prompt) {
  setObjectName("7000");
  setWindowTitle(QString::fromStdString(prompt.Title()));
  auto* layout = new QVBoxLayout(this);
  m_icon = new CqemIconTextField(this);
  QIcon icon;
  if (resources) {
    if (HICON handle = LoadIconA(resources, MAKEINTRESOURCE(101)))
      icon = platform::ui::IconImage(handle);
  }
  m_icon->Set(icon, QString::fromStdString(prompt.IconText()));
  layout->addWidget(m_icon);
  m_information = new QLabel(QString::fromStdString(prompt.InformationText()), this);
  m_information->setObjectName("7001");
  layout->addWidget(m_information);
  m_echo = new CqemEchoField(this);
  layout->addWidget(m_echo);

  m_prompt.Open();
  Refresh();
  m_moveTimer.setInterval(10);
  connect(&m_moveTimer, &QTimer::timeout, this, [this] {
    m_moveTimer.stop();
    if (!m_moved) move(x(), y() - 200);  // above the reader's own display texts
    m_moved = true;
  });
  if (m_prompt.GetMode() == CqemPinPadPrompt::Mode::kDirect) {
    m_directTimer.setInterval(1000);
    connect(&m_directTimer, &QTimer::timeout, this, [this] { DirectTick(); });
  } else {
    m_keyTimer.setInterval(100);
    connect(&m_keyTimer, &QTimer::timeout, this, [this] { KeyTick(); });
  }
}

CqemPinPadWindow::~CqemPinPadWindow() {
  if (m_worker.joinable()) m_worker.join();
}

void CqemPinPadWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  m_moveTimer.start();
  if (m_prompt.GetMode() == CqemPinPadPrompt::Mode::kKey) {
    m_keyTimer.start();
    return;
  }
  m_directTimer.start();
  if (!m_resumed) {
    // The first tick: the worker makes the one blocking call while the window stays up.
    m_resumed = true;
    platform::ui::RaiseWindow(*this);
    activateWindow();
    m_worker = std::thread([this] {
      m_prompt.RunDirect();
      m_workerDone = true;
      QMetaObject::invokeMethod(
          this, [this] { DirectTick(); }, Qt::QueuedConnection);
    });
  }
}

void CqemPinPadWindow::DirectTick() {
  if (!m_workerDone) {
    platform::ui::RaiseWindow(*this);
    return;
  }
  m_directTimer.stop();
  accept();
}

void CqemPinPadWindow::KeyTick() {
  platform::ui::RaiseWindow(*this);
  const bool close = m_prompt.KeyTick();
  Refresh();
  if (close) {
    m_keyTimer.stop();
    accept();
  }
}

void CqemPinPadWindow::Refresh() {
  m_echo->Set(QString::fromStdString(m_prompt.Echo()), m_prompt.EchoSize());
  m_icon->SetText(QString::fromStdString(m_prompt.IconText()));
}

QString CqemPinPadWindow::InformationText() const { return m_information->text(); }
QString CqemPinPadWindow::EchoText() const { return m_echo->Text(); }
QString CqemPinPadWindow::IconText() const { return m_icon->Text(); }

void CqemRunPinPadPrompt(CqemPinPadPrompt& prompt, HMODULE resources) {
  const bool shown = QApplication::instance() && platform::ui::RunOnGuiThread([&] {
                       CqemPinPadWindow window(prompt, resources);
                       window.exec();
                     });
  if (shown) return;
  prompt.Open();
  if (prompt.GetMode() == CqemPinPadPrompt::Mode::kDirect) {
    prompt.RunDirect();
    return;
  }
  while (!prompt.KeyTick()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
