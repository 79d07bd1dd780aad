// qem_test_drag_source: a drag source as a file manager is one. A small window "DragSource"
// starts a drag of the files named when the mouse is pressed in it; the drop's answer is
// written to standard error ("drop=copy", "drop=move", "drop=ignore"), and after a Move the
// files are deleted, as a source that honours Move does. Ends 2 s after the drag (the target
// reads the data in that time), or after 30 s without one.
//
//   qem_test_drag_source [--at X,Y] [--offer copy|move|copy,move] [--propose copy|move] FILE...
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

Qt::DropAction ActionNamed(const QString& name) {
  return name == "move" ? Qt::MoveAction : Qt::CopyAction;
}

const char* NameOf(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::MoveAction:
      return "move";
    case Qt::LinkAction:
      return "link";
    default:
      return "ignore";
  }
}

class DragSourceWindow final : public QWidget {
 public:
  QStringList files;
  Qt::DropActions offered = Qt::CopyAction;
  Qt::DropAction proposed = Qt::CopyAction;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction answer = drag->exec(offered, proposed);
    std::fprintf(stderr, "drop=%s\n", NameOf(answer));
    if (answer == Qt::MoveAction)
      for (const QString& file : files) QFile::remove(file);
    std::fflush(stderr);
    // The drag's answer comes with the drop; the target fetches the data after it, from this
    // program's event loop.
    QTimer::singleShot(2000, qApp, &QCoreApplication::quit);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DragSourceWindow window;
  int x = 700, y = 20;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--at" && i + 1 < args.size()) {
      const QStringList at = args[++i].split(',');
      if (at.size() == 2) x = at[0].toInt(), y = at[1].toInt();
    } else if (args[i] == "--offer" && i + 1 < args.size()) {
      window.offered = {};
      for (const QString& name : args[++i].split(',')) window.offered |= ActionNamed(name);
    } else if (args[i] == "--propose" && i + 1 < args.size()) {
      window.proposed = ActionNamed(args[++i]);
    } else {
      window.files << args[i];
    }
  }
  window.setWindowTitle("DragSource");
  window.setGeometry(x, y, 80, 80);
  window.setAutoFillBackground(true);
  window.show();
  QTimer::singleShot(30000, &app, &QCoreApplication::quit);
  return app.exec();
}
