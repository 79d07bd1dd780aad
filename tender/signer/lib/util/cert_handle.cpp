// Certificate handle assignment.
#include "tender/signer/lib/util/cert_handle.h"

namespace tenmark {

// Moves a handle to another object: the old one is released through its own table before the copy
// overwrites that table.
CertHandle& assignCertHandle(CertHandle& target, const CertHandle& other) {
  if (target.object == other.object) return target;
  if (target.functions && target.functions->release) target.functions->release(target.object);
  target = other;
  if (target.functions && target.functions->addRef) target.functions->addRef(target.object);
  return target;
}

}  // namespace tenmark
