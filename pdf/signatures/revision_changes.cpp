// The later revisions of a signed PDF compared with the signed one, object by object.
#include "pdf/signatures/revision_changes.h"

#include <stdlib.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/new_item.h"
#include "pdf/document/reference.h"
#include "pdf/signatures/signature_ranges.h"
#include "pdf/document/stream.h"
#include "pdf/document/string_value.h"
#include "pdf/document/trailer.h"
#include "pdf/document/xref.h"
#include "platform/os/number_text.h"
#include "platform/os/path.h"

namespace qem::pdf {

namespace {

namespace fs = std::filesystem;

// Walks and comparisons stop this deep: a deeper structure counts as changed.
constexpr int kCompareDepth = 32;

// The white space of PDF, which includes the zero byte and leaves out the vertical tab, so
// std::isspace would not do.
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// The canonical text of a value: equal texts for equal values (keys sorted, references by
// their numbers, streams with their raw bytes).
void Canon(CPDFvItem* value, std::string& out, int depth) {
  if (!value) {
    out += "null ";
    return;
  }
  if (depth > kCompareDepth) {
    out += "? ";
    return;
  }
  switch (value->ItemType()) {
    // Only the value counts: number, generation and place in the file are left out, so an object
    // rewritten unchanged at another offset gives the same text.
    case PDF_ITEM_OBJECT:
      Canon(static_cast<CPDFvObject*>(value)->GetValue(), out, depth + 1);
      return;
    case PDF_ITEM_DICTIONARY: {
      auto* dictionary = static_cast<CPDFvDictionary*>(value);
      // The map sorts the keys, so << /B 2 /A 1 >> and << /A 1 /B 2 >> both give "<< /A 1 /B 2 >>
      // ". Of a key listed twice the last value stays.
      std::map<std::string, CPDFvItem*> keys;
      for (int i = 0; i < dictionary->GetCount(); ++i) keys[dictionary->GetKeyAt(i)] = dictionary->GetValueAt(i);
      out += "<< ";
      for (const auto& [key, entry] : keys) {
        out += key + " ";
        Canon(entry, out, depth + 1);
      }
      out += ">> ";
      return;
    }
    case PDF_ITEM_ARRAY: {
      auto* array = static_cast<CPDFvArray*>(value);
      out += "[ ";
      for (int i = 0; i < array->GetCount(); ++i) Canon(array->GetAt(i), out, depth + 1);
      out += "] ";
      return;
    }
    // References are not followed. That ends cycles such as /Parent and /Kids, and a change in the
    // target is found when the target's own object is compared.
    case PDF_ITEM_INDIRECT:
      out += std::to_string(value->ObjectNumber()) + " " + std::to_string(value->Generation()) + " R ";
      return;
    // The hex form stands for the content, so it does not matter whether a string was written as
    // (A) or <41>.
    case PDF_ITEM_STRING:
      out += "<" + static_cast<CPDFvString*>(value)->GetHex() + "> ";
      return;
    case PDF_ITEM_STREAM: {
      auto* stream = static_cast<CPDFvStream*>(value);
      Canon(stream->GetDictionary(), out, depth + 1);
      // The data are read from the document's file at this moment, so the document and the file
      // behind it must stay in place for as long as values are compared.
      CPDFDoc* doc = value->GetDocument();
      CPDFvFile* file = doc ? doc->GetFile() : nullptr;
      const PDFoffset from = stream->GetDataOffset(), to = value->Position() + value->Length();
      if (file && from > 0 && to > from) {
        std::string bytes(static_cast<std::size_t>(to - from), '\0');
        bytes.resize(static_cast<std::size_t>(file->ReadAt(from, bytes.data(), to - from)));
        // Encrypted data compare as plain text: a writer that copies a stream encrypts it anew
        // (AES with a new initialisation vector).
        const PDFoffset length = stream->GetDictionary()->GetInteger("/Length");
        // Cross-reference streams are never encrypted in a PDF, so they stay as read. The raw
        // bytes also stay when /Length is not positive, when it exceeds what was read or when
        // deciphering fails.
        if (doc->IsEncrypted() && stream->GetDictionary()->GetType() != "/XRef" && length > 0 && static_cast<std::size_t>(length) <= bytes.size()) {
          std::string data = bytes.substr(0, static_cast<std::size_t>(length));
          if (doc->DecipherBytes(value->ObjectNumber(), value->Generation(), true, data)) bytes = "plain " + data;
        }
        out += "stream " + bytes + " ";
      }
      return;
    }
    default: {
      CPDFvStringSink sink;
      value->Write(sink);
      std::string text = sink.Text();
      while (!text.empty() && IsBlank(text.back())) text.pop_back();
      std::size_t start = 0;
      while (start < text.size() && IsBlank(text[start])) ++start;
      out += text.substr(start) + " ";
    }
  }
}

// A null pointer gives "null ", so an absent entry can be compared like a present one.
std::string CanonText(CPDFvItem* value) {
  std::string out;
  Canon(value, out, 0);
  return out;
}

// Direct values give 0. PDF numbers its usable objects from 1, so callers test for a number above
// 0.
int ReferenceNumber(CPDFvItem* value) {
  return value && value->ItemType() == PDF_ITEM_INDIRECT ? value->ObjectNumber() : 0;
}

// What an object of the signed revision is to the document.
enum class Role { Catalog, AcroForm, FieldList, Field, PageTree, Page, AnnotList, Annotation, Info, Metadata, Validation };

// The signed revision read with the document library: the roles of its objects.
class RoleMap {
 public:
  explicit RoleMap(CPDFDoc& doc) : m_doc(doc) {}

  // Walks from the trailer down and notes roles for the references it meets. Note keeps the first
  // role a number gets, so the order of the calls decides where an object is reachable twice: a
  // form field that is also a page's annotation stays Field, and nothing below /DSS can turn a
  // page or a field into Validation.
  void Read() {
    CPDFvTrailer* trailer = m_doc.GetTrailer();
    if (!trailer) return;
    CPDFvDictionary* dictionary = trailer->GetDictionary();
    Note(dictionary->Get("/Info"), Role::Info);
    CPDFvItem* root = dictionary->Get("/Root");
    Note(root, Role::Catalog);
    CPDFvDictionary* catalog = m_doc.AsDictionary(root);
    if (!catalog) return;
    Note(catalog->Get("/Metadata"), Role::Metadata);
    CPDFvItem* form = catalog->Get("/AcroForm");
    Note(form, Role::AcroForm);
    // The form and its field list may be direct values without a number. They then get no role,
    // and their changes show up in the object that contains them.
    if (CPDFvDictionary* acroForm = m_doc.AsDictionary(form)) {
      CPDFvItem* fields = acroForm->Get("/Fields");
      Note(fields, Role::FieldList);
      if (CPDFvArray* list = m_doc.AsArray(fields))
        for (int i = 0; i < list->GetCount(); ++i) WalkField(list->GetAt(i), 0);
    }
    WalkPages(catalog->Get("/Pages"), 0);
    WalkValidation(catalog->Get("/DSS"), 0);
  }

  bool Has(int number) const { return m_roles.count(number) != 0; }
  Role Get(int number) const { return m_roles.at(number); }

 private:
  void Note(CPDFvItem* value, Role role) {
    const int number = ReferenceNumber(value);
    if (number > 0) m_roles.emplace(number, role);
  }
  // Marks a field and, through /Kids, its child fields and widgets. Unlike Note, this assigns
  // Field over an earlier role. A number that is already Field ends the walk, which stops cycles;
  // direct fields have no number and are bounded by the depth alone.
  void WalkField(CPDFvItem* value, int depth) {
    const int number = ReferenceNumber(value);
    if (depth > kCompareDepth || (number > 0 && m_roles.count(number) && m_roles[number] == Role::Field)) return;
    if (number > 0) m_roles[number] = Role::Field;
    CPDFvDictionary* field = m_doc.AsDictionary(value);
    CPDFvArray* kids = field ? m_doc.AsArray(field->Get("/Kids")) : nullptr;
    if (!kids) return;
    Note(field->Get("/Kids"), Role::FieldList);
    for (int i = 0; i < kids->GetCount(); ++i) WalkField(kids->GetAt(i), depth + 1);
  }
  // A node of /Type /Page is a leaf and gets its annotations noted; a node of another type counts
  // as part of the tree. If emplace finds the number taken, the node was visited before or has
  // another role, and the walk ends there, so a /Kids entry that points back to its parent cannot
  // loop.
  void WalkPages(CPDFvItem* value, int depth) {
    CPDFvDictionary* node = m_doc.AsDictionary(value);
    if (!node || depth > kCompareDepth) return;
    const int number = ReferenceNumber(value);
    if (node->GetType() == "/Page") {
      Note(value, Role::Page);
      CPDFvItem* annots = node->Get("/Annots");
      Note(annots, Role::AnnotList);
      if (CPDFvArray* list = m_doc.AsArray(annots))
        for (int i = 0; i < list->GetCount(); ++i) Note(list->GetAt(i), Role::Annotation);
      return;
    }
    if (number > 0 && !m_roles.emplace(number, Role::PageTree).second) return;
    Note(node->Get("/Kids"), Role::PageTree);
    if (CPDFvArray* kids = m_doc.AsArray(node->Get("/Kids")))
      for (int i = 0; i < kids->GetCount(); ++i) WalkPages(kids->GetAt(i), depth + 1);
  }
  // Everything below the document security store: validation data.
  void WalkValidation(CPDFvItem* value, int depth) {
    // Depth 4 covers the path through /VRI: the store is 0, /VRI 1, the entry of one signature 2,
    // its /Cert array 3 and a certificate stream 4. Streams are noted but not entered.
    if (!value || depth > 4) return;
    Note(value, Role::Validation);
    CPDFvItem* target = m_doc.Dereference(value);
    if (!target) return;
    if (target->ItemType() == PDF_ITEM_DICTIONARY) {
      auto* dictionary = static_cast<CPDFvDictionary*>(target);
      for (int i = 0; i < dictionary->GetCount(); ++i) WalkValidation(dictionary->GetValueAt(i), depth + 1);
    } else if (target->ItemType() == PDF_ITEM_ARRAY) {
      auto* array = static_cast<CPDFvArray*>(target);
      for (int i = 0; i < array->GetCount(); ++i) WalkValidation(array->GetAt(i), depth + 1);
    }
  }

  CPDFDoc& m_doc;
  std::map<int, Role> m_roles;
};

// The comparison of one later value with the signed one; the first forbidden change found
// gives the reason.
class Judge {
 public:
  Judge(CPDFDoc& signedDoc, CPDFDoc& laterDoc, int permission)
      : m_old(signedDoc), m_new(laterDoc), m_permission(permission) {}

  bool Forbidden() const { return m_cause != CPDFChangeCause::kNone; }
  CPDFChangeCause Cause() const { return m_cause; }
  const std::string& Subject() const { return m_subject; }
  // Once a cause is set, later ones are ignored, so callers may go on checking without overwriting
  // the first reason.
  void Forbid(CPDFChangeCause cause, const std::string& subject = {}) {
    if (Forbidden()) return;
    m_cause = cause;
    m_subject = subject;
  }

  // Each side is resolved in its own document, since one number can stand for different values in
  // the two. The role only picks the check; that something changed is already known, as
  // JudgeChanges calls this for objects whose texts differ.
  void Object(Role role, int number, CPDFvItem* before, CPDFvItem* after) {
    CPDFvItem* oldValue = m_old.Dereference(before);
    CPDFvItem* newValue = m_new.Dereference(after);
    switch (role) {
      case Role::Catalog: Catalog(AsDict(oldValue), AsDict(newValue)); return;
      case Role::AcroForm: AcroForm(AsDict(oldValue), AsDict(newValue)); return;
      case Role::FieldList: FieldList(AsArr(oldValue), AsArr(newValue)); return;
      case Role::Field: Field(AsDict(oldValue), AsDict(newValue)); return;
      case Role::Page: Page(AsDict(oldValue), AsDict(newValue)); return;
      case Role::AnnotList: AnnotList(AsArr(oldValue), AsArr(newValue)); return;
      case Role::Annotation: Annotation(AsDict(oldValue), AsDict(newValue)); return;
      case Role::Info:
      case Role::Metadata:
      case Role::Validation: return;  // no part of what the pages show
      // A changed page tree node is refused whatever the change, because it could add, remove or
      // reorder pages.
      case Role::PageTree: Forbid(CPDFChangeCause::kPageTreeChanged, std::to_string(number)); return;
    }
  }

 private:
  // A value of another type becomes null; on the later side the checks then report it as replaced
  // or removed.
  static CPDFvDictionary* AsDict(CPDFvItem* value) {
    return value && value->ItemType() == PDF_ITEM_DICTIONARY ? static_cast<CPDFvDictionary*>(value) : nullptr;
  }
  static CPDFvArray* AsArr(CPDFvItem* value) {
    return value && value->ItemType() == PDF_ITEM_ARRAY ? static_cast<CPDFvArray*>(value) : nullptr;
  }
  // The version a catalog declares, the header's without /Version; 0 for one that is no
  // version number, so that it never counts as kept or raised.
  double CatalogVersion(CPDFvDictionary* catalog) const {
    CPDFvItem* value = catalog->Get("/Version");
    // Both sides use the signed document's header, as the later file starts with the same bytes.
    // With a header of 1.4, adding /Version /1.7 compares 1.7 with 1.4 and passes, while dropping
    // a signed /1.7 compares 1.4 with 1.7 and is refused.
    if (!value) return m_old.GetHeaderVersion();
    const std::string name = catalog->GetName("/Version");
    // The name keeps its slash, so position 1 is the first character of the number: "/1.7" gives
    // 1.7, while "/" and "/x" give 0.
    if (name.size() < 2 || !std::isdigit(static_cast<unsigned char>(name[1]))) return 0;
    return platform::ParseNumber(std::string_view(name).substr(1)).value_or(0);
  }
  // The keys whose values differ between the two dictionaries.
  static std::set<std::string> ChangedKeys(CPDFvDictionary* before, CPDFvDictionary* after) {
    // Keys of both sides are collected, so one that came or went is compared with null. References
    // compare by number: a key whose target changed in place is not in the result, and the target
    // is judged as an object of its own.
    std::set<std::string> keys, changed;
    for (CPDFvDictionary* d : {before, after})
      for (int i = 0; d && i < d->GetCount(); ++i) keys.insert(d->GetKeyAt(i));
    for (const std::string& key : keys) {
      CPDFvItem* a = before ? before->Get(key.c_str()) : nullptr;
      CPDFvItem* b = after ? after->Get(key.c_str()) : nullptr;
      if (CanonText(a) != CanonText(b)) changed.insert(key);
    }
    return changed;
  }
  // Every changed key must be one of allowed; the first other one is forbidden with cause.
  bool OnlyKeys(const std::set<std::string>& changed, std::initializer_list<const char*> allowed,
                CPDFChangeCause cause) {
    // The set is sorted, so the key reported is the first in character order: if /Contents and
    // /MediaBox of a page both changed, the subject is /Contents.
    for (const std::string& key : changed) {
      bool ok = false;
      for (const char* name : allowed) ok = ok || key == name;
      if (!ok) {
        Forbid(cause, key);
        return false;
      }
    }
    return true;
  }

  void Catalog(CPDFvDictionary* before, CPDFvDictionary* after) {
    if (!before || !after) return Forbid(CPDFChangeCause::kCatalogReplaced);
    const std::set<std::string> changed = ChangedKeys(before, after);
    if (!OnlyKeys(changed, {"/AcroForm", "/DSS", "/Extensions", "/Metadata", "/MarkInfo", "/Version"},
                  CPDFChangeCause::kCatalogKeyChanged))
      return;
    // A later writer may raise the version for what it adds; going back could change how the
    // signed part is read.
    if (changed.count("/Version") && !(CatalogVersion(after) >= CatalogVersion(before)))
      return Forbid(CPDFChangeCause::kCatalogKeyChanged, "/Version");
    // The entry differs when a direct form was edited, when the reference points elsewhere or when
    // the form came or went; the two forms are then compared here. A form edited behind the same
    // reference arrives through Object() instead.
    if (changed.count("/AcroForm"))
      AcroForm(m_old.AsDictionary(before->Get("/AcroForm")), m_new.AsDictionary(after->Get("/AcroForm")));
  }
  void AcroForm(CPDFvDictionary* before, CPDFvDictionary* after) {
    // A form that is gone is refused, a form that is new is not: without an earlier one, all keys
    // of the new form count as changed, so it may hold only the keys listed here, and its /Fields
    // only signature fields.
    if (!after) return Forbid(CPDFChangeCause::kFormRemoved);
    const std::set<std::string> changed = ChangedKeys(before, after);
    if (!OnlyKeys(changed, {"/Fields", "/SigFlags", "/DR", "/DA", "/Q", "/NeedAppearances"}, CPDFChangeCause::kFormKeyChanged))
      return;
    if (changed.count("/Fields"))
      FieldList(before ? m_old.AsArray(before->Get("/Fields")) : nullptr, m_new.AsArray(after->Get("/Fields")));
  }
  // Entries kept; each new one must pass `added`.
  template <class Added>
  void Entries(CPDFvArray* before, CPDFvArray* after, CPDFChangeCause allRemoved, CPDFChangeCause oneRemoved,
               Added added) {
    // Compares the lists as multisets: order is free, the number of equal entries is not. With [5
    // 0 R 6 0 R] before and [6 0 R 5 0 R 9 0 R] after, the first loop crosses off 5 and 6, the
    // second skips both and hands 9 to added. With [5 0 R] and [5 0 R 5 0 R] the second 5 counts
    // as new. Without an earlier list every entry is new.
    if (!after) return Forbid(allRemoved);
    std::multiset<std::string> now;
    for (int i = 0; i < after->GetCount(); ++i) now.insert(CanonText(after->GetAt(i)));
    std::multiset<std::string> kept;
    for (int i = 0; before && i < before->GetCount(); ++i) {
      const std::string entry = CanonText(before->GetAt(i));
      const auto at = now.find(entry);
      if (at == now.end()) return Forbid(oneRemoved);
      now.erase(at);
      kept.insert(entry);
    }
    for (int i = 0; i < after->GetCount(); ++i) {
      const std::string entry = CanonText(after->GetAt(i));
      const auto at = kept.find(entry);
      if (at != kept.end()) {
        kept.erase(at);
        continue;
      }
      // An entry that is no dictionary arrives as null, and added has to refuse it; both callers
      // do.
      added(m_new.AsDictionary(after->GetAt(i)));
      if (Forbidden()) return;
    }
  }
  bool IsSignatureField(CPDFvDictionary* field, CPDFDoc& doc) {
    // /FT can be inherited, so the nearest one up the /Parent chain counts. The bound ends a chain
    // that leads back to itself, which then counts as no signature field.
    for (int depth = 0; field && depth < kCompareDepth; ++depth) {
      if (field->HasKey("/FT")) return field->GetName("/FT") == "/Sig";
      field = doc.AsDictionary(field->Get("/Parent"));
    }
    return false;
  }
  void FieldList(CPDFvArray* before, CPDFvArray* after) {
    Entries(before, after, CPDFChangeCause::kFieldsRemoved, CPDFChangeCause::kFieldRemoved, [this](CPDFvDictionary* field) {
      if (!IsSignatureField(field, m_new)) Forbid(CPDFChangeCause::kFieldAdded);
    });
  }
  void Page(CPDFvDictionary* before, CPDFvDictionary* after) {
    if (!before || !after) return Forbid(CPDFChangeCause::kPageReplaced);
    const std::set<std::string> changed = ChangedKeys(before, after);
    // /Contents, /Resources, /MediaBox and the other page keys are fixed at every permission; a
    // new page content shows up here or as a changed object without a role.
    if (!OnlyKeys(changed, {"/Annots"}, CPDFChangeCause::kPageKeyChanged)) return;
    if (changed.count("/Annots")) AnnotList(m_old.AsArray(before->Get("/Annots")), m_new.AsArray(after->Get("/Annots")));
  }
  void AnnotList(CPDFvArray* before, CPDFvArray* after) {
    Entries(before, after, CPDFChangeCause::kAnnotationsRemoved, CPDFChangeCause::kAnnotationRemoved,
            [this](CPDFvDictionary* annotation) {
      if (!annotation) return Forbid(CPDFChangeCause::kAnnotationAdded);
      // The widget of a new signature field passes at permission 2 and 3, another kind of
      // annotation, such as a text note, at 3 only, and the widget of another field at neither.
      const bool widget = annotation->GetName("/Subtype") == "/Widget";
      if (widget && IsSignatureField(annotation, m_new)) return;
      if (!widget && m_permission >= 3) return;
      Forbid(CPDFChangeCause::kAnnotationAdded);
    });
  }
  void Field(CPDFvDictionary* before, CPDFvDictionary* after) {
    if (!before || !after) return Forbid(CPDFChangeCause::kFieldReplaced);
    const std::set<std::string> changed = ChangedKeys(before, after);
    // The type is taken from the signed revision, so a later /FT cannot move a field into this
    // branch; /FT itself is in neither list of allowed keys.
    if (IsSignatureField(before, m_old)) {
      // A signature field without /V may get one, which is how it is signed; a /V that was there
      // already must stay. If it is a reference, only its number is compared here. WalkField notes
      // no role for the object behind it.
      if (before->HasKey("/V") && changed.count("/V")) return Forbid(CPDFChangeCause::kSignedFieldChanged);
      OnlyKeys(changed, {"/V", "/AP", "/AS", "/M", "/DA", "/F", "/Border", "/MK", "/DR"},
               CPDFChangeCause::kSignatureFieldKeyChanged);
      return;
    }
    // Filling in a field changes its value, its appearance and the modification date. Changes to
    // other keys, for instance /T, /Ff or /Kids, are refused.
    OnlyKeys(changed, {"/V", "/AP", "/AS", "/M"}, CPDFChangeCause::kFormFieldKeyChanged);
  }
  void Annotation(CPDFvDictionary* before, CPDFvDictionary* after) {
    if (!before || !after) return Forbid(CPDFChangeCause::kAnnotationReplaced);
    // Fields and widgets reached through the form have the role Field, so this concerns other
    // annotations. At permission 3 they may be edited freely; at 2 only appearance, appearance
    // state and date may change.
    if (m_permission >= 3) return;
    OnlyKeys(ChangedKeys(before, after), {"/AP", "/AS", "/M"}, CPDFChangeCause::kAnnotationKeyChanged);
  }

  CPDFDoc& m_old;
  CPDFDoc& m_new;
  // Above 1 whenever JudgeChanges gets as far as building a Judge; from 3 on, annotations may be
  // added and edited as well.
  int m_permission;
  CPDFChangeCause m_cause = CPDFChangeCause::kNone;
  std::string m_subject;
};

// The object numbers that the signed revision's objects refer to, read on first use.
class NamedNumbers {
 public:
  explicit NamedNumbers(CPDFDoc& doc) : m_doc(doc) {}
  // Filling the set means loading the objects of the signed revision, so it waits until a new
  // object first asks.
  bool Has(int number) {
    if (!m_read) Read();
    return m_numbers.count(number) != 0;
  }

 private:
  void Read() {
    m_read = true;
    // Each update of a PDF has a cross-reference section of its own that lists only what it
    // touched, so the older sections are needed along with the newest.
    std::vector<CPDFvXref*> sections(m_doc.GetOlderXrefs().begin(), m_doc.GetOlderXrefs().end());
    if (m_doc.GetXref()) sections.push_back(m_doc.GetXref());
    std::set<std::pair<int, int>> seen;
    for (CPDFvXref* section : sections)
      for (int i = 0; i < section->GetEntryCount(); ++i) {
        const CPDFvXrefEntry& entry = section->GetEntry(i);
        // Free entries are passed over, and a number and generation listed in several sections are
        // loaded once.
        if (entry.kind == 0 || !seen.insert({entry.objectNumber, entry.generation}).second) continue;
        if (CPDFvObject* object = m_doc.LoadObject(entry.objectNumber, entry.generation)) Walk(object->GetValue(), 0);
      }
  }
  // Collects numbers without following them, since the targets are entries of the sections and get
  // their own turn in Read. Of a stream only the dictionary can hold references.
  void Walk(CPDFvItem* value, int depth) {
    if (!value || depth > kCompareDepth) return;
    switch (value->ItemType()) {
      case PDF_ITEM_INDIRECT: m_numbers.insert(value->ObjectNumber()); return;
      case PDF_ITEM_STREAM: Walk(static_cast<CPDFvStream*>(value)->GetDictionary(), depth + 1); return;
      case PDF_ITEM_DICTIONARY: {
        auto* dictionary = static_cast<CPDFvDictionary*>(value);
        for (int i = 0; i < dictionary->GetCount(); ++i) Walk(dictionary->GetValueAt(i), depth + 1);
        return;
      }
      case PDF_ITEM_ARRAY: {
        auto* array = static_cast<CPDFvArray*>(value);
        for (int i = 0; i < array->GetCount(); ++i) Walk(array->GetAt(i), depth + 1);
        return;
      }
      default: return;
    }
  }

  CPDFDoc& m_doc;
  bool m_read = false;
  std::set<int> m_numbers;
};

// An object defined in the later bytes: its numbers and its value.
struct LaterObject {
  int number;
  int generation;
  CPDFvObject* object;
};

// Object streams and cross-reference streams are containers that come anew with an update. They
// are not judged themselves; the members of an object stream are judged one by one.
bool IsStructure(CPDFvItem* value, CPDFDoc& doc) {
  CPDFvItem* target = doc.Dereference(value);
  if (!target || target->ItemType() != PDF_ITEM_STREAM) return false;
  const std::string type = static_cast<CPDFvStream*>(target)->GetDictionary()->GetType();
  return type == "/XRef" || type == "/ObjStm";
}

// The objects whose headers stand in the later bytes (the last definition of a number wins),
// with the members of the object streams among them.
std::vector<LaterObject> ObjectsAfter(CPDFDoc& doc, std::string_view data, std::size_t from) {
  std::map<int, LaterObject> found;
  CPDFvFile* file = doc.GetFile();
  std::size_t at = from;
  // Finds headers by their keyword in the bytes, not through the cross-reference table, and then
  // reads backwards. In "\n12 0 obj" it steps from the o over a blank, the digit 0, a blank and
  // the digits 12, and i ends on the 1, where Parse starts. Nothing before `from` is looked at.
  while (file && (at = data.find("obj", at)) != std::string_view::npos) {
    const std::size_t keyword = at;
    at += 3;
    // Drops words that merely begin with the keyword, such as "object".
    if (at < data.size() && std::isalnum(static_cast<unsigned char>(data[at]))) continue;
    std::size_t i = keyword;
    auto digitsBack = [&](std::size_t& pos) {
      const std::size_t end = pos;
      while (pos > from && std::isdigit(static_cast<unsigned char>(data[pos - 1]))) --pos;
      return pos < end;
    };
    // Drops "endobj", where a d stands before the match, and a match right at the start, which
    // leaves no room for the two numbers.
    if (i == from || !IsBlank(data[i - 1])) continue;
    while (i > from && IsBlank(data[i - 1])) --i;
    if (!digitsBack(i)) continue;
    while (i > from && IsBlank(data[i - 1])) --i;
    if (!digitsBack(i)) continue;
    // The object number must be a token of its own: "x12 0 obj" is no header.
    if (i > from && !IsBlank(data[i - 1])) continue;
    auto* object = NewItem<CPDFvObject>(&doc);
    // If nothing parses here, `at` still stands right behind the keyword and the search goes on
    // from there.
    if (object->Parse(static_cast<PDFoffset>(i), file) <= 0) continue;
    // This assigns where emplace would keep the first entry: the scan runs forward, so the
    // definition nearest the end of the file stays.
    found[object->ObjectNumber()] = {object->ObjectNumber(), object->Generation(), object};
    // The scan goes on behind the object: stream data is not searched for headers.
    at = std::max(at, static_cast<std::size_t>(object->Position() + object->Length()));
    CPDFvItem* value = object->GetValue();
    if (value && value->ItemType() == PDF_ITEM_STREAM && IsStructure(value, doc)) {
      auto* stream = static_cast<CPDFvStream*>(value);
      if (stream->GetDictionary()->GetType() != "/ObjStm") continue;
      const int count = stream->GetDictionary()->GetInteger("/N");
      // Members are packed inside the stream and have no header of their own, so the search above
      // cannot meet them. They enter the same map and replace an earlier definition of their
      // number.
      for (int k = 0; k < count; ++k)
        if (CPDFvObject* member = stream->GetObjectFromStream(k))
          found[member->ObjectNumber()] = {member->ObjectNumber(), member->Generation(), member};
    }
  }
  std::vector<LaterObject> list;
  // The map yields ascending object numbers, so which of several causes is reported does not
  // depend on the order of the objects in the file.
  for (const auto& [number, later] : found) list.push_back(later);
  return list;
}

// A file removed when it goes out of scope.
class WorkFile {
 public:
  WorkFile() {
    // A new file of a name of its own in the temporary folder.
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {};
    // With 0 as its third argument GetTempFileNameA picks an unused name and creates the file,
    // which reserves it. After a failure m_path stays empty, and JudgeChanges tests for that.
    if (GetTempPathA(MAX_PATH, folder) == 0 || GetTempFileNameA(folder, "qrv", 0, name) == 0) return;
    m_path = name;
  }
  ~WorkFile() {
    std::error_code ignored;
    if (!m_path.empty()) fs::remove(m_path, ignored);
  }
  // A copy would remove the file while the other object still uses it.
  WorkFile(const WorkFile&) = delete;
  WorkFile& operator=(const WorkFile&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

CPDFLaterChanges Forbidden(CPDFChangeCause cause, const std::string& subject = {}) {
  CPDFLaterChanges result;
  result.verdict = CPDFLaterChanges::kForbidden;
  result.cause = cause;
  result.subject = subject;
  result.reason = DescribeChangeCause(cause, subject);
  return result;
}

// Copies the signed part into a work file and loads it and the whole file as two documents.
// RoleMap says what the signed objects are, ObjectsAfter lists what the later bytes define, and a
// signed object whose text differs goes to the Judge under its role; freed objects come last. The
// first cause found decides. Without one the verdict is kPermitted, or the default result if only
// white space follows the signed part.
CPDFLaterChanges JudgeChanges(const std::string& path, std::int64_t revisionEnd, int permission,
                              const std::string& password) {
  CPDFLaterChanges result;
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (revisionEnd < 0 || static_cast<std::size_t>(revisionEnd) > data.size())
    return Forbidden(CPDFChangeCause::kRangesLeaveFile);
  // Comes before the look at permission, so a file with nothing added is not refused under a
  // certification that permits no changes.
  if (OnlyWhiteSpaceAfter(data, revisionEnd)) return result;
  // The signed bytes must be a whole revision: they end with its end-of-file marker.
  std::size_t end = static_cast<std::size_t>(revisionEnd);
  while (end > 0 && IsBlank(data[end - 1])) --end;
  // With revisionEnd 1000 and "%%EOF\r\n" as the last bytes, end goes back to 998 and bytes 993 to
  // 997 are compared. The test against 5 keeps the unsigned end - 5 from wrapping.
  if (end < 5 || data.compare(end - 5, 5, "%%EOF") != 0) return Forbidden(CPDFChangeCause::kNotARevision);
  if (permission <= 1) return Forbidden(CPDFChangeCause::kNoChangesPermitted);
  // Declared before the documents and therefore destroyed after them: signedDoc still reads stream
  // data from this file during the comparison.
  WorkFile revision;
  {
    // The inner block closes the stream, which moves buffered bytes into the file before
    // LoadReadable opens it.
    std::ofstream out(revision.Path(), std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(revisionEnd));
    if (revision.Path().empty() || !out) return Forbidden(CPDFChangeCause::kRevisionUnreadable);
  }
  CPDFDoc signedDoc, laterDoc;
  // One password serves both documents. Their trailers are used without a further test below, so a
  // document without one has to stop here.
  if (!signedDoc.LoadReadable(revision.Path().c_str(), password.c_str()) || !signedDoc.GetTrailer() ||
      !laterDoc.LoadReadable(path.c_str(), password.c_str()) || !laterDoc.GetTrailer())
    return Forbidden(CPDFChangeCause::kRevisionUnreadable);
  RoleMap roles(signedDoc);
  roles.Read();
  Judge judge(signedDoc, laterDoc, permission);
  CPDFvDictionary* oldTrailer = signedDoc.GetTrailer()->GetDictionary();
  CPDFvDictionary* newTrailer = laterDoc.GetTrailer()->GetDictionary();
  // Another /Root would put a different catalog in place without a signed object changing, and
  // another /Encrypt would alter how strings and streams are read. A reference is compared by its
  // number, a direct dictionary by its content.
  for (const char* key : {"/Root", "/Encrypt"})
    if (CanonText(oldTrailer->Get(key)) != CanonText(newTrailer->Get(key)))
      judge.Forbid(CPDFChangeCause::kTrailerKeyChanged, key);

  std::set<int> defined;
  NamedNumbers named(signedDoc);
  for (const LaterObject& later : ObjectsAfter(laterDoc, data, static_cast<std::size_t>(revisionEnd))) {
    if (judge.Forbidden()) break;
    // Noted before the structure test, so that the search for freed objects below passes over the
    // numbers of containers too.
    defined.insert(later.number);
    if (IsStructure(later.object, laterDoc)) continue;
    CPDFvObject* before = signedDoc.LoadObject(later.number, later.generation);
    if (!before) {
      // A new object is judged where a changed object refers to it, unless the signed revision
      // named it already: then it changes what was signed.
      if (named.Has(later.number))
        judge.Forbid(CPDFChangeCause::kNamedObjectAdded, std::to_string(later.number));
      continue;
    }
    // An update may repeat objects without changing them; equal text settles these whatever their
    // role.
    if (CanonText(before) == CanonText(later.object)) continue;
    // Without a role there is no rule that could permit the change, as for page contents, fonts or
    // images, so it is refused outright.
    if (!roles.Has(later.number)) {
      judge.Forbid(CPDFChangeCause::kObjectChanged, std::to_string(later.number));
      break;
    }
    judge.Object(roles.Get(later.number), later.number, before, later.object);
  }
  // An object of the signed revision that the newest section frees is gone.
  if (CPDFvXref* newest = laterDoc.GetXref()) {
    for (int i = 0; i < newest->GetEntryCount() && !judge.Forbidden(); ++i) {
      const CPDFvXrefEntry& entry = newest->GetEntry(i);
      // Object 0 heads the list of free entries and is no real object; a number defined in the
      // later bytes was dealt with above.
      if (entry.kind != 0 || entry.objectNumber <= 0 || defined.count(entry.objectNumber)) continue;
      // A free entry carries the generation for the number's next use, one more than that of the
      // deleted object: "0000000000 00001 f" frees generation 0. An entry with 0 is looked up as
      // 0.
      const int generation = entry.generation > 0 ? entry.generation - 1 : 0;
      CPDFvObject* before = signedDoc.LoadObject(entry.objectNumber, generation);
      if (before && !IsStructure(before, signedDoc))
        judge.Forbid(CPDFChangeCause::kObjectDeleted, std::to_string(entry.objectNumber));
    }
  }
  if (judge.Forbidden()) return Forbidden(judge.Cause(), judge.Subject());
  result.verdict = CPDFLaterChanges::kPermitted;
  return result;
}

}  // namespace

// The first /DocMDP reference decides. Without /P the value is 2, the default in PDF, and a number
// outside 1 to 3 is read as 2 as well. 0 means that the signature has no such reference or that
// there is no signature dictionary.
int DocMdpPermission(CPDFDoc& doc, CPDFvDictionary* signature) {
  CPDFvArray* references = signature ? doc.AsArray(signature->Get("/Reference")) : nullptr;
  for (int i = 0; references && i < references->GetCount(); ++i) {
    CPDFvDictionary* reference = doc.AsDictionary(references->GetAt(i));
    if (!reference || reference->GetName("/TransformMethod") != "/DocMDP") continue;
    CPDFvDictionary* params = doc.AsDictionary(reference->Get("/TransformParams"));
    const int p = params && params->HasKey("/P") ? params->GetInteger("/P") : 2;
    return p >= 1 && p <= 3 ? p : 2;
  }
  return 0;
}

// Wraps JudgeChanges so that a standard exception from reading, parsing or allocating becomes a
// forbidden verdict and does not reach the caller.
CPDFLaterChanges JudgeLaterChanges(const std::string& path, std::int64_t revisionEnd, int permission,
                                   const std::string& password) {
  try {
    return JudgeChanges(path, revisionEnd, permission, password);
  } catch (const std::exception&) {
    // What cannot be read cannot be shown to be permitted.
    return Forbidden(CPDFChangeCause::kLaterUnreadable);
  }
}

// Only causes about a key or an object use the subject: kPageKeyChanged with "/Contents" gives "a
// page: /Contents was changed", and kObjectChanged with "12" gives "object 12 was changed".
std::string DescribeChangeCause(CPDFChangeCause cause, const std::string& subject) {
  using C = CPDFChangeCause;
  // There is no default case, so a compiler can warn about an enumerator that lacks a text; the
  // return behind the switch serves values outside the enum.
  switch (cause) {
    case C::kNone: return {};
    case C::kRangesLeaveFile: return "the signed ranges leave the file";
    case C::kNotARevision: return "the signed bytes do not end a revision";
    case C::kNoChangesPermitted: return "the certification permits no changes";
    case C::kRevisionUnreadable: return "the signed revision could not be read";
    case C::kLaterUnreadable: return "the later revisions could not be read";
    case C::kTrailerKeyChanged: return "the trailer's " + subject + " was changed";
    case C::kObjectChanged: return "object " + subject + " was changed";
    case C::kObjectDeleted: return "object " + subject + " was deleted";
    case C::kNamedObjectAdded: return "object " + subject + ", which the signed revision names, was added";
    case C::kPageTreeChanged: return "the page tree was changed (object " + subject + ")";
    case C::kCatalogReplaced: return "the document catalog was replaced";
    case C::kCatalogKeyChanged: return "the document catalog: " + subject + " was changed";
    case C::kFormRemoved: return "the form was removed";
    case C::kFormKeyChanged: return "the form: " + subject + " was changed";
    case C::kFieldsRemoved: return "the form fields were removed";
    case C::kFieldRemoved: return "one of the form fields was removed";
    case C::kFieldAdded: return "a form field other than a signature field was added";
    case C::kFieldReplaced: return "a form field was replaced";
    case C::kSignedFieldChanged: return "a signed field was changed";
    case C::kSignatureFieldKeyChanged: return "a signature field: " + subject + " was changed";
    case C::kFormFieldKeyChanged: return "a form field: " + subject + " was changed";
    case C::kPageReplaced: return "a page was replaced";
    case C::kPageKeyChanged: return "a page: " + subject + " was changed";
    case C::kAnnotationsRemoved: return "the annotations were removed";
    case C::kAnnotationRemoved: return "one of the annotations was removed";
    case C::kAnnotationAdded: return "an annotation was added";
    case C::kAnnotationReplaced: return "an annotation was replaced";
    case C::kAnnotationKeyChanged: return "an annotation: " + subject + " was changed";
  }
  return {};
}

}  // namespace qem::pdf
