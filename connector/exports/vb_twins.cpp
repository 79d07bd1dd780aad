// The Visual Basic twins: the eight flat calls under KAVR_VB* names. The callee-cleans
// convention of 32-bit Windows has no counterpart on this platform's one calling convention, so
// each twin only forwards its arguments and returns the flat call's return.
#include "connector/connection/export.h"
#include "connector/connection/flat_calls.h"

extern "C" {

QEM_CONNECTOR_API LONG KAVR_VBInitializeAPI(const char* text) { return KAVR_InitializeAPI(text); }

QEM_CONNECTOR_API LONG KAVR_VBReleaseAPI() { return KAVR_ReleaseAPI(); }

QEM_CONNECTOR_API LONG KAVR_VBSetJob(VARIANT vJobId, LONG lFlags, LONG* plResult) {
  return KAVR_SetJob(vJobId, lFlags, plResult);
}

QEM_CONNECTOR_API LONG KAVR_VBSetData(VARIANT vDataId, VARIANT vValue, LONG lFlags, LONG* plResult) {
  return KAVR_SetData(vDataId, vValue, lFlags, plResult);
}

QEM_CONNECTOR_API LONG KAVR_VBDoJob(VARIANT vParameter, LONG lFlags, LONG* plResult) {
  return KAVR_DoJob(vParameter, lFlags, plResult);
}

QEM_CONNECTOR_API LONG KAVR_VBGetData(VARIANT vDataId, LONG lFlags, VARIANT* pvValue,
                                      LONG* plResult) {
  return KAVR_GetData(vDataId, lFlags, pvValue, plResult);
}

QEM_CONNECTOR_API LONG KAVR_VBCloseJob(LONG hJob, LONG* plResult) {
  return KAVR_CloseJob(hJob, plResult);
}

QEM_CONNECTOR_API LONG KAVR_VBClearData(VARIANT vArgument, LONG lFlags, LONG* plResult) {
  return KAVR_ClearData(vArgument, lFlags, plResult);
}

}  // extern "C"
