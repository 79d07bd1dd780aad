// Named elliptic curves and their field and order sizes, taken from Crypto++'s curve table.
#include "core/cert/internal/ec_curve_sizes.h"
#include "core/base/guard.h"

#include <cryptopp/ec2n.h>
#include <cryptopp/eccrypto.h>
#include <cryptopp/ecp.h>
#include <cryptopp/filters.h>
#include <cryptopp/oids.h>

namespace qem::cert {
namespace {

bool DecodeOid(const CqemString& element, CryptoPP::OID& oid) {
  CryptoPP::StringSource source(element.GetData(), element.GetLength(), true);
  oid.BERDecode(source);
  return source.MaxRetrievable() == 0;
}

}  // namespace

bool FindEcCurveSizes(const CqemString& curveOid, EcCurveSizes& out) noexcept {
  out = EcCurveSizes();
  if (curveOid.IsEmpty()) return false;
  try {
    CryptoPP::OID oid;
    if (!DecodeOid(curveOid, oid)) return false;
    // Initialize throws for an OID that is not a curve of that field kind.
    try {
      CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> prime;
      prime.Initialize(oid);
      out.fieldBits = prime.GetCurve().GetField().GetModulus().BitCount();
      out.orderBits = prime.GetSubgroupOrder().BitCount();
      return true;
    } catch (const CryptoPP::Exception&) {}
    CryptoPP::DL_GroupParameters_EC<CryptoPP::EC2N> binary;
    binary.Initialize(oid);
    out.binaryField = true;
    out.fieldBits = binary.GetCurve().GetField().MaxElementBitLength();
    out.orderBits = binary.GetSubgroupOrder().BitCount();
    return true;
  } catch (...) {
    qem::NoteCaught(__func__);
    out = EcCurveSizes();
    return false;
  }
}

}  // namespace qem::cert
