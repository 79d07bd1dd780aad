// CPDFDoc: the creation mode of a signature, empty signature fields of the document, font
// objects of the update, and the placement template.
#include <climits>
#include <cstdlib>

#include "pdf/document/array.h"
#include "pdf/document/dictionary.h"
#include "pdf/document/document.h"
#include "pdf/syntax/pdf_errors.h"
#include "pdf/files/file_paths.h"
#include "pdf/document/indirect_object.h"
#include "pdf/document/reference.h"
#include "pdf/syntax/scalar_values.h"
#include "pdf/document/string_value.h"
#include "pdf/document/trailer.h"
#include "pdf/syntax/text_string.h"
#include "platform/os/library.h"

namespace {

// Pairs one spelled-out value of the creation mode property with its bit. HasCreationMode compares
// the whole string, so case and spacing must match exactly.
struct ModeName {
  const char* name;
  int bit;
};

constexpr ModeName kModeNames[] = {
    {"SIGNCREATION_CREATEINVISIBLE", CPDFDoc::kCreateInvisible},
    {"SIGNCREATION_FILLINVISIBLE", CPDFDoc::kFillInvisible},
    {"SIGNCREATION_CREATEVISIBLE", CPDFDoc::kCreateVisible},
    {"SIGNCREATION_FILLVISIBLE", CPDFDoc::kFillVisible},
};

// The four numbers of a /Rect array, false when it is not one.
bool RectNumbers(CPDFDoc& doc, CPDFvItem* rect, double (&numbers)[4]) {
  // On false, numbers may already be partly overwritten, since each entry is stored before the
  // next one is checked. Use the array only after true.
  CPDFvArray* array = doc.AsArray(rect);
  if (!array || array->GetCount() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    CPDFvItem* value = doc.Dereference(array->GetAt(i));
    if (!value || value->ItemType() != PDF_ITEM_NUMERIC) return false;
    const auto* number = static_cast<CPDFvNumeric*>(value);
    numbers[i] = number->IsInteger() ? number->GetInteger() : number->GetReal();
  }
  return true;
}

// A /Contents that holds a real signature: hex text of more than five digits not beginning
// with the zero placeholder.
bool HoldsSignature(CPDFvDictionary* dictionary) {
  // Both tests are needed: "000000" is long enough but still a placeholder, while "30820A" has six
  // digits, begins with "3082" and counts as a signature.
  const std::string contents = dictionary->GetHexString("/Contents");
  return contents.size() > 5 && contents.compare(0, 4, "0000") != 0;
}

}  // namespace

bool CPDFDoc::HasCreationMode(int mask) {
  // Zero doubles as "not read yet". Once a non-zero mode is stored, later changes of the property
  // have no effect; while it is zero, each call reads the property again.
  if (m_creationMode == 0) {
    const std::string value = GetProperty("SIG_CREATION_MODE");
    if (!value.empty()) {
      bool named = false;
      for (const ModeName& mode : kModeNames) {
        if (value == mode.name) {
          m_creationMode = mode.bit;
          named = true;
        }
      }
      // A value that matches no name is read as a decimal mask, so a number can combine several
      // bits where a name sets one. Text without leading digits gives 0, and no mode matches.
      if (!named) m_creationMode = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
    }
  }
  return (m_creationMode & mask) != 0;
}

// Accepts a field with /FT /Sig as well as a bare signature dictionary with /Type /Sig. A
// reference item is refused, so callers resolve it first.
bool CPDFDoc::IsSignatureField(CPDFvItem* value) {
  if (!value || (value->ItemType() != PDF_ITEM_DICTIONARY && value->ItemType() != PDF_ITEM_OBJECT)) return false;
  CPDFvDictionary* dictionary = AsDictionary(value);
  return dictionary && (dictionary->GetName("/FT") == "/Sig" || dictionary->GetType() == "/Sig");
}

bool CPDFDoc::IsFillableSignatureField(CPDFvDictionary* field, bool visible) {
  if (!field || !IsSignatureField(field)) return false;
  double rect[4] = {};
  // A missing or malformed /Rect is treated as invisible: it passes when an invisible field is
  // wanted and fails when a visible one is.
  if (RectNumbers(*this, field->Get("/Rect", true), rect)) {
    if (!visible) {
      // Invisible means four zeros, not merely no area. A rectangle of 10 10 10 10 therefore fits
      // neither mode: its numbers are not zero, and its width is 10 - 10 = 0.
      for (double number : rect)
        if (number != 0) return false;
    } else if (rect[2] - rect[0] == 0 || rect[3] - rect[1] == 0) {
      // A visible field needs an area on the page.
      return false;
    }
  } else if (visible) {
    return false;
  }
  // A requested name excludes only fields whose /T is a string with other text; a field without
  // such a title still qualifies. The title is decoded before it is compared.
  if (!m_fieldName.empty()) {
    CPDFvItem* title = field->Get("/T", true);
    if (title && title->ItemType() == PDF_ITEM_STRING && qem::pdf::PdfTextStringText(static_cast<CPDFvString*>(title)->GetText()) != m_fieldName)
      return false;
  }
  // In a field the signature sits in /V, in a bare signature dictionary /Contents is its own key.
  // A missing /V or a zero placeholder leaves the field fillable.
  if (field->GetType() != "/Sig") {
    CPDFvDictionary* value = AsDictionary(field->Get("/V", true));
    if (value && HoldsSignature(value)) return false;
  } else if (HoldsSignature(field)) {
    return false;
  }
  return true;
}

int CPDFDoc::FindFillableFieldPage(bool visible) {
  CPDFvObject* object = FindFillableField(visible ? kFillVisible : kFillInvisible);
  return object ? GetFieldPageNumber(AsDictionary(object)) : 0;
}

CPDFvObject* CPDFDoc::FindFillableField(int mode) {
  if (!m_trailer) return m_lastError = qem::pdf::kErrorNoCatalog, nullptr;
  CPDFvDictionary* catalog = AsDictionary(m_trailer->GetDictionary()->Get("/Root", true));
  if (!catalog) return m_lastError = qem::pdf::kErrorNoCatalog, nullptr;
  CPDFvDictionary* form = AsDictionary(catalog->Get("/AcroForm", true));
  // A document without a form is an ordinary case and leaves m_lastError alone, whereas a form
  // without /Fields sets a code.
  if (!form) return nullptr;
  CPDFvArray* fields = AsArray(form->Get("/Fields", true));
  if (!fields) return m_lastError = qem::pdf::kErrorNoFieldList, nullptr;
  CPDFitemList leaves;
  for (int i = 0; i < fields->GetCount(); ++i) CollectFieldLeaves(fields->GetAt(i), leaves);
  for (int i = 0; i < leaves.GetCount(); ++i) {
    CPDFvItem* leaf = leaves.GetAt(i);
    CPDFvObject* object = nullptr;
    // A leaf may be a reference, an object or a plain dictionary. The caller needs the enclosing
    // object, so a dictionary is traced back through its object number; a reference without a
    // target is skipped.
    if (leaf && leaf->ItemType() == PDF_ITEM_INDIRECT) leaf = static_cast<CPDFvIndirect*>(leaf)->GetTarget();
    if (leaf && leaf->ItemType() == PDF_ITEM_OBJECT) {
      object = static_cast<CPDFvObject*>(leaf);
    } else if (leaf) {
      object = FindObject(leaf->ObjectNumber(), leaf->Generation());
    }
    if (!object) continue;
    CPDFvDictionary* dictionary = AsDictionary(object);
    // The first match in list order wins. Any mode other than kFillVisible is searched as
    // invisible.
    if (dictionary && IsFillableSignatureField(dictionary, mode == kFillVisible)) return object;
  }
  return nullptr;
}

std::string CPDFDoc::GetSignatureInfoText(CPDFvDictionary* dictionary) {
  // Asked for something that is neither a signature field nor a signature dictionary.
  if (!dictionary || (dictionary->GetName("/FT") != "/Sig" && dictionary->GetType() != "/Sig"))
    return m_lastError = qem::pdf::kErrorBadArgument, std::string();
  CPDFvDictionary* signature = nullptr;
  if (dictionary->GetName("/FT") == "/Sig" && dictionary->HasKey("/V"))
    signature = AsDictionary(dictionary->Get("/V", true));
  else if (dictionary->GetType() == "/Sig")
    signature = dictionary;
  if (!signature) return {};
  const std::string name = signature->GetString("/Name");
  const std::string date = signature->GetString("/M");
  // The length check keeps the substr calls below in range. With /M laid out as D:YYYYMMDDHHmmSS,
  // the year starts at offset 2, the month at 6 and the day at 8, giving DD.MM.YYYY, four spaces
  // and the name.
  if (name.empty() || date.size() <= 10) return {};
  return date.substr(8, 2) + "." + date.substr(6, 2) + "." + date.substr(2, 4) + "    " + name;
}

// Searches just the objects queued for this update, not the fonts already in the document. The
// name is compared with its leading slash; 0 means not found.
int CPDFDoc::FindFontObject(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < m_updateObjects.GetCount(); ++i) {
    CPDFvItem* object = m_updateObjects.GetAt(i);
    CPDFvDictionary* dictionary = AsDictionary(object);
    if (dictionary && dictionary->GetType() == "/Font" && dictionary->GetName("/Name") == name)
      return object->ObjectNumber();
  }
  return 0;
}

std::string CPDFDoc::LibraryFolder() {
  // The address of this very function identifies the module that contains it, which gives the
  // library's folder even when the host program lies elsewhere.
  const std::string library = platform::LoadedNameOfAddress(reinterpret_cast<const void*>(&CPDFDoc::LibraryFolder));
  if (library.empty()) return {};
  std::string folder = DirectoryOf(library);
  EnsureTrailingBackslash(folder);
  return folder;
}

void CPDFDoc::GetSignTemplate() {
  if (m_signTemplate) return;
  std::string path = GetProperty("SIG_TEMPLATE_FILE");
  if (path.empty()) path = LibraryFolder() + "qemSignature.cfg";
  m_signTemplate = std::make_unique<CqemSignTemplate>();
  m_signTemplate->SetModuleFolder(LibraryFolder());
  m_signTemplate->SetPageCount(GetPageCount());
  // After a failed load the template is cleared but still exists, so callers may dereference
  // m_signTemplate after this method.
  if (!m_signTemplate->Load(path.c_str())) m_signTemplate->Clear();
  auto overrideWith = [this](const char* name, int (CqemSignTemplate::*set)(int)) {
    const std::string value = GetProperty(name);
    if (!value.empty()) (m_signTemplate.get()->*set)(static_cast<int>(std::strtol(value.c_str(), nullptr, 10)));
  };
  // The overrides come after Load and Clear so that a property wins over the file. An empty
  // property keeps the template's value.
  overrideWith("PAGE", &CqemSignTemplate::SetPage);
  overrideWith("LEFT", &CqemSignTemplate::SetLeft);
  overrideWith("TOP", &CqemSignTemplate::SetTop);
  overrideWith("WIDTH", &CqemSignTemplate::SetWidth);
  overrideWith("HEIGHT", &CqemSignTemplate::SetHeight);
}
