// CPDFDoc: life cycle, header, revisions, object look-up, version and encryption.
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"

#include <atomic>
#include <cstring>

#include "pdf/document/dictionary.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/lexer.h"
#include "pdf/document/new_item.h"
#include "pdf/document/object_factory.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/revision_keywords.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/kit/secure_api.h"
#include "pdf/document/stream.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"

namespace {

constexpr unsigned kEncryptedFlag = 1u << 2;

int NextDocumentNumber() {
  static std::atomic<int> counter{0};
  return ++counter;
}

}  // namespace

CPDFDoc::CPDFDoc()
    : m_documentNumber(NextDocumentNumber()),
      m_pool(std::make_shared<CPDFitemPool>()),
      m_factory(std::make_shared<CPDFvFactory>()),
      m_tempFiles(std::make_shared<CPDFvPoolTempFiles>(m_workFilePool)) {}

CPDFDoc::~CPDFDoc() {
  CloseFile();
  ReleaseSecurityHandle();
  // The pool goes with its last document (a pool shared by the documents of a process lives on).
}

void CPDFDoc::ReleaseSecurityHandle() noexcept {
  if (m_securityHandle == 0) return;
  CqemSecureApi& kit = CqemSecureApi::Instance();
  if (kit.IsLoaded()) {
    kit.Close(m_securityHandle);
    kit.Destroy(m_securityHandle);
  }
  m_securityHandle = 0;
}

void CPDFDoc::Close() {
  ClearObjects();
  CloseFile();
  ReleaseSecurityHandle();
}

void CPDFDoc::ClearObjects() {
  m_loadedObjects.RemoveAll();
  m_loadedIndex.clear();
  m_updateObjects.RemoveAll();
  m_trailer = nullptr;
  m_xref = nullptr;
  m_olderTrailers.clear();
  m_olderXrefs.clear();
  m_startxrefValues.clear();
  m_loading.clear();
  m_pool->DeleteAll();
  // The next document answers the encryption test for itself.
  m_knownFlags &= ~kEncryptedFlag;
  m_flags &= ~kEncryptedFlag;
}

void CPDFDoc::CloseFile() { m_file.reset(); }

CPDFvFile* CPDFDoc::GetFile() {
  if (m_file && m_file->IsOpen()) return m_file.get();
  if (m_documentPath.empty()) return nullptr;
  auto file = std::make_unique<CPDFvFile>();
  if (!file->Open(m_documentPath)) return nullptr;
  m_file = std::move(file);
  return m_file.get();
}

bool CPDFDoc::Load(const char* path) {
  m_version = 0;
  Close();
  if (!path) return false;
  CPDFvFile file;
  if (!file.Open(path)) return m_lastError = qem::pdf::kErrorFileAccess, false;
  return LoadFromKitFile(file);
}

bool CPDFDoc::ReadHeader(CPDFvFile& file) {
  m_documentPath = file.GetFilePath();
  m_version = 0;
  char bytes[12] = {};
  if (file.ReadAt(0, bytes, 12) < 7) return false;
  const char* header = bytes;
  if (std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) header = bytes + 3;
  m_version = TokenToReal(std::string_view(header + 5, 3));
  static const char kHeader[] = "%pdf-1.";
  for (int i = 0; i < 7; ++i) {
    char c = header[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kHeader[i]) return false;
  }
  return true;
}

void CPDFDoc::ReadRevisions() {
  if (m_trailer) return;
  CPDFvFile* file = GetFile();
  if (!file) return;
  // The keywords of every revision, found from the end (the last startxref and each /Prev);
  // a file whose chain does not check is scanned whole for both, without a count limit.
  const auto found = FindRevisionKeywords(file);
  const std::vector<PDFoffset>& trailers = found[0];
  std::vector<PDFoffset> tables;
  std::vector<PDFoffset> startxrefs;
  for (const PDFoffset p : found[1]) {
    if (p >= 5 && MatchAt("startxref", p - 5, file)) {
      startxrefs.push_back(p - 5);
    } else {
      tables.push_back(p);
    }
  }

  if (!trailers.empty()) {
    auto* trailer = NewItem<CPDFvTrailer>(this);
    trailer->Parse(trailers.back(), file);
    m_trailer = trailer;
    m_xref = NewItem<CPDFvXref>(this);
    if (trailer->HasXRefStreamData()) {
      m_xref->BuildFromStream(*trailer);
    } else {
      m_xref->Parse(trailer->GetStartOffset(), file);
    }
    for (auto it = trailers.rbegin() + 1; it != trailers.rend(); ++it) {
      auto* older = NewItem<CPDFvTrailer>(this);
      if (older->Parse(*it, file) < 1) continue;
      m_olderTrailers.push_back(older);
      if (older->HasXRefStreamData()) {
        auto* xref = NewItem<CPDFvXref>(this);
        xref->BuildFromStream(*older);
        m_olderXrefs.push_back(xref);
      }
    }
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
      auto* xref = NewItem<CPDFvXref>(this);
      if (xref->Parse(*it, file) > 0) m_olderXrefs.push_back(xref);
    }
  }
  // Revisions whose sections are cross-reference streams have no trailer keyword; each is named
  // by a startxref behind the last trailer keyword (or anywhere without one). They are newer
  // than every classic revision, and the newest of them is the document's trailer.
  // Those in front of the last trailer keyword are older revisions that classic updates were
  // written behind (a signed file with object streams): their objects are found after the
  // classic tables'.
  std::vector<CPDFvTrailer*> streamTrailers;
  std::vector<CPDFvXref*> streamXrefs;
  for (auto it = startxrefs.rbegin(); it != startxrefs.rend(); ++it) {
    const bool older = !trailers.empty() && *it < trailers.back();
    auto* trailer = NewItem<CPDFvTrailer>(this);
    // Without trailer keywords the last startxref must name the document's stream.
    const bool mustRead = trailers.empty() && it == startxrefs.rbegin();
    if (trailer->ReadXRefStreamObject(*it, file, mustRead) < 1) continue;  // a classic table's startxref
    auto* xref = NewItem<CPDFvXref>(this);
    xref->BuildFromStream(*trailer);
    if (older) {
      m_olderTrailers.push_back(trailer);
      m_olderXrefs.push_back(xref);
      continue;
    }
    streamTrailers.push_back(trailer);
    streamXrefs.push_back(xref);
  }
  if (!streamTrailers.empty()) {
    if (m_trailer) {
      streamTrailers.push_back(m_trailer);
      streamXrefs.push_back(m_xref);
    }
    m_trailer = streamTrailers.front();
    m_xref = streamXrefs.front();
    m_olderTrailers.insert(m_olderTrailers.begin(), streamTrailers.begin() + 1, streamTrailers.end());
    m_olderXrefs.insert(m_olderXrefs.begin(), streamXrefs.begin() + 1, streamXrefs.end());
  }

  for (const PDFoffset p : startxrefs) {
    std::int64_t value = 0;
    if (MatchAt("startxref", p, file)) {
      const PDFoffset at = p + 9 + SkipWhiteSpace(p + 9, file);
      ReadDigitsAt(at, file, value);
    }
    m_startxrefValues.push_back(value);
  }
}

double CPDFDoc::GetVersion() {
  if (!m_trailer) return m_version;
  CPDFvItem* root = m_trailer->GetDictionary()->Get("/Root", false);
  if (!root || root->ItemType() != PDF_ITEM_INDIRECT) return m_version;
  CPDFvObject* catalog = static_cast<CPDFvIndirect*>(root)->GetTarget();
  if (!catalog || !catalog->GetValue() || catalog->GetValue()->ItemType() != PDF_ITEM_DICTIONARY) {
    return m_version;
  }
  auto* dictionary = static_cast<CPDFvDictionary*>(catalog->GetValue());
  if (!dictionary->HasKey("/Version")) return m_version;
  const std::string name = dictionary->GetName("/Version");
  return name.size() > 1 ? TokenToReal(std::string_view(name).substr(1)) : m_version;
}

bool CPDFDoc::EnsureVersion14() {
  if (!m_trailer || m_version >= 1.4) return false;
  CPDFvItem* root = m_trailer->GetDictionary()->Get("/Root", false);
  if (!root || root->ItemType() != PDF_ITEM_INDIRECT) return false;
  CPDFvObject* catalog = static_cast<CPDFvIndirect*>(root)->GetTarget();
  if (!catalog || !catalog->GetValue() || catalog->GetValue()->ItemType() != PDF_ITEM_DICTIONARY) {
    return false;
  }
  auto* dictionary = static_cast<CPDFvDictionary*>(catalog->GetValue());
  dictionary->Add("/Version", NewName("/1.4", this, dictionary));
  AddUpdateObject(catalog);
  return true;
}

bool CPDFDoc::IsEncrypted() {
  if (m_knownFlags & kEncryptedFlag) return (m_flags & kEncryptedFlag) != 0;
  if (!m_trailer) {
    // Without a loaded document there is nothing to test; asked again once the trailer is read.
    if (m_documentPath.empty()) m_lastError = qem::pdf::kErrorBadArgument;
    return false;
  }
  m_knownFlags |= kEncryptedFlag;
  CPDFvItem* encrypt = m_trailer ? m_trailer->GetDictionary()->Get("/Encrypt", true) : nullptr;
  if (encrypt && encrypt->ItemType() == PDF_ITEM_DICTIONARY) m_flags |= kEncryptedFlag;
  return (m_flags & kEncryptedFlag) != 0;
}

CPDFvObject* CPDFDoc::FindObject(int objectNumber, int generation) const {
  const auto it = m_loadedIndex.find({objectNumber, generation});
  return it == m_loadedIndex.end() ? nullptr : it->second;
}

void CPDFDoc::RegisterObject(CPDFvItem* value) {
  if (!value || value->ItemType() != PDF_ITEM_OBJECT) return;
  const int number = value->ObjectNumber();
  const int generation = value->Generation();
  if (number == 0 || FindObject(number, generation)) return;
  m_loadedObjects.Add(value);
  m_loadedIndex.emplace(std::make_pair(number, generation), static_cast<CPDFvObject*>(value));
}

PDFoffset CPDFDoc::GetObjectOffset(int objectNumber, int generation) const {
  PDFoffset offset = m_xref ? m_xref->GetOffset(objectNumber, generation) : 0;
  for (std::size_t i = 0; offset == 0 && i < m_olderXrefs.size(); ++i) {
    offset = m_olderXrefs[i]->GetOffset(objectNumber, generation);
  }
  return offset;
}

CPDFvObject* CPDFDoc::ParseObjectAt(PDFoffset offset) {
  CPDFvFile* file = GetFile();
  if (!file || offset < 1) return nullptr;
  auto* object = NewItem<CPDFvObject>(this);
  return object->Parse(offset, file) > 0 ? object : nullptr;
}

CPDFvObject* CPDFDoc::GetCompressedObject(int objectNumber, int generation) {
  int index = 0;
  int streamNumber = m_xref ? m_xref->GetCompressed(objectNumber, generation, index) : 0;
  for (std::size_t i = 0; streamNumber == 0 && i < m_olderXrefs.size(); ++i) {
    streamNumber = m_olderXrefs[i]->GetCompressed(objectNumber, generation, index);
  }
  if (streamNumber <= 0) return nullptr;
  CPDFvObject* holder = FindObject(streamNumber, 0);
  if (!holder) {
    // An object stream whose /Length leads back into itself is being loaded already.
    const std::pair<int, int> key{streamNumber, 0};
    if (!m_loading.insert(key).second) return nullptr;
    holder = ParseObjectAt(GetObjectOffset(streamNumber, 0));
    m_loading.erase(key);
    if (!holder) return nullptr;
    RegisterObject(holder);
  }
  CPDFvItem* content = holder->GetValue();
  if (!content || content->ItemType() != PDF_ITEM_STREAM) return nullptr;
  return static_cast<CPDFvStream*>(content)->GetObjectFromStream(index);
}

CPDFvObject* CPDFDoc::LoadObject(int objectNumber, int generation) {
  if (CPDFvObject* loaded = FindObject(objectNumber, generation)) return loaded;
  const std::pair<int, int> key{objectNumber, generation};
  if (!m_loading.insert(key).second) return nullptr;  // a reference cycle
  CPDFvObject* object = nullptr;
  const PDFoffset offset = GetObjectOffset(objectNumber, generation);
  if (offset > 0) object = ParseObjectAt(offset);
  if (!object) object = GetCompressedObject(objectNumber, generation);
  m_loading.erase(key);
  if (object) RegisterObject(object);
  return object;
}
