// CPDFViewDoc: the content check over every value the reader made, and its warning text.
#include <exception>
#include <functional>

#include "core/base/log.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/indirect_object.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/stream.h"
#include "pdf/view/view_document.h"

namespace {

// The log is built on first use and shared by the checks in this file.
CqemLog& CheckLog() {
  static CqemLog log;
  return log;
}

// An action type of the /S tests and its bit, in the order the check runs them.
struct ActionBit {
  const char* name;
  unsigned bit;
};
// Two names may share a bit, as /MCD and /MCS do; once the first is found, the test for the second
// is skipped.
constexpr ActionBit kActionBits[] = {
    {"/Launch", CPDFViewDoc::kLaunch},         {"/URI", CPDFViewDoc::kUri},
    {"/Sound", CPDFViewDoc::kSound},           {"/Movie", CPDFViewDoc::kMovie},
    {"/MCD", CPDFViewDoc::kMarkedContent},     {"/MCS", CPDFViewDoc::kMarkedContent},
    {"/SetOCGState", CPDFViewDoc::kOptionalContent}, {"/SubmitForm", CPDFViewDoc::kSubmitForm},
    {"/Transparency", CPDFViewDoc::kTransparency},   {"/Hide", CPDFViewDoc::kHide},
    {"/Named", CPDFViewDoc::kNamed},           {"/ImportData", CPDFViewDoc::kImportData},
    {"/Rendition", CPDFViewDoc::kRendition},   {"/Thread", CPDFViewDoc::kThread},
};

// The lines of the warning text: bit and text id, in the text's order.
struct FeatureLine {
  // This is a mask: the line is shown when at least one of its bits is set, and once even if
  // several are. Transparency and masked images share a line this way.
  unsigned bits;
  UINT text;
};
constexpr FeatureLine kFeatureLines[] = {
    {CPDFViewDoc::kJavaScript, 1140},       {CPDFViewDoc::kOutsideFile, 1141},
    {CPDFViewDoc::kEmbeddedFile, 1252},     {CPDFViewDoc::k3D, 1255},
    {CPDFViewDoc::kGoToRemote, 1142},       {CPDFViewDoc::kLaunch, 1143},
    {CPDFViewDoc::kUri, 1144},              {CPDFViewDoc::kSound, 1145},
    {CPDFViewDoc::kMovie, 1146},            {CPDFViewDoc::kOptionalContent, 1147},
    {CPDFViewDoc::kSubmitForm, 1148},       {CPDFViewDoc::kTransparency | CPDFViewDoc::kMaskedImage, 1149},
    {CPDFViewDoc::kImageAlternates, 1150},  {CPDFViewDoc::kMarkedContent, 1187},
    {CPDFViewDoc::kUnlistedObject, 1189},   {CPDFViewDoc::kHide, 1224},
    {CPDFViewDoc::kNamed, 1225},            {CPDFViewDoc::kImportData, 1226},
    {CPDFViewDoc::kRendition, 1227},        {CPDFViewDoc::kThread, 1228},
};
constexpr UINT kTextNewerVersion = 1190;
constexpr double kNewestKnownVersion = 1.7;

// The dictionary an indirect object holds directly; null otherwise.
CPDFvDictionary* ObjectDictionary(CPDFvItem* item) {
  if (!item || item->ItemType() != PDF_ITEM_OBJECT) return nullptr;
  CPDFvItem* value = static_cast<CPDFvObject*>(item)->GetValue();
  // A stream yields null here although it has a dictionary, so the file specification tests built
  // on this function do not look at stream dictionaries.
  return value && value->ItemType() == PDF_ITEM_DICTIONARY ? static_cast<CPDFvDictionary*>(value) : nullptr;
}

// Unlike ObjectDictionary this takes the pool item itself, so dictionaries nested inline in other
// values are found too. The type test must come before the cast.
CPDFvDictionary* AnyDictionary(CPDFvItem* item) {
  return item && item->ItemType() == PDF_ITEM_DICTIONARY ? static_cast<CPDFvDictionary*>(item) : nullptr;
}

// A name value without resolving a reference ("" for any other value).
std::string DirectName(const CPDFvDictionary& dictionary, const char* key) {
  CPDFvItem* value = dictionary.Get(key, false);
  return value && value->ItemType() == PDF_ITEM_NAME ? static_cast<CPDFvName*>(value)->GetText() : std::string();
}

// A /Type entry decides alone when there is one: an annotation with /Type /Annot and /F 4 is no
// file specification, although it has /F. Without /Type, one of the four file keys is enough.
bool IsFileSpecification(const CPDFvDictionary& dictionary) {
  CPDFvItem* type = dictionary.Get("/Type", false);
  if (type) {
    if (type->ItemType() != PDF_ITEM_NAME) return false;
    const std::string name = static_cast<CPDFvName*>(type)->GetText();
    return name == "/Filespec" || name == "/F";
  }
  return dictionary.HasKey("/F") || dictionary.HasKey("/DOS") || dictionary.HasKey("/Mac") ||
         dictionary.HasKey("/Unix");
}

// A missing value or one of another type counts as false.
bool IsTrue(CPDFvItem* value) {
  return value && value->ItemType() == PDF_ITEM_BOOLEAN && static_cast<CPDFvBoolean*>(value)->GetValue();
}

}  // namespace

void CPDFViewDoc::LoadObjectStreams() {
  // Members are added to the pool while it is walked: only the objects read so far are asked.
  const std::vector<CPDFvObject*> objects = m_sequentialObjects;
  for (CPDFvObject* object : objects) {
    CPDFvItem* value = object->GetValue();
    if (!value || value->ItemType() != PDF_ITEM_STREAM) continue;
    auto* stream = static_cast<CPDFvStream*>(value);
    // Unpacking adds the stream's members to the pool, where the content tests then meet them like
    // other values.
    if (stream->IsObjectStream()) stream->LoadObjectStream();
  }
}

// Looks up each object met in the file walk in the cross-reference sections and stops at the first
// one they don't know. It relies on m_sequentialObjects, so ParseSequential has to run before it.
bool CPDFViewDoc::AllObjectsListed() const {
  for (CPDFvObject* object : m_sequentialObjects) {
    // An offset of 0 means that no section lists the object.
    if (LookupXrefOffset(object->ObjectNumber(), object->Generation()) > 0) continue;
    CPDFvItem* value = object->GetValue();
    CPDFvDictionary* dictionary = nullptr;
    if (value && value->ItemType() == PDF_ITEM_DICTIONARY) dictionary = static_cast<CPDFvDictionary*>(value);
    if (value && value->ItemType() == PDF_ITEM_STREAM) dictionary = static_cast<CPDFvStream*>(value)->GetDictionary();
    const std::string type = dictionary ? dictionary->GetType() : std::string();
    // Object streams and cross-reference streams are accepted without an entry. An object with no
    // dictionary has an empty type and gets no such exception.
    if (type == "/ObjStm" || type == "/XRef") continue;
    return false;
  }
  return true;
}

void CPDFViewDoc::CheckContent() {
  // The flags start empty because a test is skipped when its bit is already set; old findings
  // would otherwise survive a second check.
  m_contentFlags = 0;
  // This must come before the tests: objects packed in object streams are not in the pool until
  // their stream is unpacked.
  LoadObjectStreams();
  CPDFitemPool& pool = GetPool();
  // Each test runs over the pool and stops at its first hit; a test that throws counts as
  // not found.
  const auto any = [&](unsigned bit, const std::function<bool(CPDFvItem*)>& test) {
    // Several tests may serve one bit; later ones run only if the earlier ones found nothing.
    if (m_contentFlags & bit) return;
    try {
      // The count is asked again on every round, so values added to the pool during a test are
      // visited as well.
      for (std::size_t i = 0; i < pool.GetCount(); ++i) {
        if (test(pool.GetAt(i))) {
          m_contentFlags |= bit;
          return;
        }
      }
    } catch (const std::exception& e) {
      CheckLog().Write(e.what());
    }
  };
  // Actions and scripts count wherever their dictionary stands: written inline in an
  // annotation or the catalog they act as much as in an object of their own.
  const auto action = [](const char* name) {
    // Only the pointer is captured, which is enough because the names passed in are string
    // literals.
    return [name](CPDFvItem* item) {
      CPDFvDictionary* d = AnyDictionary(item);
      return d && DirectName(*d, "/S") == name;
    };
  };
  const auto typed = [](const char* name) {
    return [name](CPDFvItem* item) {
      CPDFvDictionary* d = AnyDictionary(item);
      return d && DirectName(*d, "/Type") == name;
    };
  };

  if (GetHeaderVersion() > kNewestKnownVersion) m_contentFlags |= kNewerVersion;
  bool hasObjectStream = false;
  for (std::size_t i = 0; i < pool.GetCount() && !hasObjectStream; ++i) hasObjectStream = typed("/ObjStm")(pool.GetAt(i));
  // A single object stream in the pool switches the test for unlisted objects off for the whole
  // file.
  if (!hasObjectStream && !AllObjectsListed()) m_contentFlags |= kUnlistedObject;
  any(kJavaScript, [](CPDFvItem* item) {
    CPDFvDictionary* d = AnyDictionary(item);
    // The /JS key alone is enough; the action's /S is not asked.
    return d && d->HasKey("/JS");
  });
  any(kOutsideFile, [](CPDFvItem* item) {
    CPDFvDictionary* d = ObjectDictionary(item);
    // /EF or /RF decides between the two file findings: a specification with either counts as
    // embedded, one with neither as an outside file.
    return d && IsFileSpecification(*d) && !d->HasKey("/EF") && !d->HasKey("/RF");
  });
  any(kEmbeddedFile, [](CPDFvItem* item) {
    CPDFvDictionary* d = ObjectDictionary(item);
    return d && IsFileSpecification(*d) && (d->HasKey("/EF") || d->HasKey("/RF"));
  });
  any(kGoToRemote, [](CPDFvItem* item) {
    CPDFvDictionary* d = AnyDictionary(item);
    // The /F key is required too, so a /GoToR action that names no file is not reported.
    return d && DirectName(*d, "/S") == "/GoToR" && d->HasKey("/F");
  });
  for (const ActionBit& row : kActionBits) {
    any(row.bit, action(row.name));
    // Optional content is also recognised by its group dictionaries, even when no action switches
    // them.
    if (row.bit == kOptionalContent) any(kOptionalContent, typed("/OCG"));
  }
  any(kMaskedImage, [](CPDFvItem* item) {
    CPDFvDictionary* d = AnyDictionary(item);
    if (!d || DirectName(*d, "/Subtype") != "/Image") return false;
    // For these keys presence is enough, whatever the value; /ImageMask counts only when it is
    // true, since false is a legal way to say there is no mask.
    return d->HasKey("/Mask") || d->HasKey("/SMask") || d->HasKey("/Matte") || d->HasKey("/SMaskInData") ||
           IsTrue(d->Get("/ImageMask", false));
  });
  any(kImageAlternates, [](CPDFvItem* item) {
    CPDFvDictionary* d = AnyDictionary(item);
    return d && DirectName(*d, "/Subtype") == "/Image" && d->HasKey("/Alternates");
  });
  any(k3D, typed("/3D"));
  // Stream data kept in an outside file.
  any(kOutsideFile, [](CPDFvItem* item) {
    // This is the second test for kOutsideFile. It asks stream dictionaries, which
    // ObjectDictionary leaves out.
    return item && item->ItemType() == PDF_ITEM_STREAM && static_cast<CPDFvStream*>(item)->GetDictionary()->HasKey("/F");
  });
}

// Builds the warning from the flags of the last check. The general warning opens the text even
// when no flag is set, and the findings follow in table order, not in the order they were found.
std::string CPDFViewDoc::GetFeatureText() const {
  if (m_contentFlags == kNotChecked) return Text(kTextNotChecked);
  std::string text = Text(kTextContentWarning);
  // The extra line break at the end sets the version notice apart from the list of features below
  // it.
  if (m_contentFlags & kNewerVersion) text += "\r\n" + Text(kTextNewerVersion) + "\r\n";
  for (const FeatureLine& line : kFeatureLines)
    if (m_contentFlags & line.bits) text += "\r\n" + Text(line.text);
  return text;
}

// Gathers every dictionary that the kJavaScript test would accept, replacing the caller's list.
// The entries are the pool's own pointers, not copies, so they must not be used after the document
// is closed. Nothing is unpacked here: scripts inside object streams appear once LoadObjectStreams
// has run.
int CPDFViewDoc::CollectJavaScripts(std::vector<CPDFvItem*>& list) {
  list.clear();
  CPDFitemPool& pool = GetPool();
  for (std::size_t i = 0; i < pool.GetCount(); ++i) {
    CPDFvDictionary* d = AnyDictionary(pool.GetAt(i));
    if (d && d->HasKey("/JS")) list.push_back(d);
  }
  return static_cast<int>(list.size());
}
