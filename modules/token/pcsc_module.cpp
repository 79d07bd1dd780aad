// qem0pcsc: the token-access module for plain PC/SC readers. It carries card access itself
// (handling-flag bit 0), since no other module here serves plain readers.
#include "modules/token/module_exports.h"

CqemTokenModuleApp& CqemTokenModuleAppOf() {
  static CqemTokenModuleApp app({"qem0pcsc.dll", "qem0pcsc.ini", "PCSCApi", 0xFFFAu,
                                 QEM_SCT_HANDLES_CARD, 500, false});
  return app;
}
