// The module's one CqemTokenModuleApp, defined by each token module with its settings; the
// shared exports (module_exports.cpp) run on it.
#pragma once

#include "modules/token/token_module_app.h"

CqemTokenModuleApp& CqemTokenModuleAppOf();
