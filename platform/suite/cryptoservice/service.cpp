// The twelve exports of the crypto service, each behind one guard that turns failures into codes.
#include "platform/suite/cryptoservice/crypto_service.h"

#include <crypto++/cryptlib.h>
#include <crypto++/osrng.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <span>

#include "platform/suite/cryptoservice/internal/service.h"
#include "platform/os/fault.h"

using qemsemc::Bytes;
using qemsemc::ByteSink;
using qemsemc::ByteSource;
using qemsemc::ByteString;

namespace {

// Runs the body of an export and turns whatever it throws into a status, since no exception may
// leave an extern "C" function that is called from elsewhere. where is a default argument so that
// it is taken at the Guard call in the export, not in here.
template <class F>
DWORD Guard(F&& body, platform::CallSite where = platform::CallSite::current()) noexcept {
  try {
    return body();
  } catch (const qemsemc::Refusal& refusal) {
    // An expected refusal goes back as it is, without passing through platform::Caught.
    return refusal.status;
  } catch (const std::bad_alloc&) {
    return platform::Caught(where.function_name(), QEM_E_MEMORY);
  } catch (const CryptoPP::BERDecodeErr&) {
    return QEM_E_INVALID_PARAMETER;  // a key or parameter that does not decode
  } catch (const CryptoPP::InvalidArgument&) {
    return QEM_E_INVALID_PARAMETER;
  } catch (...) {
    return platform::Caught(where.function_name(), QEM_E_EXCEPTION);
  }
}

// The bytes of a source: its span when it hands one out (no copy), else read one at a time.
class Input {
 public:
  explicit Input(ByteSource* source) {
    if (!source) qemsemc::Refuse(QEM_E_NULL_POINTER);
    DWORD count = 0;
    // The span borrows the source's memory, so the source must outlive this object and stay
    // unchanged while View() is in use.
    if (const BYTE* rest = source->TakeRest(&count)) {
      m_bytes = {rest, count};
      return;
    }
    // GetSize serves only to reserve room; the loop takes bytes until Get answers something other
    // than QEM_S_OK.
    m_copy.reserve(source->GetSize());
    for (BYTE b; source->Get(b) == QEM_S_OK;) m_copy.push_back(b);
    m_bytes = m_copy;
  }
  // Copying is off because m_bytes may point into m_copy, and a copied span would still point into
  // the first object's buffer.
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  std::span<const BYTE> View() const noexcept { return m_bytes; }

 private:
  qemsemc::Bytes m_copy;
  std::span<const BYTE> m_bytes;
};

Bytes ReadAll(ByteSource* source) {
  const Input input(source);
  return Bytes(input.View().begin(), input.View().end());
}

Bytes Borrow(const ByteString* string) {
  if (!string) qemsemc::Refuse(QEM_E_NULL_POINTER);
  // An empty string is valid input and gives no bytes, while a null string pointer is refused
  // above.
  if (!string->data || string->length == 0) return {};
  return Bytes(string->data, string->data + string->length);
}

void WriteOut(ByteSink* sink, const Bytes& bytes) { sink->Write(bytes.data(), bytes.size()); }

// A cipher call; the output goes straight into the sink's room where it offers some.
void Crypt(bool encrypt, DWORD cipherId, DWORD modeId, ByteSource* key, ByteSource* iv,
           ByteSource* data, ByteSink* out) {
  // All three inputs are read before the sink is asked for room, so a null key or iv is refused
  // with the sink untouched.
  const Input input(data);
  const Bytes keyBytes = ReadAll(key);
  const Bytes ivBytes = ReadAll(iv);
  // Room is asked for the greatest possible output, 132 bytes for 100 of input, and Commit then
  // reports the length really written. A sink that answers null gets the result through a
  // temporary buffer.
  if (BYTE* room = out->Room(qemsemc::CipherRoom(input.View().size()))) {
    out->Commit(
        qemsemc::CipherInto(encrypt, cipherId, modeId, keyBytes, ivBytes, input.View(), room));
    return;
  }
  WriteOut(out, qemsemc::Cipher(encrypt, cipherId, modeId, keyBytes, ivBytes, input.View()));
}

// Fills an out string with a malloc block (zero byte behind the data) that its owner frees;
// the block it held before is freed here, a view is just dropped.
void Deliver(ByteString* out, const std::string& text) {
  // The text is optional; Verify passes null here for the exports without a detail argument.
  if (!out) return;
  // The new block is allocated before the old one is freed, so running out of memory leaves out as
  // it was.
  auto* block = static_cast<BYTE*>(std::malloc(text.size() + 1));
  if (!block) throw std::bad_alloc();
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = 0;
  // A capacity above zero marks a block this string owns. After "RSA" the length is 3 and the
  // capacity 4, as the zero byte counts only in the latter.
  if (out->capacity > 0) std::free(out->data);
  out->data = block;
  out->length = static_cast<DWORD>(text.size());
  out->capacity = static_cast<LONG>(text.size() + 1);
}

// The hash of an RSA PKCS#1 signature id, or of an ECDSA one with its form.
struct SignatureKind {
  DWORD digestId = 0;
  bool rsa = false;
  bool plain = false;
};

// Splits a signature id into hash, key type and encoding: 1209 gives {1216, true, false}, which is
// SHA-256 with RSA, and 1242 gives {1216, false, true}, the same hash with ECDSA as r||s.
SignatureKind Classify(DWORD algorithmId) {
  switch (algorithmId) {
    case 1201:
      return {1211, true, false};
    case 1202:
      return {1212, true, false};
    case 1203:
      return {1213, true, false};
    case 1204:
      return {1214, true, false};
    case 1205:
      return {1215, true, false};
    case 1209:
      return {1216, true, false};
    case 1210:
      return {1217, true, false};
    case 1229:
      return {1218, true, false};
    case 1248:
      return {1246, true, false};
    case 1232:
      return {1212, false, false};
    case 1234:
      return {1246, false, false};
    case 1235:
      return {1216, false, false};
    case 1236:
      return {1217, false, false};
    case 1237:
      return {1218, false, false};
    case 1240:
      return {1212, false, true};
    case 1241:
      return {1246, false, true};
    case 1242:
      return {1216, false, true};
    case 1243:
      return {1217, false, true};
    case 1244:
      return {1218, false, true};
    // RIPEMD-160 with ECDSA is accepted in the plain form only; there is no DER id for it.
    case 1245:
      return {1211, false, true};
    // Refuse does not return, so this case cannot fall into the default.
    case 1249:
      qemsemc::Refuse(QEM_E_NOT_SUPPORTED);  // RIPEMD-160 under ISO 9796-2 only
    default:
      qemsemc::Refuse(QEM_E_INVALID_PARAMETER);
  }
}

DWORD Verify(DWORD algorithmId, ByteSource* data, ByteSource* signature, ByteSource* publicKey,
             LONG* schemeKind, ByteString* detail) {
  // The id and the scheme are judged before any source is read, so a refused call consumes no
  // input.
  const SignatureKind kind = Classify(algorithmId);
  const LONG scheme = schemeKind ? *schemeKind : qemsemc::kSchemeAny;
  if (scheme < qemsemc::kSchemeAny || scheme > qemsemc::kSchemeIso9796Dinsig)
    qemsemc::Refuse(QEM_E_INVALID_PARAMETER);
  if (kind.rsa && scheme == qemsemc::kSchemeIso9796Dinsig) qemsemc::Refuse(QEM_E_NOT_SUPPORTED);
  const Input message(data);
  const Bytes value = ReadAll(signature);
  const Bytes key = ReadAll(publicKey);
  std::string text;
  DWORD status;
  if (kind.rsa) {
    status = qemsemc::VerifyRsaPkcs1(kind.digestId, message.View(), value, key, text);
    // Tells the caller which scheme matched, and only after a successful RSA check; otherwise the
    // value passed in stays.
    if (status == QEM_S_OK && schemeKind) *schemeKind = qemsemc::kSchemePkcs1;
  } else {
    status = qemsemc::VerifyEcdsa(kind.digestId, kind.plain, message.View(), value, key, text);
  }
  // The detail is delivered for a signature that fails as well, so the caller can still show the
  // key's type and size. A refusal skips this step and leaves the string alone.
  Deliver(detail, text);
  return status;
}

}  // namespace

extern "C" {

QEMSEMC_API DWORD qemDigest(DWORD digestId, ByteSource* data, ByteSink* out) {
  return Guard([&] {
    if (!out) qemsemc::Refuse(QEM_E_NULL_POINTER);
    const Input bytes(data);
    WriteOut(out, qemsemc::Digest(digestId, bytes.View().data(), bytes.View().size()));
    return QEM_S_OK;
  });
}

QEMSEMC_API DWORD qemDigestFile(DWORD digestId, qemsemc::FileSource* file, LONG start, LONG length,
                                ByteSink* out) {
  return Guard([&] {
    if (!file || !out) qemsemc::Refuse(QEM_E_NULL_POINTER);
    // The hash is made first, so an unknown digest id is refused before the file is touched.
    const auto hash = qemsemc::MakeHash(digestId);
    if (!hash) qemsemc::Refuse(QEM_E_INVALID_PARAMETER);
    DWORD size = 0;
    if (file->GetSize(&size) != QEM_S_OK) qemsemc::Refuse(QEM_E_EXCEPTION);
    // -1 stands for the default in both arguments: the beginning for start, the rest of the file
    // for length. With a size of 1000, start 200 and length -1 hash 800 bytes.
    const DWORD from = start == -1 ? 0 : static_cast<DWORD>(start);
    if ((start < 0 && start != -1) || (length < 0 && length != -1) || from > size)
      qemsemc::Refuse(QEM_E_INVALID_PARAMETER);
    const DWORD count = length == -1 ? size - from : static_cast<DWORD>(length);
    // Compares with size - from rather than adding from + count, which could overflow. The check
    // of from against size above keeps the subtraction from wrapping.
    if (count > size - from) qemsemc::Refuse(QEM_E_INVALID_PARAMETER);
    if (file->SeekTo(from) != QEM_S_OK) qemsemc::Refuse(QEM_E_EXCEPTION);
    Bytes buffer(64 * 1024);
    for (DWORD left = count; left > 0;) {
      DWORD read = 0;
      const DWORD want = left < buffer.size() ? left : static_cast<DWORD>(buffer.size());
      // A short read is fine and the loop asks again. Zero bytes would loop forever, and more than
      // want would run past the buffer and wrap left.
      if (file->Read(buffer.data(), want, &read) != QEM_S_OK || read == 0 || read > want) {
        qemsemc::Refuse(QEM_E_EXCEPTION);
      }
      hash->Update(buffer.data(), read);
      left -= read;
    }
    // The sink is written only after the whole range has been read, so a failed read leaves no
    // partial output.
    Bytes digest(hash->DigestSize());
    hash->Final(digest.data());
    WriteOut(out, digest);
    return QEM_S_OK;
  });
}

QEMSEMC_API DWORD qemRandom(ByteSink* out, DWORD count) {
  return Guard([&] {
    if (!out) qemsemc::Refuse(QEM_E_NULL_POINTER);
    Bytes bytes(count);
    // false selects the system's non-blocking source. A failure throws, and the guard answers
    // QEM_E_EXCEPTION before anything reaches the sink.
    CryptoPP::OS_GenerateRandomBlock(false, bytes.data(), bytes.size());
    WriteOut(out, bytes);
    return QEM_S_OK;
  });
}

// key and iv must both be non-null for each mode, because Crypt reads them through ReadAll; an iv
// with no bytes is passed on as empty.
QEMSEMC_API DWORD qemEncrypt(DWORD cipherId, DWORD modeId, ByteSource* key, ByteSource* iv,
                             ByteSource* data, ByteSink* out) {
  return Guard([&] {
    if (!out) qemsemc::Refuse(QEM_E_NULL_POINTER);
    Crypt(true, cipherId, modeId, key, iv, data, out);
    return QEM_S_OK;
  });
}

QEMSEMC_API DWORD qemDecrypt(DWORD cipherId, DWORD modeId, ByteSource* key, ByteSource* iv,
                             ByteSource* data, ByteSink* out) {
  return Guard([&] {
    if (!out) qemsemc::Refuse(QEM_E_NULL_POINTER);
    Crypt(false, cipherId, modeId, key, iv, data, out);
    return QEM_S_OK;
  });
}

QEMSEMC_API DWORD qemRSAEncrypt(ByteSource* data, ByteSource* publicKey, ByteSink* out) {
  return Guard([&] {
    if (!out) qemsemc::Refuse(QEM_E_NULL_POINTER);
    // Read in a statement of its own so that data is consumed before publicKey; the order of two
    // reads among call arguments would be unspecified.
    const Bytes plain = ReadAll(data);
    WriteOut(out, qemsemc::RsaEncryptPkcs1(ReadAll(publicKey), plain));
    return QEM_S_OK;
  });
}

QEMSEMC_API DWORD qemRSADecrypt(ByteSource*, ByteSource*, ByteSink*) {
  return QEM_E_NOT_SUPPORTED;
}

QEMSEMC_API DWORD qemVerifySignature(DWORD algorithmId, ByteSource* data, ByteSource* signature,
                                     ByteSource* publicKey) {
  return Guard([&] { return Verify(algorithmId, data, signature, publicKey, nullptr, nullptr); });
}

QEMSEMC_API DWORD qemVerifySignature1(DWORD algorithmId, ByteSource* data, ByteSource* signature,
                                      ByteSource* publicKey, LONG* schemeKind) {
  return Guard(
      [&] { return Verify(algorithmId, data, signature, publicKey, schemeKind, nullptr); });
}

QEMSEMC_API DWORD qemVerifySignature2(DWORD algorithmId, ByteSource* data, ByteSource* signature,
                                      ByteSource* publicKey, LONG* schemeKind, ByteString* detail) {
  return Guard([&] { return Verify(algorithmId, data, signature, publicKey, schemeKind, detail); });
}

QEMSEMC_API DWORD qemVerifySignaturePSS(const ByteString* algorithm, const ByteString* data,
                                        const ByteString* signature, const ByteString* publicKey) {
  return Guard([&] {
    // algorithm is the complete DER AlgorithmIdentifier, from which the hash, the MGF1 hash and
    // the salt length come, so this export takes no algorithm id.
    return qemsemc::VerifyRsaPss(Borrow(algorithm), Borrow(data), Borrow(signature),
                                 Borrow(publicKey));
  });
}

QEMSEMC_API DWORD qemKeyFlags(const ByteString* publicKey, DWORD* descriptor, DWORD* value,
                              ByteString* text) {
  return Guard([&] {
    if (!descriptor || !value) qemsemc::Refuse(QEM_E_NULL_POINTER);
    const qemsemc::KeyFacts facts = qemsemc::DescribeKey(Borrow(publicKey));
    // Deliver is the last step that can throw, so it runs before the two numbers are stored; when
    // it fails, the caller's values are unchanged.
    Deliver(text, facts.text);
    *descriptor = facts.descriptor;
    *value = facts.value;
    return QEM_S_OK;
  });
}

}  // extern "C"
