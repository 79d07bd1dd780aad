// KAVR: the set-up's step runner and the administrator's clean-up tool.
#include "tools/setupclean/kavr_app.h"

int main(int argc, char** argv) {
  setupclean::CKAVRApp app;
  return app.Run(argc, argv);
}
