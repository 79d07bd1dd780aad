// CqemSecureApi: the binder of the PDF kit's security library PdfSecureAPI, one per process.
// The signing module loads the library once; the document library calls the kit only while it
// is loaded and answers "nothing done" otherwise. Later entries of the kit join this binder.
#pragma once

#include <mutex>
#include <string>

#include "platform/os/library.h"
#include "platform/os/types.h"

class CqemSecureApi {
 public:
  static CqemSecureApi& Instance();

  // Loads the kit by its name (once; later calls answer the first result while it is loaded).
  bool Load();
  // Loads the kit from this name or path instead (tests, other installations).
  bool Load(const char* name);
  // Frees the library; the entries answer as not loaded afterwards.
  void Unload();
  bool IsLoaded() const;
  HMODULE Module() const;
  // An entry by its decorated or plain name; null when not loaded or missing.
  FARPROC Lookup(const char* name) const;

  // The entries of the document library; each answers 0 or FALSE when the library is not
  // loaded or lacks the entry (found tells which).
  DWORD CreateObject(bool* found = nullptr) const;
  BOOL Open(DWORD object, const char* path, const char* password, bool* found = nullptr) const;
  void Close(DWORD object) const;
  void Destroy(DWORD object) const;
  // The cipher steps: the key of one object made current, then bytes turned in place with it;
  // FALSE without the library or the entry.
  BOOL SetObject(DWORD object, int objectNumber, int generation) const;
  BOOL Encrypt(DWORD object, void* buffer, DWORD length) const;
  // One string or stream's data decrypted with the key of its object, whatever the method (RC4
  // or AES); the bytes stay unchanged on FALSE. found tells whether the kit has the entry.
  BOOL Decrypt(DWORD object, int objectNumber, int generation, bool stream, std::string& bytes,
               bool* found = nullptr) const;
  // Why the object's last operation failed (the kit's codes); 0 without the library or entry.
  LONG ErrorCode(DWORD object) const;

 private:
  CqemSecureApi() = default;
  mutable std::mutex m_mutex;
  HMODULE m_module = nullptr;
};
