// The export of pelmover2: the hash factory for the signing application and the verifier.
#include "tender/libs/ver/hash_factory.h"

#include "tender/libs/util/caught.h"

extern "C" __attribute__((visibility("default"))) HashHandle pelmoCreateHash(PelmoOid_C oid) {
  try {
    return pelmo::createHash(oid);
  } catch (...) {  // an identifier of more than 19 components, or no memory
    pelmo::NoteCaught(__func__);
    return {nullptr, nullptr};
  }
}
