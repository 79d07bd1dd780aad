#include "platform/automation/bstr.h"
