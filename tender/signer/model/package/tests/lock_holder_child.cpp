// Test child: opens a package and holds it, refreshing the lock every second as the main window
// does, until the ready file it made is removed; then closes the package and ends.
// Arguments: package ready-file.
#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tender/signer/model/package/tenmark_file.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QCoreApplication application(argc, argv);
  ALock operation{"open"};
  tenmark::TenMarkFile& file = tenmark::TenMarkFile::instance();
  QString error;
  if (!file.open(&operation, argv[1], error)) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 3;
  }
  if (std::FILE* f = std::fopen(argv[2], "w")) std::fclose(f);
  while (std::filesystem::exists(argv[2])) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    file.writeLockFile();
  }
  file.close(&operation);
  return 0;
}
