// The kit's security entries on qpdf: a kit object holds one QPDF that opened the file with
// its password.
#include "platform/pdfkit/pdf_secure.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/os/fault.h"
#include "platform/os/handles.h"
#include "platform/os/text.h"
#include "platform/pdfkit/internal/kit_object.h"

namespace {

std::atomic<DWORD>& LiveObjects() {
  static std::atomic<DWORD> count{0};
  return count;
}

using platform::pdfkit::KitObject;

std::shared_ptr<KitObject> Find(DWORD object) { return platform::pdfkit::FindKit(object); }

// "N G obj" of the entry's object where its offset points (white space before it allowed).
bool HeaderAt(const std::string& bytes, qpdf_offset_t offset, const QPDFObjGen& object) {
  if (offset <= 0 || static_cast<std::size_t>(offset) >= bytes.size()) return false;
  std::size_t at = static_cast<std::size_t>(offset);
  const auto blanks = [&] {
    const std::size_t start = at;
    while (at < bytes.size() && std::memchr(" \t\r\n\f", bytes[at], 5)) ++at;
    return at > start;
  };
  const auto number = [&](long long& value) {
    const std::size_t start = at;
    value = 0;
    while (at < bytes.size() && at - start < 12 && bytes[at] >= '0' && bytes[at] <= '9') value = value * 10 + (bytes[at++] - '0');
    return at > start;
  };
  blanks();
  long long id = 0, generation = 0;
  if (!number(id) || !blanks() || !number(generation) || !blanks()) return false;
  return id == object.getObj() && generation == object.getGen() && bytes.compare(at, 3, "obj") == 0;
}

// Every object at a file offset begins where the cross-reference data say.
bool EntriesNameTheirObjects(QPDF& document, const std::string& bytes) {
  for (const auto& [object, entry] : document.getXRefTable())
    if (entry.getType() == 1 && !HeaderAt(bytes, entry.getOffset(), object)) return false;
  return true;
}

}  // namespace

extern "C" DWORD PdfSecureCreateObject() {
  try {
    return platform::HandleInsert(std::make_shared<KitObject>());
  } catch (...) {
    return platform::Caught(__func__, DWORD{0});
  }
}

extern "C" BOOL PdfSecureOpenA(DWORD object, const char* path, const char* password) {
  const auto kit = Find(object);
  if (!kit || !path) return FALSE;
  kit->document.reset();
  try {
    std::string bytes;
    {
      std::FILE* file = std::fopen(path, "rb");
      if (!file) {
        kit->errorCode = kPdfKitNotReadable;
        return FALSE;
      }
      char block[1 << 16];
      for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, n);
      std::fclose(file);
    }
    return platform::pdfkit::OpenBytes(*kit, std::move(bytes), password) ? TRUE : FALSE;
  } catch (...) {
    return platform::Caught(__func__, FALSE);
  }
}

extern "C" BOOL PdfSecureClose(DWORD object) {
  const auto kit = Find(object);
  if (!kit) return FALSE;
  kit->document.reset();
  kit->objectKey.clear();
  return TRUE;
}

extern "C" void PdfSecureDestroyObject(DWORD object) {
  if (const auto kit = Find(object)) kit->document.reset();
  platform::HandleErase(object);
}

extern "C" DWORD PdfSecureObjectCount() { return LiveObjects().load(); }

namespace {

// The document library's test on qpdf's objects: a kid still on the path from the root is a
// loop (a node shared by two parents is not), and every /Parent chain of a reached node ends.
bool TreeLoops(QPDF& document) {
  QPDFObjectHandle root = document.getRoot().getKey("/Pages");
  if (!root.isDictionary()) return false;
  enum class Mark { kOnPath, kDone };
  std::map<QPDFObjGen, Mark> marks;
  std::vector<QPDFObjectHandle> reached;
  struct Frame {
    QPDFObjGen id;
    QPDFObjectHandle kids;
    int next;
  };
  std::vector<Frame> path;
  const auto enter = [&](QPDFObjectHandle node) {
    const QPDFObjGen id = node.getObjGen();
    if (id.getObj() != 0) {
      const auto [at, fresh] = marks.emplace(id, Mark::kOnPath);
      if (!fresh) return at->second == Mark::kOnPath;
    }
    reached.push_back(node);
    QPDFObjectHandle kids = node.getKey("/Kids");
    const bool page = node.getKey("/Type").isNameAndEquals("/Page");
    path.push_back({id, page || !kids.isArray() ? QPDFObjectHandle::newNull() : kids, 0});
    return false;
  };
  if (enter(root)) return true;
  while (!path.empty()) {
    Frame& top = path.back();
    if (!top.kids.isArray() || top.next >= top.kids.getArrayNItems()) {
      if (top.id.getObj() != 0) marks[top.id] = Mark::kDone;
      path.pop_back();
      continue;
    }
    QPDFObjectHandle kid = top.kids.getArrayItem(top.next++);
    if (kid.isDictionary() && enter(kid)) return true;
  }
  std::set<QPDFObjGen> ending;
  for (QPDFObjectHandle node : reached) {
    std::set<QPDFObjGen> chain;
    for (; node.isDictionary(); node = node.getKey("/Parent")) {
      const QPDFObjGen id = node.getObjGen();
      if (id.getObj() == 0) continue;
      if (ending.count(id)) break;
      if (!chain.insert(id).second) return true;
    }
    ending.insert(chain.begin(), chain.end());
  }
  return false;
}

}  // namespace

namespace platform::pdfkit {

KitObject::KitObject() { ++LiveObjects(); }
KitObject::~KitObject() { --LiveObjects(); }

std::shared_ptr<KitObject> FindKit(DWORD object) { return platform::HandleGet<KitObject>(object); }

bool OpenBytes(KitObject& kit, std::string bytes, const char* password) {
  kit.document.reset();
  kit.objectKey.clear();
  kit.saved.clear();
  kit.pending = PendingSignature::kNone;
  kit.damaged = false;
  kit.pageTreeLoops.reset();
  try {
    kit.bytes = std::move(bytes);
    const auto open = [&](bool recover) {
      auto document = std::make_unique<QPDF>();
      document->setSuppressWarnings(true);
      document->setAttemptRecovery(recover);
      // qpdf refuses a password that opens neither as user nor as owner password.
      document->processMemoryFile("kit document", kit.bytes.data(), kit.bytes.size(), password ? password : "");
      return document;
    };
    // First as written: a file whose cross-reference offsets qpdf would have to repair is read
    // through the repair, but marked, and the signing entries refuse it.
    std::unique_ptr<QPDF> document;
    try {
      document = open(false);
      kit.damaged = !EntriesNameTheirObjects(*document, kit.bytes);
    } catch (const QPDFExc& refused) {
      if (refused.getErrorCode() == qpdf_e_password) throw;
      document = open(true);
      kit.damaged = true;
    }
    kit.document = std::move(document);
    kit.errorCode = 0;
    return true;
  } catch (const QPDFExc& refused) {
    // The answer says it; the object's error code tells a password needed from a bad file.
    kit.bytes.clear();
    kit.errorCode = refused.getErrorCode() == qpdf_e_password ? kPdfKitPasswordNeeded : kPdfKitNotReadable;
    return false;
  } catch (const std::exception&) {
    kit.bytes.clear();
    kit.errorCode = kPdfKitNotReadable;
    return false;
  }
}

bool PageTreeLoops(KitObject& kit) {
  if (!kit.document) return false;
  if (!kit.pageTreeLoops) {
    try {
      kit.pageTreeLoops = TreeLoops(*kit.document);
    } catch (const std::exception&) {
      kit.pageTreeLoops = false;  // a tree qpdf cannot walk is judged where it is read
    }
  }
  return *kit.pageTreeLoops;
}

}  // namespace platform::pdfkit
