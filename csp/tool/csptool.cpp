// csptool: uses the provider "Quillbox CSP" through CryptoAPI as an application does.
//
//   csptool list                                      one line "#i; CN" per card certificate
//   csptool algorithms                                one line per PP_ENUMALGS entry: id, name
//   csptool sign CONTAINER sha1|sha256|md5 IN OUT [PIN]  the signature, CryptoAPI byte order (the
//                                                     PIN: PP_KEYEXCHANGE_PIN, for a logon process)
//   csptool sign CONTAINER ssl3 HASH36 OUT            the 36 bytes of HASH36 signed as they are
//   csptool decrypt CONTAINER BLOB IVHEX IN OUT [N]   a SIMPLEBLOB's 3DES key deciphers IN (CBC),
//                                                     the first N bytes in one call, the rest in a
//                                                     second (N: all but the last block); a PIN
//                                                     after N goes as PP_KEYEXCHANGE_PIN
//   csptool export CONTAINER KEYBLOB [CERT]           the PUBLICKEYBLOB (and the certificate)
//   csptool container CONTAINER [PIN]                 the context's PP_CONTAINER (a logon
//                                                     process: the card's logon container)
//
// 0 on success; 1 for a usage error; 2 when a call fails (its name and code on stderr).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/certstore/crypt_provider.h"
#include "platform/os/last_error.h"

namespace {

// Each subcommand maps to one function that opens a Context on the provider, makes its CryptoAPI
// calls and writes the result to a file or to standard output. Check turns a FALSE result into a
// Failure, which unwinds to main and becomes exit code 2. Functions that hold a key or hash handle
// across a failing call keep the result and error, destroy the handle, and then throw. Where a PIN
// is given, it is set on the context before the operation that may need the card's private key.
// Output files are written last, after the cryptographic calls have succeeded.
constexpr char kProvider[] = "Quillbox CSP";

// Thrown for failed file operations and a wrong input length as well as for failed API calls, so
// code may be picked by this tool rather than read from GetLastError.
struct Failure {
  std::string call;
  DWORD code;
};

// Must wrap the API call directly: any call made in between could replace the thread's last error
// before it is read here.
void Check(BOOL ok, const char* call) {
  if (!ok) throw Failure{call, GetLastError()};
}

// Binary mode keeps every byte as stored, which hashes, blobs and ciphertext depend on. An empty
// file gives an empty string, not a failure.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{"open " + path, ERROR_FILE_NOT_FOUND};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An open that failed needs no check of its own: writing to a failed stream leaves it failed, so
// the test after the write catches both cases.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Failure{"write " + path, ERROR_WRITE_FAULT};
}

// A context that is released when it goes.
class Context {
 public:
  // If acquiring fails, Check throws out of the constructor and the destructor does not run, so a
  // handle that was never obtained is not released.
  Context(const char* container, DWORD flags) {
    Check(CryptAcquireContextA(&m_handle, container, kProvider, PROV_RSA_FULL, flags),
          "CryptAcquireContext");
  }
  ~Context() { (void)CryptReleaseContext(m_handle, 0); }
  // A copy would release the same provider handle a second time.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  HCRYPTPROV Get() const { return m_handle; }

 private:
  HCRYPTPROV m_handle = 0;
};

// Needs no container, hence the null name with CRYPT_VERIFYCONTEXT. CRYPT_FIRST starts the
// enumeration and 0 in later passes continues it; both passes must use the same context, which
// holds the position.
int List() {
  Context context(nullptr, CRYPT_VERIFYCONTEXT);
  char name[256];
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    // The call overwrites length with the size of the returned name, so it is set back to the full
    // buffer size on each pass.
    DWORD length = sizeof name;
    if (!CryptGetProvParam(context.Get(), PP_ENUMCONTAINERS, reinterpret_cast<BYTE*>(name), &length,
                           flags)) {
      // The end of the list arrives as a failed call with this code; any other code is a real
      // failure.
      if (GetLastError() == ERROR_NO_MORE_ITEMS) return 0;
      throw Failure{"CryptGetProvParam", GetLastError()};
    }
    std::cout << name << "\n";
  }
}

int Algorithms() {
  Context context(nullptr, CRYPT_VERIFYCONTEXT);
  for (DWORD flags = CRYPT_FIRST;; flags = 0) {
    // Holds one PROV_ENUMALGS: three 4-byte fields (id, bit length, name length) and a 20-byte
    // name, 32 bytes in all.
    BYTE entry[32] = {};
    DWORD length = sizeof entry;
    if (!CryptGetProvParam(context.Get(), PP_ENUMALGS, entry, &length, flags)) {
      if (GetLastError() == ERROR_NO_MORE_ITEMS) return 0;
      throw Failure{"CryptGetProvParam", GetLastError()};
    }
    ALG_ID id = 0;
    // Copied out because a byte array need not be aligned for an ALG_ID.
    std::memcpy(&id, entry, sizeof id);
    char line[64];
    // The name starts after the three 4-byte fields, at 3 * 4 = 12.
    std::snprintf(line, sizeof line, "0x%04X %s", id, reinterpret_cast<const char*>(entry + 12));
    std::cout << line << "\n";
  }
}

// The result 0 means an unknown name; main tests for it and falls through to the usage text.
ALG_ID Algorithm(const std::string& name) {
  if (name == "sha1") return CALG_SHA1;
  if (name == "sha256") return CALG_SHA_256;
  if (name == "md5") return CALG_MD5;
  if (name == "ssl3") return CALG_SSL3_SHAMD5;
  return 0;
}

int Sign(const std::string& container, ALG_ID algorithm, const std::string& in,
         const std::string& out, const char* pin) {
  Context context(container.c_str(), 0);
  if (pin)
    Check(CryptSetProvParam(context.Get(), PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(pin), 0),
          "CryptSetProvParam");
  HCRYPTHASH hash = 0;
  Check(CryptCreateHash(context.Get(), algorithm, 0, 0, &hash), "CryptCreateHash");
  const std::string data = ReadFile(in);
  // This hash object is given its value instead of computing one: 16 bytes of MD5 followed by 20
  // of SHA-1, which makes the 36 checked below.
  if (algorithm == CALG_SSL3_SHAMD5) {
    if (data.size() != 36) throw Failure{"the SSL3 hash is not 36 bytes", NTE_BAD_LEN};
    Check(CryptSetHashParam(hash, HP_HASHVAL, reinterpret_cast<const BYTE*>(data.data()), 0),
          "CryptSetHashParam");
  } else {
    Check(CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()), 0),
          "CryptHashData");
  }
  DWORD length = 0;
  // With a null buffer the call reports the space needed, without signing.
  Check(CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0, nullptr, &length), "CryptSignHash");
  std::string signature(length, '\0');
  // Not passed to Check, because the hash must be destroyed before a failure is thrown.
  const BOOL signedOk = CryptSignHashA(hash, AT_SIGNATURE, nullptr, 0,
                                       reinterpret_cast<BYTE*>(signature.data()), &length);
  // Saved before CryptDestroyHash, which may change the last error.
  const DWORD error = GetLastError();
  (void)CryptDestroyHash(hash);
  if (!signedOk) throw Failure{"CryptSignHash", error};
  // The second call sets length to the bytes actually written, which may be fewer than the first
  // call asked for.
  signature.resize(length);
  WriteFile(out, signature);
  return 0;
}

// Two digits make one byte: "0A1B" gives 0x0A, 0x1B. The loop ends before an unpaired last digit.
// When a pair does not start with a number, std::stoi throws, and main reports that with exit code
// 1.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

int Decrypt(const std::string& container, const std::string& blobFile, const std::string& ivHex,
            const std::string& in, const std::string& out, long firstPart, const char* pin) {
  Context context(container.c_str(), 0);
  if (pin)
    Check(CryptSetProvParam(context.Get(), PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(pin), 0),
          "CryptSetProvParam");
  const std::string blob = ReadFile(blobFile);
  HCRYPTKEY key = 0;
  Check(CryptImportKey(context.Get(), reinterpret_cast<const BYTE*>(blob.data()),
                       static_cast<DWORD>(blob.size()), 0, 0, &key),
        "CryptImportKey");
  const std::string iv = FromHex(ivHex);
  std::string data = ReadFile(in);
  std::string plain;
  // From here to the end of the block the imported key is live, so a Failure is caught just long
  // enough to destroy it.
  try {
    Check(CryptSetKeyParam(key, KP_IV, reinterpret_cast<const BYTE*>(iv.data()), 0),
          "CryptSetKeyParam");
    // Eight bytes is the 3DES block. For 24 bytes of input, no N gives 16 + 8 and N = 8 gives 8 +
    // 16; N = 100 is cut to 24, which leaves the second part empty. Input shorter than a block
    // goes wholly into the second part.
    const size_t split = firstPart < 0 ? (data.size() >= 8 ? data.size() - 8 : 0)
                                       : std::min(data.size(), static_cast<size_t>(firstPart));
    std::string first = data.substr(0, split), second = data.substr(split);
    DWORD length = static_cast<DWORD>(first.size());
    if (length) {
      // FALSE marks more data to come, so the key keeps its CBC chaining state for the second
      // call.
      Check(CryptDecrypt(key, 0, FALSE, 0, reinterpret_cast<BYTE*>(first.data()), &length),
            "CryptDecrypt");
      plain.append(first.data(), length);
    }
    length = static_cast<DWORD>(second.size());
    // TRUE ends the message: the padding is checked and removed, and length shrinks to match. A
    // last block of 8 bytes with 3 of padding yields 5, so appending must use length and not the
    // buffer size.
    Check(CryptDecrypt(key, 0, TRUE, 0, reinterpret_cast<BYTE*>(second.data()), &length),
          "CryptDecrypt");
    plain.append(second.data(), length);
  } catch (const Failure&) {
    (void)CryptDestroyKey(key);
    throw;
  }
  (void)CryptDestroyKey(key);
  WriteFile(out, plain);
  return 0;
}

// Results are chained through ok instead of Check, so that one place destroys the key whatever
// failed. Both files are written after that point, so a certificate that cannot be read leaves no
// key blob behind either.
int Export(const std::string& container, const std::string& blobFile, const char* certFile) {
  Context context(container.c_str(), 0);
  HCRYPTKEY key = 0;
  Check(CryptGetUserKey(context.Get(), AT_SIGNATURE, &key), "CryptGetUserKey");
  DWORD length = 0;
  std::string blob;
  BOOL ok = CryptExportKey(key, 0, PUBLICKEYBLOB, 0, nullptr, &length);
  if (ok) {
    blob.resize(length);
    ok = CryptExportKey(key, 0, PUBLICKEYBLOB, 0, reinterpret_cast<BYTE*>(blob.data()), &length);
  }
  std::string certificate;
  if (ok && certFile) {
    length = 0;
    ok = CryptGetKeyParam(key, KP_CERTIFICATE, nullptr, &length, 0);
    certificate.resize(length);
    ok = ok && CryptGetKeyParam(key, KP_CERTIFICATE, reinterpret_cast<BYTE*>(certificate.data()),
                                &length, 0);
  }
  // Read before CryptDestroyKey can replace it.
  const DWORD error = GetLastError();
  (void)CryptDestroyKey(key);
  if (!ok) throw Failure{"CryptExportKey", error};
  WriteFile(blobFile, blob);
  if (certFile) WriteFile(certFile, certificate);
  return 0;
}

// The PIN goes in before the query because, as for a logon process, it can affect which container
// the context reports.
int ShowContainer(const std::string& container, const char* pin) {
  Context context(container.c_str(), 0);
  if (pin)
    Check(CryptSetProvParam(context.Get(), PP_KEYEXCHANGE_PIN, reinterpret_cast<const BYTE*>(pin), 0),
          "CryptSetProvParam");
  DWORD length = 0;
  Check(CryptGetProvParam(context.Get(), PP_CONTAINER, nullptr, &length, 0), "CryptGetProvParam");
  std::string name(length, '\0');
  if (length)
    Check(CryptGetProvParam(context.Get(), PP_CONTAINER, reinterpret_cast<BYTE*>(name.data()),
                            &length, 0),
          "CryptGetProvParam");
  // c_str() stops the output at the terminating zero, which the reported length includes; printing
  // the string itself would write that zero too.
  std::cout << name.c_str() << "\n";
  return 0;
}

int Usage() {
  std::cerr << "usage: csptool list | sign CONTAINER sha1|sha256|md5|ssl3 IN OUT |"
               " decrypt CONTAINER BLOB IVHEX IN OUT [N] | export CONTAINER KEYBLOB [CERT]\n";
  return 1;
}

}  // namespace

// Each form is recognised by its argument count and first word together, so a known command with
// the wrong number of arguments ends in Usage.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 1 && args[0] == "list") return List();
    if (args.size() == 1 && args[0] == "algorithms") return Algorithms();
    if ((args.size() == 5 || args.size() == 6) && args[0] == "sign" && Algorithm(args[2]))
      return Sign(args[1], Algorithm(args[2]), args[3], args[4],
                  args.size() == 6 ? args[5].c_str() : nullptr);
    // The PIN is positional and needs N before it. Passing -1 as N keeps the default split, since
    // a negative value is what an omitted N becomes.
    if (args.size() >= 6 && args.size() <= 8 && args[0] == "decrypt")
      return Decrypt(args[1], args[2], args[3], args[4], args[5],
                     args.size() >= 7 ? std::stol(args[6]) : -1,
                     args.size() == 8 ? args[7].c_str() : nullptr);
    if ((args.size() == 2 || args.size() == 3) && args[0] == "container")
      return ShowContainer(args[1], args.size() == 3 ? args[2].c_str() : nullptr);
    if ((args.size() == 3 || args.size() == 4) && args[0] == "export")
      return Export(args[1], args[2], args.size() == 4 ? args[3].c_str() : nullptr);
    return Usage();
  } catch (const Failure& failure) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", failure.code);
    std::cerr << "csptool: " << failure.call << " failed: " << code << "\n";
    // Bad numbers from std::stol or std::stoi land here and count as usage errors, apart from the
    // failed calls above.
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "csptool: " << e.what() << "\n";
    return 1;
  }
}
