// CPDFDoc: numbering of the update's new objects by name, the field names of new signatures,
// the signed fields of a document, and linking the widget into the page and the form.
#include <exception>

#include "core/base/log.h"
#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/new_item.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/string_value.h"
#include "pdf/document/trailer.h"
#include "pdf/syntax/text_string.h"

namespace {

// The names of new signature fields: document data in every language, which the sealer's field
// search matches ("Unterschrift"), so no language text.
constexpr const char* kFieldNamePattern = "Unterschrift %d";
// The first field carries no number; kFieldNamePattern is used once this name is taken.
constexpr const char* kFirstFieldName = "Unterschrift";

CqemLog& UpdateLog() {
  static CqemLog log;
  return log;
}

// The object of a reference, loading it when needed; null when it cannot be loaded.
CPDFvObject* ObjectOf(CPDFvItem* value) {
  // A direct value has no object of its own and gives null. Callers rely on that to tell whether
  // the value can be rewritten alone or its container must be.
  if (!value) return nullptr;
  if (value->ItemType() == PDF_ITEM_OBJECT) return static_cast<CPDFvObject*>(value);
  if (value->ItemType() == PDF_ITEM_INDIRECT) return static_cast<CPDFvIndirect*>(value)->GetTarget();
  return nullptr;
}

// An array that holds a reference to the object number (and generation unless it is -1).
bool HoldsReferenceTo(CPDFvArray* array, int number, int generation) {
  // Only reference entries are compared; an entry stored directly in the array never matches.
  for (int i = 0; i < array->GetCount(); ++i) {
    CPDFvItem* entry = array->GetAt(i);
    if (entry && entry->ItemType() == PDF_ITEM_INDIRECT && entry->ObjectNumber() == number &&
        (generation < 0 || entry->Generation() == generation))
      return true;
  }
  return false;
}

}  // namespace

// Returns the same number for a name on every later call while its entry stands, so objects can
// refer to each other before they are built. 0 means an empty name or a full table.
int CPDFDoc::GetNamedObjectNumber(const char* name) {
  if (!name || !*name) return 0;
  const std::string key = name;
  // When an existing field is being filled, its own number stands for the widget and takes
  // precedence over any table entry of this name.
  if (key == "annot_obj" && m_fieldObjectNumber >= 0) return m_fieldObjectNumber;
  for (std::size_t i = 0; i < m_namedObjectNames.size(); ++i)
    if (m_namedObjectNames[i] == key) return m_namedObjectNumbers[i];
  if (m_namedObjectNames.size() >= kMaxNamedObjects) return 0;
  m_namedObjectNames.push_back(key);
  // The name is pushed first, so the list size already counts it. With GetSize() at 50 and an
  // empty table, the first name gets 51 and the second 52. Names entered through
  // SetNamedObjectNumber take up a place in this count too.
  m_namedObjectNumbers.push_back(GetSize() + static_cast<int>(m_namedObjectNames.size()));
  return m_namedObjectNumbers.back();
}

// Replaces the number of a known name or adds the pair. The two vectors run in parallel, so they
// must grow together. A new name is not stored once the table is full.
void CPDFDoc::SetNamedObjectNumber(const char* name, int number) {
  if (!name || !*name) return;
  bool found = false;
  for (std::size_t i = 0; i < m_namedObjectNames.size(); ++i) {
    if (m_namedObjectNames[i] == name) {
      m_namedObjectNumbers[i] = number;
      found = true;
    }
  }
  if (!found && m_namedObjectNames.size() < kMaxNamedObjects) {
    m_namedObjectNames.emplace_back(name);
    m_namedObjectNumbers.push_back(number);
  }
}

CPDFvObject* CPDFDoc::GetPageObject(int pageNo) {
  try {
    if (!m_trailer) return nullptr;
    // The count runs before the page tree is looked up because it sets the error code that the
    // early return below leaves in place.
    const int count = GetPageCount();
    CPDFvDictionary* catalog = AsDictionary(m_trailer->GetDictionary()->Get("/Root", true));
    CPDFvDictionary* pages = catalog ? AsDictionary(catalog->Get("/Pages", true)) : nullptr;
    // A missing catalog or page tree keeps the code the count set.
    if (!pages) return nullptr;
    if (pageNo < 1 || pageNo > count) return m_lastError = qem::pdf::kErrorBadArgument, nullptr;
    CPDFvArray* kids = AsArray(pages->Get("/Kids", true));
    if (!kids) return m_lastError = qem::pdf::kErrorNoPageTree, nullptr;
    return FindPage(pageNo, kids, 0);
  } catch (const std::exception& fault) {
    UpdateLog().Write((std::string("GetPageObject fails: ") + fault.what()).c_str());
    return nullptr;
  }
}

CPDFvObject* CPDFDoc::GetExistingPageOrFirst(int pageNo) {
  // Asked only for a page that exists, so the fall-back to page 1 leaves no code behind.
  const int count = GetPageCount();
  // Page 7 of a three-page document, page 0 and a page that cannot be loaded all end at page 1.
  // Null is left for a document without pages or with an unloadable first page.
  if (pageNo >= 1 && pageNo <= count)
    if (CPDFvObject* page = GetPageObject(pageNo)) return page;
  return count >= 1 ? GetPageObject(1) : nullptr;
}

// Handles three states of /Annots: absent, a reference without a target, and a usable array. In
// each, the object that holds the changed data is queued for the update. A negative page number
// takes the page from the template.
bool CPDFDoc::AddWidgetToPage(int pageNo) {
  try {
    if (pageNo < 0) {
      GetSignTemplate();
      pageNo = m_signTemplate->GetPage();
    }
    CPDFvObject* page = GetExistingPageOrFirst(pageNo);
    if (!page) return m_lastError = qem::pdf::kErrorPageNotFound, false;
    CPDFvDictionary* pageDictionary = AsDictionary(page);
    if (!pageDictionary) return m_lastError = qem::pdf::kErrorNoCatalog, false;
    const int widget = GetNamedObjectNumber("annot_obj");
    // Builds a separate array object that holds the widget, and queues the page as well, because
    // in both uses the page's /Annots entry changes.
    auto newAnnots = [&]() {
      auto* object = NewItem<CPDFvObject>(this);
      object->ObjectNumber(GetNamedObjectNumber("new_page_annots"));
      object->Generation(0);
      auto* array = NewItem<CPDFvArray>(this, object);
      array->Add(NewReference(widget, 0, this));
      object->SetValue(array);
      AddUpdateObject(object);
      AddUpdateObject(page);
      return object;
    };
    // Read without resolving, so that a reference can be told from a direct array and be repaired
    // in place.
    CPDFvItem* annots = pageDictionary->Get("/Annots", false);
    if (!annots) {
      CPDFvObject* object = newAnnots();
      CPDFvIndirect* reference = NewReference(object->ObjectNumber(), 0, this);
      // The target is attached by hand so that the reference leads to the new object in memory.
      reference->SetTarget(object);
      pageDictionary->Set("/Annots", reference);
      return true;
    }
    if (annots->ItemType() == PDF_ITEM_INDIRECT && !static_cast<CPDFvIndirect*>(annots)->GetTarget()) {
      CPDFvObject* object = newAnnots();
      // The reference the page holds names the new array object.
      annots->ObjectNumber(object->ObjectNumber());
      annots->Generation(0);
      static_cast<CPDFvIndirect*>(annots)->SetTarget(object);
      return true;
    }
    CPDFvObject* annotsObject = ObjectOf(annots);
    CPDFvArray* array = AsArray(annots);
    if (!array) return m_lastError = qem::pdf::kErrorBadArgument, false;
    // The generation is ignored here. A widget already listed means nothing changes, so neither
    // the page nor the array is queued, and a repeated call adds no second entry.
    if (HoldsReferenceTo(array, widget, -1)) return true;
    array->Add(NewReference(widget, 0, this));
    // An array with its own object is rewritten alone; one stored directly in the page requires
    // the whole page to be rewritten.
    AddUpdateObject(annotsObject ? annotsObject : page);
    return true;
  } catch (const std::exception& fault) {
    UpdateLog().Write((std::string("AddWidgetToPage fails: ") + fault.what()).c_str());
    return false;
  }
}

// Enters the widget in the form's /Fields and makes sure /SigFlags exists. Changes are queued on
// the innermost object that contains them: the list, else the form, else the catalog. A document
// without a form is refused, not given one.
bool CPDFDoc::AddFieldToAcroForm() {
  try {
    if (!m_trailer) return m_lastError = qem::pdf::kErrorNoCatalog, false;
    // The root is kept unresolved because both are needed: the dictionary to read and the catalog
    // object to queue when the form is stored directly in it.
    CPDFvItem* root = m_trailer->GetDictionary()->Get("/Root", false);
    CPDFvObject* catalogObject = ObjectOf(root);
    CPDFvDictionary* catalog = AsDictionary(root);
    if (!catalog) return m_lastError = qem::pdf::kErrorNoCatalog, false;
    CPDFvItem* formValue = catalog->Get("/AcroForm", false);
    CPDFvObject* formObject = ObjectOf(formValue);
    // A reference to no loadable object is a form that is not there.
    if (!formValue || (formValue->ItemType() == PDF_ITEM_INDIRECT && !formObject))
      return m_lastError = qem::pdf::kErrorNoForm, false;
    CPDFvDictionary* form = AsDictionary(formValue);
    if (!form) return m_lastError = qem::pdf::kErrorFormMalformed, false;
    const int widget = GetNamedObjectNumber("annot_obj");
    if (!form->HasKey("/Fields")) {
      // The list is made so the signing module can still sign; the code tells the connector's
      // driver, which refuses such a form.
      m_lastError = qem::pdf::kErrorNoFieldList;
      auto* object = NewItem<CPDFvObject>(this);
      object->ObjectNumber(GetNamedObjectNumber("new_fields_obj"));
      object->Generation(0);
      auto* array = NewItem<CPDFvArray>(this, object);
      array->Add(NewReference(widget, 0, this));
      object->SetValue(array);
      CPDFvIndirect* reference = NewReference(object->ObjectNumber(), 0, this);
      reference->SetTarget(object);
      form->Set("/Fields", reference);
      AddUpdateObject(object);
      AddUpdateObject(formObject ? formObject : catalogObject);
    }
    // Read again after the branch above, so a list just created passes through the same checks as
    // an existing one. The error code set there remains even when this method returns true.
    CPDFvItem* fieldsValue = form->Get("/Fields", false);
    CPDFvObject* fieldsObject = ObjectOf(fieldsValue);
    CPDFvArray* fields = AsArray(fieldsValue);
    if (!fields) return m_lastError = qem::pdf::kErrorFormMalformed, false;
    if (!HoldsReferenceTo(fields, widget, GetFieldGeneration())) {
      fields->Add(NewReference(widget, 0, this));
      AddUpdateObject(fieldsObject ? fieldsObject : formObject ? formObject : catalogObject);
    }
    // Existing flags are kept as they are, whatever their value.
    if (form->HasKey("/SigFlags")) return true;
    // In the PDF standard 3 is the sum of 1, signatures exist, and 2, changes must be appended.
    form->Set("/SigFlags", NewInteger(3, this, form));
    AddUpdateObject(formObject ? formObject : catalogObject);
    return true;
  } catch (const std::exception& fault) {
    UpdateLog().Write((std::string("AddFieldToAcroForm fails: ") + fault.what()).c_str());
    return false;
  }
}

bool CPDFDoc::HasSignatureValue(CPDFvDictionary* dictionary) {
  // The field test comes first because GetSignatureInfoText sets an error code for other
  // dictionaries. Its text is empty without /Name or with a short /M, so such a signature does not
  // count as signed here, even with real /Contents.
  if (!dictionary || !IsSignatureField(dictionary) || GetSignatureInfoText(dictionary).empty()) return false;
  CPDFvDictionary* signature = dictionary->GetType() == "/Sig" ? dictionary : AsDictionary(dictionary->Get("/V", true));
  if (!signature) return false;
  const std::string contents = signature->GetHexString("/Contents");
  return contents.size() > 5 && contents.compare(0, 4, "0000") != 0;
}

int CPDFDoc::CollectSignedFields(CPDFitemList& list) {
  // The list is emptied before any check, so after a failure it holds nothing from an earlier
  // call. A result of 0 may mean an error or simply no signed field.
  list.RemoveAll();
  if (!m_trailer) return m_lastError = qem::pdf::kErrorBadArgument, 0;
  CPDFvDictionary* catalog = AsDictionary(m_trailer->GetDictionary()->Get("/Root", true));
  if (!catalog) return m_lastError = qem::pdf::kErrorNoCatalog, 0;
  CPDFvDictionary* form = AsDictionary(catalog->Get("/AcroForm", true));
  CPDFvArray* fields = form ? AsArray(form->Get("/Fields", true)) : nullptr;
  if (!fields) return 0;
  for (int i = 0; i < fields->GetCount(); ++i) {
    CPDFvItem* entry = fields->GetAt(i);
    // Looks at the direct entries of /Fields that are references and does not descend into child
    // fields. What is added is the resolved dictionary, on which the cast in GetSignedFieldNames
    // depends.
    if (!entry || entry->ItemType() != PDF_ITEM_INDIRECT) continue;
    CPDFvDictionary* field = AsDictionary(entry);
    if (field && HasSignatureValue(field)) list.Add(field);
  }
  return list.GetCount();
}

std::vector<std::string> CPDFDoc::GetSignedFieldNames() {
  std::vector<std::string> names;
  CPDFitemList fields;
  CollectSignedFields(fields);
  for (int i = 0; i < fields.GetCount(); ++i) {
    auto* field = static_cast<CPDFvDictionary*>(fields.GetAt(i));
    const std::string name = field->GetString("/T");
    // A bare signature dictionary can pass HasSignatureValue, so /FT is tested again. Names are
    // returned as stored, not decoded.
    if (field->GetName("/FT") == "/Sig" && !name.empty()) names.push_back(name);
  }
  return names;
}

// Collects each node's own /T as stored, without joining it to a parent's name. The result may
// hold duplicates, which do not matter to the lookup in NewSignatureFieldName.
std::vector<std::string> CPDFDoc::GetFieldNames() {
  std::vector<std::string> names;
  if (!m_trailer) return names;
  CPDFvDictionary* catalog = AsDictionary(m_trailer->GetDictionary()->Get("/Root", true));
  CPDFvDictionary* form = catalog ? AsDictionary(catalog->Get("/AcroForm", true)) : nullptr;
  CPDFvArray* fields = form ? AsArray(form->Get("/Fields", true)) : nullptr;
  if (!fields) return names;
  CPDFitemList nodes;
  for (int i = 0; i < fields->GetCount(); ++i) {
    CPDFvItem* field = fields->GetAt(i);
    if (!field) continue;
    // The top-level field itself (a new field stands beside it) and the leaves below it.
    if (CPDFvDictionary* top = AsDictionary(field)) nodes.Add(top);
    CollectFieldLeaves(field, nodes);
  }
  for (int i = 0; i < nodes.GetCount(); ++i) {
    CPDFvDictionary* node = AsDictionary(nodes.GetAt(i));
    const std::string name = node ? node->GetString("/T") : std::string();
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

std::string CPDFDoc::NewSignatureFieldName() {
  const std::string pattern = kFieldNamePattern;
  const std::size_t at = pattern.find("%d");
  // Every field counts, signed or not: two fields of one name are one field to a reader.
  std::vector<std::string> used = GetFieldNames();
  // Stored titles may be in an encoded form, so they are decoded before being compared with the
  // plain candidate; otherwise a taken name could look free.
  for (std::string& name : used) name = qem::pdf::PdfTextStringText(name);
  auto inUse = [&used](const std::string& name) {
    for (const std::string& u : used)
      if (u == name) return true;
    return false;
  };
  std::string candidate = kFirstFieldName;
  // Counts up to the first free name. With "Unterschrift" and "Unterschrift 1" taken, n = 1 is
  // rejected and "Unterschrift 2" is returned. The loop ends because the list of used names is
  // finite.
  for (int n = 1; inUse(candidate); ++n)
    candidate = pattern.substr(0, at) + std::to_string(n) + pattern.substr(at + 2);
  return candidate;
}
