// A bare Qt 6 main window of the viewer's size, the yardstick of viewer_start_bench.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.setWindowTitle("bare main window");
  window.setCentralWidget(new QLabel("bare"));
  window.resize(900, 640);
  window.show();
  return QApplication::exec();
}
