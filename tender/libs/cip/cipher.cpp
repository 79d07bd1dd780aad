/*
 * Makes CBC ciphers from object identifiers and supplies random bytes. createCipher() looks the
 * identifier up in kEntries and returns a CipherFunc as a plain pointer together with kTable,
 * whose functions cast it back. The holder sets a key and IV before processing and ends the object
 * through the table's last function. The random part keeps one pool for the process, which
 * addEntropy() stirs and fill() hashes together with fresh kernel bytes.
 */
#include "tender/libs/cip/cipher.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <cryptopp/des.h>
#include <cryptopp/modes.h>
#include <cryptopp/rc2.h>
#include <cryptopp/sha.h>

#include "tender/libs/util/ref_counted.h"

namespace pelmo {
namespace {

// Rc2 and Rc2Forty use the same Crypto++ class; they differ in how setKeyWithIV() keys it.
enum class Kind { DesEde3, Rc2, Rc2Forty };

class CipherFunc : public CountedAllocation {
 public:
  CipherFunc(Kind kind, int direction) : m_kind(kind) {
    touchNewCounter();
    switch (kind) {
      case Kind::DesEde3:
        if (direction == 0) m_cipher = std::make_unique<CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Encryption>();
        else m_cipher = std::make_unique<CryptoPP::CBC_Mode<CryptoPP::DES_EDE3>::Decryption>();
        m_name = direction == 0 ? "CBC_DED_EDE3::Encryption" : "CBC_DED_EDE3::Decryption";
        break;
      case Kind::Rc2:
        m_cipher = std::make_unique<CryptoPP::CBC_Mode<CryptoPP::RC2>::Decryption>();
        m_name = "RC2_CBC ::Decryption";
        break;
      case Kind::Rc2Forty:
        m_cipher = std::make_unique<CryptoPP::CBC_Mode<CryptoPP::RC2>::Decryption>();
        m_name = "RC2_CBC_40::Decryption";
        break;
    }
  }
  ~CipherFunc() = default;

  const char* name() const { return m_name; }

  // what selects a length in bytes: 0 the smallest key, 1 the largest, 2 the default, 3 the IV;
  // other values give 0. Rc2Forty answers 5 for the default because Crypto++ would report that of
  // ordinary RC2.
  int info(int what) const {
    if (!m_cipher) return 0;
    switch (what) {
      case 0: return static_cast<int>(m_cipher->MinKeyLength());
      case 1: return static_cast<int>(m_cipher->MaxKeyLength());
      case 2: return m_kind == Kind::Rc2Forty ? 5 : static_cast<int>(m_cipher->DefaultKeyLength());
      case 3: return static_cast<int>(m_cipher->IVSize());
      default: return 0;
    }
  }

  // The IV comes without a length, so the caller must supply a whole block, 8 bytes for these
  // ciphers. A key length that Crypto++ refuses throws there and comes back as false.
  bool setKeyWithIV(const unsigned char* key, int keyLength, const unsigned char* iv) {
    if (!m_cipher || !key || keyLength < 0 || !iv) return false;
    try {
      if (m_kind == Kind::Rc2Forty) {
        // Only the first five key bytes count: a 16-byte key is cut to five, a 4-byte key is
        // refused.
        if (keyLength < 5) return false;
        m_cipher->SetKey(key, 5,
                         CryptoPP::MakeParameters(CryptoPP::Name::IV(), CryptoPP::ConstByteArrayParameter(iv, 8))(
                             CryptoPP::Name::EffectiveKeyLength(), 40));
      } else {
        m_cipher->SetKeyWithIV(key, static_cast<size_t>(keyLength), iv);
      }
      m_keyed = true;
      return true;
    } catch (const CryptoPP::Exception&) {
      // After a key that Crypto++ rejected, process() leaves data untouched until a new key is
      // accepted.
      m_keyed = false;
      return false;
    }
  }

  void process(unsigned char* data, int length) {
    // An unkeyed cipher or a partial block would give output nobody can read back.
    if (!m_cipher || !m_keyed || !data || length <= 0 || length % static_cast<int>(m_cipher->MandatoryBlockSize()))
      return;
    // Works in place and adds or strips no padding. CBC chaining carries on between calls, so 16
    // bytes followed by 8 give the same result as 24 at once.
    m_cipher->ProcessString(data, static_cast<size_t>(length));
  }

 private:
  Kind m_kind;
  std::unique_ptr<CryptoPP::SymmetricCipher> m_cipher;
  const char* m_name = "";
  bool m_keyed = false;
};

CipherFunc* of(void* object) { return static_cast<CipherFunc*>(object); }

const char* cipherName(void* o) { return o ? of(o)->name() : ""; }
int cipherInfo(void* o, int what) { return o ? of(o)->info(what) : 0; }
unsigned char cipherSetKeyWithIV(void* o, const unsigned char* key, int keyLength, const unsigned char* iv) {
  return o && of(o)->setKeyWithIV(key, keyLength, iv) ? 1 : 0;
}
void cipherProcess(void* o, unsigned char* data, int length) {
  if (o) of(o)->process(data, length);
}
void cipherDestroy(void* o) { delete of(o); }

// Filled by position, so the order must stay that of the fields of CipherFunctions.
const CipherFunctions kTable = {cipherName, cipherInfo, cipherSetKeyWithIV, cipherProcess, cipherDestroy};

struct Entry {
  const char* oid;
  Kind kind;
};
const Entry kEntries[] = {
    {"1.2.840.113549.3.7", Kind::DesEde3},
    {"1.2.840.113549.1.12.1.3", Kind::DesEde3},
    {"1.2.840.113549.3.2.1234", Kind::Rc2},
    {"1.2.840.113549.3.2", Kind::Rc2Forty},
    {"1.2.840.113549.1.12.1.6", Kind::Rc2Forty},
};

struct Pool {
  unsigned char state[32] = {};
  unsigned long long counter = 0;
};
Pool& pool() {
  static Pool p;
  return p;
}

bool kernelRandom(unsigned char* out, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    // getrandom() may deliver fewer bytes than asked for, so the loop goes on from done; a call
    // interrupted by a signal is repeated.
    const ssize_t n = getrandom(out + done, length - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

void wipe(void* data, std::size_t length) {
  if (!data) return;
  // volatile keeps the compiler from dropping these writes as dead stores when the memory is freed
  // right afterwards.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  while (length--) *p++ = 0;
}

CipherHandle createCipher(const OIDVector& algorithm, int direction) {
  for (const Entry& e : kEntries) {
    // The first matching entry decides. After a match each refusal still returns the table, which
    // tells it apart from an unknown identifier.
    if (OIDVector::fromDotted(e.oid) != algorithm) continue;
    if (direction != 0 && direction != 1) return {nullptr, &kTable};
    if (e.kind != Kind::DesEde3 && direction == 0) return {nullptr, &kTable};
    try {
      return {PELMO_NEW CipherFunc(e.kind, direction), &kTable};
    } catch (const std::bad_alloc&) {
      return {nullptr, &kTable};
    }
  }
  return {nullptr, nullptr};
}

CipherHandle createCipher(PelmoOid_C algorithm, int direction) {
  return createCipher(OIDVector(algorithm.components, algorithm.count), direction);
}

namespace CipherRandom {

int fill(void* buffer, std::size_t length) {
  // Asking for nothing succeeds even with a null buffer.
  if (length == 0) return 0;
  if (!buffer) return -1;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  // Every block is SHA-256 over fresh kernel bytes, the pool and a counter: the output is never
  // weaker than the kernel's, whatever went into the pool.
  std::unique_ptr<unsigned char[]> staged(new unsigned char[length]);
  std::size_t done = 0;
  // Each round yields up to 32 bytes: a length of 70 takes three rounds of 32, 32 and 6. They
  // collect in staged, so a kernel failure in the third round has not touched the caller's buffer.
  while (done < length) {
    unsigned char fresh[32];
    if (!kernelRandom(fresh, sizeof fresh)) {
      wipe(staged.get(), length);
      return -1;
    }
    Pool& p = pool();
    ++p.counter;
    unsigned char digest[32];
    CryptoPP::SHA256 sha;
    sha.Update(fresh, sizeof fresh);
    sha.Update(p.state, sizeof p.state);
    sha.Update(reinterpret_cast<const unsigned char*>(&p.counter), sizeof p.counter);
    sha.Final(digest);
    const std::size_t n = std::min<std::size_t>(sizeof digest, length - done);
    std::memcpy(staged.get() + done, digest, n);
    done += n;
    wipe(fresh, sizeof fresh);
    wipe(digest, sizeof digest);
  }
  std::memcpy(out, staged.get(), length);
  wipe(staged.get(), length);
  return 0;
}

void addEntropy(const void* data, std::size_t length) {
  if (!data || length == 0) return;
  Pool& p = pool();
  CryptoPP::SHA256 sha;
  sha.Update(p.state, sizeof p.state);
  sha.Update(static_cast<const unsigned char*>(data), length);
  // The new state is the hash of the old state and the data, so earlier contributions still have
  // their effect.
  sha.Final(p.state);
}

}  // namespace CipherRandom
}  // namespace pelmo
