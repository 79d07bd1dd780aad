// kavr_dazaduvo: the user's choice of the soft token's PKCS#12 file, and the restart of the
// signature environment that makes it count.
#include <QApplication>

#include "tender/tools/kavr/configurator_run.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  return kavr::runConfigurator();
}
