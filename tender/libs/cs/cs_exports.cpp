// The exports of pelmocs2: certificate parsing and the name exports. None lets an exception out.
#include "tender/libs/cs/cert_manager.h"
#include "tender/libs/cs/cert_parser.h"
#include "tender/libs/cs/crl_check.h"
#include "tender/libs/cs/fixed_store.h"
#include "tender/libs/cs/main_cert.h"
#include "tender/libs/cs/ms_store.h"
#include "tender/libs/cs/zip_store.h"
#include "tender/libs/util/caught.h"
#include "tender/libs/util/export.h"

using namespace pelmo;

PELMO_EXPORT CertHandle pelmoParseCert(PelmoBuffer_C buffer) {
  try {
    // Until getHandle runs nobody else knows the object, so a failed parse deletes it here.
    // Callers recognise failure by the pair of null pointers.
    MainCert* cert = PELMO_NEW MainCert;
    if (!cert->parse(buffer)) {
      delete cert;
      return {nullptr, nullptr};
    }
    return cert->getHandle();
  } catch (...) {  // out of memory
    pelmo::NoteCaught(__func__);
    return {nullptr, nullptr};
  }
}

// The callbacks run only after the whole name has parsed, so bad input returns 0 without calling
// them. primaryFn may be null. An exception during the callbacks also gives 0, though some of them
// may already have run.
PELMO_EXPORT int pelmoParseCertName(PelmoBuffer_C name, PelmoStringFn primaryFn, void* primaryContext,
                                    PelmoStringFn valueFn, void* valueContext, PelmoStringFn nameFn,
                                    void* nameContext) {
  try {
    NameArray names;
    if (!name.data || !CertParser::parseName(names, name.data, name.length)) return 0;
    if (primaryFn) {
      const EncodedString p = names.primary();
      primaryFn(primaryContext, p.text, p.length, p.asnType);
    }
    names.fillAttributes(valueFn, valueContext, nameFn, nameContext);
    return 1;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return 0;
  }
}

// 0 means different as well as null or unparsable input; the caller cannot tell these apart.
PELMO_EXPORT int pelmoCertNamesEqual(PelmoBuffer_C a, PelmoBuffer_C b) {
  try {
    NameArray first, second;
    if (!a.data || !CertParser::parseName(first, a.data, a.length)) return 0;
    if (!b.data || !CertParser::parseName(second, b.data, b.length)) return 0;
    return first.equals(second) ? 1 : 0;
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return 0;
  }
}

// Needs no try block, as createFixedStore catches exceptions itself.
PELMO_EXPORT CertStoreHandle pelmoCreateFixedStore() { return createFixedStore(); }

PELMO_EXPORT CertStoreHandle pelmoCreateZipStore(const char* name, const char* archivePath, int flags) {
  return createZipStore(name, archivePath, flags);
}

PELMO_EXPORT CertStoreHandle pelmoCreateMSStore() { return createMsStore(); }

namespace {

// Flags 8 name the Windows store (its path and name do not count), any other a ZIP store.
CertStoreHandle makeAddedStore(const AddedStore& added) {
  if (added.flags == 8) return createMsStore();
  return createZipStore(added.name.c_str(), added.path.c_str(), added.flags);
}
// Nothing reads the value: its initialiser exists to run the three installers through the comma
// operator when the library is loaded, before the exports are used.
[[maybe_unused]] const bool kFactoryInstalled =
    (setStoreFactory(&makeAddedStore), installCrlNameMap(), installOcspExchange(), true);

}  // namespace

PELMO_EXPORT CertManagerHandle pelmoGetCertManager() {
  try {
    return certManagerHandle();
  } catch (...) {
    pelmo::NoteCaught(__func__);
    return {nullptr, nullptr};
  }
}

// Only records the store; makeAddedStore builds it later from the record. Null strings become
// empty ones. Path comes before name here, the reverse of pelmoCreateZipStore.
PELMO_EXPORT void pelmoAddCertStore(const char* path, const char* name, int flags) {
  try {
    addedStores().push_back({path ? path : "", name ? name : "", flags});
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}

// Call it before the first use of CrlCache, which reads the path once in its constructor. Null or
// an empty string selects the crl directory beside the executable.
PELMO_EXPORT void pelmoSetCrlPath(const char* directory) {
  try {
    crlPath() = directory ? directory : "";
  } catch (...) {
    pelmo::NoteCaught(__func__);
  }
}
