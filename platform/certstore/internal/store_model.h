// The records behind store handles and certificate contexts, shared by the store's .cpp files.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/certstore/cert_store.h"
#include "platform/certstore/internal/store_file.h"
#include "platform/os/handles.h"

namespace platform::certstore {

using Bytes = std::vector<BYTE>;

class KeyContainer;

// A certificate's CERT_INFO with the buffers its pointers point into; built once per certificate.
class DecodedCertificate final {
 public:
  // Null when the bytes are not exactly one DER certificate.
  static std::shared_ptr<const DecodedCertificate> Decode(const BYTE* der, DWORD size);

  DecodedCertificate(const DecodedCertificate&) = delete;
  DecodedCertificate& operator=(const DecodedCertificate&) = delete;

  const CERT_INFO& Info() const { return m_info; }
  const Bytes& Subject() const { return m_subject; }
  const Bytes& Issuer() const { return m_issuer; }

 private:
  DecodedCertificate() = default;

  CERT_INFO m_info{};
  Bytes m_serial, m_issuer, m_subject, m_signatureParameters, m_keyParameters, m_publicKey;
  std::string m_signatureOid, m_keyOid;
  std::vector<std::string> m_extensionOids;
  std::vector<Bytes> m_extensionValues;
  std::vector<CERT_EXTENSION> m_extensions;
};

// One certificate of a store: the encoding never changes; properties change under the store's
// mutex. Contexts hold it, so it outlives its removal from the store.
struct Element {
  Bytes der;
  std::shared_ptr<const DecodedCertificate> decoded;
  std::map<DWORD, Bytes> properties;        // persisted with the store
  std::map<DWORD, Bytes> memoryProperties;  // CERT_SET_PROPERTY_INHIBIT_PERSIST_FLAG
  std::shared_ptr<KeyContainer> key;        // a PFX-imported private key of this process
};

// The certificates of an open store and where they come from.
struct StoreState {
  std::mutex mutex;
  std::vector<std::shared_ptr<Element>> elements;
  std::optional<StoreLocation> location;  // none: a memory store
  bool readOnly = false;
  bool autoResync = false;
  FileStamp loaded;  // the file version the snapshot shows
};

// What a store handle stands for. The token stays in the handle table while the store is open
// or any context of it is held, so a context's hCertStore always resolves.
class StoreObject final : public HandleObject {
 public:
  explicit StoreObject(std::shared_ptr<StoreState> state) : m_state(std::move(state)) {}
  ~StoreObject() override;

  StoreState& State() { return *m_state; }
  DWORD Token() const { return m_dwToken; }
  HCERTSTORE Handle() const;

  // Puts a new store into the handle table with one open handle.
  static HCERTSTORE Insert(std::shared_ptr<StoreState> state);
  static std::shared_ptr<StoreObject> Find(HCERTSTORE handle);

  void AddOpen();
  // Closes one open handle; false when none was open (only contexts hold the store).
  bool ReleaseOpen();
  void AddContext();
  void ReleaseContext();
  // Contexts still held.
  int Contexts() const;

 private:
  // Erases the token once nothing holds the store any more. Called with m_mutex held.
  void EraseWhenUnused();

  std::shared_ptr<StoreState> m_state;
  DWORD m_dwToken = 0;
  mutable std::mutex m_mutex;
  int m_nOpens = 0;
  int m_nContexts = 0;
};

// A context handed out to callers: CERT_CONTEXT first, so a PCCERT_CONTEXT names the record.
struct ContextRecord {
  CERT_CONTEXT context{};
  int references = 1;
  std::shared_ptr<StoreObject> store;
  std::shared_ptr<Element> element;
  std::size_t position = 0;  // the element's index when handed out, for enumeration
};

// Hands out a new context of an element (the store counts it).
PCCERT_CONTEXT NewContext(const std::shared_ptr<StoreObject>& store,
                          const std::shared_ptr<Element>& element, std::size_t position);
// The live record behind a context pointer (a copy of its references), or nothing.
struct ContextView {
  std::shared_ptr<StoreObject> store;
  std::shared_ptr<Element> element;
  std::size_t position = 0;
};
std::optional<ContextView> FindContext(PCCERT_CONTEXT context);
// Drops one reference; false for an unknown pointer.
bool ReleaseContext(PCCERT_CONTEXT context);
bool DuplicateContext(PCCERT_CONTEXT context);

// A new element of a certificate; null when the bytes are no DER certificate.
std::shared_ptr<Element> NewElement(const BYTE* der, DWORD size);

// Changes the store's certificates. change() works on the element list and answers 0 or a
// Win32 error (nothing is kept then). A file-backed store runs it under the file lock on the
// file read afresh and merged into the snapshot, writes the result atomically and keeps it as the
// new snapshot; when writing fails the snapshot is reloaded from the file. Takes the state's mutex.
using ElementList = std::vector<std::shared_ptr<Element>>;
inline constexpr DWORD kUnchanged = 0xFFFFFFFFu;  // change() succeeded without changing anything
DWORD ChangeStore(StoreState& state, const std::function<DWORD(ElementList&)>& change);
// Reloads a file-backed snapshot (0 or a Win32 error); elements of certificates still in the file
// keep their identity, so contexts keep seeing their properties. Takes the state's mutex.
DWORD ReloadStore(StoreState& state);
// Whether the store's file changed since the snapshot was taken.
bool StoreFileChanged(StoreState& state);

// Adds an element (its properties and key come along) under a CERT_STORE_ADD_* disposition;
// CertAdd*CertificateToStore and the PFX import use it.
BOOL AddElementToStore(HCERTSTORE store, std::shared_ptr<Element> element, DWORD disposition,
                       PCCERT_CONTEXT* storeContext);

// CRYPT_KEY_PROV_INFO as the property keeps it: type, flags, key type, then both names as a
// 32-bit unit count (0xFFFFFFFF for none) and UTF-16 units, all little-endian. Provider
// parameters are not kept.
Bytes SerializeKeyProvInfo(const CRYPT_KEY_PROV_INFO& info);

// Last error helpers.
BOOL Fail(DWORD code) noexcept;
inline constexpr DWORD kInvalidArg = static_cast<DWORD>(E_INVALIDARG);
inline constexpr DWORD kAccessDenied = static_cast<DWORD>(E_ACCESSDENIED);

}  // namespace platform::certstore
