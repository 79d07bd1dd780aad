// The connector's eight flat calls, for the layers in the library that forward to them (the
// Visual Basic twins, the Java natives). Each guards itself.
#pragma once

#include "platform/automation/ole_types.h"
#include "platform/os/types.h"

extern "C" {
LONG KAVR_InitializeAPI(const char* text);
LONG KAVR_ReleaseAPI();
LONG KAVR_SetJob(VARIANT vJobId, LONG lFlags, LONG* plResult);
LONG KAVR_SetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult);
LONG KAVR_DoJob(VARIANT vParameter, LONG lFlags, LONG* plResult);
LONG KAVR_GetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue, LONG* plResult);
LONG KAVR_CloseJob(LONG hJob, LONG* plResult);
LONG KAVR_ClearData(VARIANT vArgument, LONG lFlags, LONG* plResult);
}
