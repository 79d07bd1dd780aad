// Symmetric ciphers of the crypto service: DES-EDE3, AES, RC2 and Serpent in ECB, CBC, CFB, OFB.
#include "platform/suite/cryptoservice/internal/service.h"

#include <crypto++/aes.h>
#include <crypto++/algparam.h>
#include <crypto++/argnames.h>
#include <crypto++/des.h>
#include <crypto++/filters.h>
#include <crypto++/modes.h>
#include <crypto++/rc2.h>
#include <crypto++/serpent.h>

namespace qemsemc {

namespace {

// Runs one symmetric encryption or decryption over a complete buffer with Crypto++. The numeric
// cipher and mode ids select a template instance, CipherInto checks key and IV, sets them and
// pumps the data through a filter into the caller's memory, and Cipher does the same into a buffer
// it allocates. Bad ids, sizes and padding end in Refuse, which the code counts on not to return.
constexpr DWORD kModeEcb = 1401;
constexpr DWORD kModeCbc = 1402;
constexpr DWORD kModeCfb = 1404;
constexpr DWORD kModeOfb = 1408;

// Crypto++ has separate types for the two directions; both are handed out as their common base, so
// the code below needs no further case.
template <template <class> class Mode, class Block>
std::unique_ptr<CryptoPP::SymmetricCipher> MakeMode(bool encrypt) {
  if (encrypt) return std::make_unique<typename Mode<Block>::Encryption>();
  return std::make_unique<typename Mode<Block>::Decryption>();
}

template <class Block>
std::unique_ptr<CryptoPP::SymmetricCipher> MakeCipher(bool encrypt, DWORD modeId) {
  switch (modeId) {
    case kModeEcb:
      return MakeMode<CryptoPP::ECB_Mode, Block>(encrypt);
    case kModeCbc:
      return MakeMode<CryptoPP::CBC_Mode, Block>(encrypt);
    case kModeCfb:
      return MakeMode<CryptoPP::CFB_Mode, Block>(encrypt);
    case kModeOfb:
      return MakeMode<CryptoPP::OFB_Mode, Block>(encrypt);
    default:
      Refuse(QEM_E_INVALID_PARAMETER);
  }
}

std::unique_ptr<CryptoPP::SymmetricCipher> MakeCipher(bool encrypt, DWORD cipherId, DWORD modeId) {
  switch (cipherId) {
    case 1304:
      return MakeCipher<CryptoPP::DES_EDE3>(encrypt, modeId);
    case 1305:
      return MakeCipher<CryptoPP::AES>(encrypt, modeId);
    case 1307:
      return MakeCipher<CryptoPP::RC2>(encrypt, modeId);
    case 1324:
      return MakeCipher<CryptoPP::Serpent>(encrypt, modeId);
    default:
      Refuse(QEM_E_INVALID_PARAMETER);
  }
}

}  // namespace

// The caller provides at least CipherRoom(data.size()) bytes at out; the result is the number
// actually written.
std::size_t CipherInto(bool encrypt, DWORD cipherId, DWORD modeId, const Bytes& key,
                       const Bytes& iv, std::span<const BYTE> data, BYTE* out) {
  const auto cipher = MakeCipher(encrypt, cipherId, modeId);
  // Checked here because SetKey would throw for a wrong length, outside the try block below.
  if (!cipher->IsValidKeyLength(key.size())) Refuse(QEM_E_INVALID_PARAMETER);
  // CMS uses RC2 with as many effective key bits as the key has (RFC 3370 4.3.1).
  CryptoPP::AlgorithmParameters params = CryptoPP::MakeParameters(
      CryptoPP::Name::EffectiveKeyLength(), static_cast<int>(key.size() * 8), false);
  if (modeId != kModeEcb) {
    // The IV is one block: 8 bytes for DES-EDE3 and RC2, 16 for AES and Serpent.
    if (iv.size() != cipher->IVSize()) Refuse(QEM_E_INVALID_PARAMETER);
    params(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv.data(), iv.size()));
  }
  // The effective key length is passed for all four ciphers. The false given to MakeParameters
  // keeps those that do not use it from throwing.
  cipher->SetKey(key.data(), key.size(), params);

  // Padding adds 1 to 16 bytes with AES: 15 bytes become 16, and 16 become 32. CFB and OFB keep
  // the length.
  const bool padded = modeId == kModeEcb || modeId == kModeCbc;
  try {
    // The filter takes ownership of the sink and deletes it, so the total below must be read while
    // the filter still exists.
    auto* sink = new CryptoPP::ArraySink(out, CipherRoom(data.size()));
    CryptoPP::StreamTransformationFilter filter(*cipher, sink,
                                                padded
                                                    ? CryptoPP::BlockPaddingSchemeDef::PKCS_PADDING
                                                    : CryptoPP::BlockPaddingSchemeDef::NO_PADDING);
    filter.Put(data.data(), data.size());
    // Flushes the last block; on decryption the padding is checked and removed here.
    filter.MessageEnd();
    return static_cast<std::size_t>(sink->TotalPutLength());
  } catch (const CryptoPP::InvalidCiphertext&) {
    Refuse(QEM_E_INVALID_PARAMETER);  // bad padding or a length that is no multiple of the block
  }
}

Bytes Cipher(bool encrypt, DWORD cipherId, DWORD modeId, const Bytes& key, const Bytes& iv,
             std::span<const BYTE> data) {
  // Allocates the greatest possible size first, then cuts to the bytes written.
  Bytes out(CipherRoom(data.size()));
  out.resize(CipherInto(encrypt, cipherId, modeId, key, iv, data, out.data()));
  return out;
}

}  // namespace qemsemc
