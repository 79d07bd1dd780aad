// The peer of tenmark_start_bench: a bare QMainWindow of the same size with a status bar, started
// as the staged program is.
#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("bare-window");
  window.statusBar()->showMessage(" ");
  window.resize(800, 550);
  window.show();
  return QApplication::exec();
}
