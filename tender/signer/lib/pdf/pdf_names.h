// The PDF names that the library uses as dictionary keys and name values: one read-only table
// in a fixed order, and a named constant per entry.
#pragma once

#include <array>

namespace tenmark {

namespace pdf_names {
inline constexpr char Prev[] = "Prev";
inline constexpr char Encrypt[] = "Encrypt";
inline constexpr char Filter[] = "Filter";
inline constexpr char FlateDecode[] = "FlateDecode";
inline constexpr char T[] = "T";
inline constexpr char V[] = "V";
inline constexpr char DA[] = "DA";
inline constexpr char AP[] = "AP";
inline constexpr char AS[] = "AS";
inline constexpr char Helv[] = "Helv";
inline constexpr char Length[] = "Length";
inline constexpr char N[] = "N";
inline constexpr char BBox[] = "BBox";
inline constexpr char Form[] = "Form";
inline constexpr char Type[] = "Type";
inline constexpr char Creator[] = "Creator";
inline constexpr char Metadata[] = "Metadata";
inline constexpr char XML[] = "XML";
inline constexpr char Rect[] = "Rect";
inline constexpr char Open[] = "Open";
inline constexpr char Annot[] = "Annot";
inline constexpr char ID[] = "ID";
inline constexpr char Annots[] = "Annots";
inline constexpr char Outlines[] = "Outlines";
inline constexpr char Catalog[] = "Catalog";
inline constexpr char Kids[] = "Kids";
inline constexpr char Parent[] = "Parent";
inline constexpr char Page[] = "Page";
inline constexpr char Pages[] = "Pages";
inline constexpr char Count[] = "Count";
inline constexpr char MediaBox[] = "MediaBox";
inline constexpr char Resources[] = "Resources";
inline constexpr char Contents[] = "Contents";
inline constexpr char ProcSet[] = "ProcSet";
inline constexpr char Font[] = "Font";
inline constexpr char Root[] = "Root";
inline constexpr char AcroForm[] = "AcroForm";
inline constexpr char F1[] = "F1";
inline constexpr char PDF[] = "PDF";
inline constexpr char Size[] = "Size";
inline constexpr char Text[] = "Text";
inline constexpr char Subtype[] = "Subtype";
inline constexpr char Type1[] = "Type1";
inline constexpr char Name[] = "Name";
inline constexpr char BaseFont[] = "BaseFont";
inline constexpr char Helvetica[] = "Helvetica";
inline constexpr char Encoding[] = "Encoding";
inline constexpr char MacRomanEncoding[] = "MacRomanEncoding";
inline constexpr char CreationDate[] = "CreationDate";
inline constexpr char Title[] = "Title";
inline constexpr char Author[] = "Author";
inline constexpr char Producer[] = "Producer";
inline constexpr char ModDate[] = "ModDate";
inline constexpr char Info[] = "Info";
inline constexpr char Subject[] = "Subject";
inline constexpr char Keywords[] = "Keywords";
inline constexpr char Rotate[] = "Rotate";
inline constexpr char CropBox[] = "CropBox";
inline constexpr char F[] = "F";
inline constexpr char P[] = "P";
inline constexpr char FT[] = "FT";
inline constexpr char MK[] = "MK";
inline constexpr char Ff[] = "Ff";
inline constexpr char PageMode[] = "PageMode";
inline constexpr char UseOutlines[] = "UseOutlines";
inline constexpr char FontDescriptor[] = "FontDescriptor";
inline constexpr char Widths[] = "Widths";
inline constexpr char FirstChar[] = "FirstChar";
inline constexpr char LastChar[] = "LastChar";
inline constexpr char BG[] = "BG";
inline constexpr char BC[] = "BC";
inline constexpr char ColorSpace[] = "ColorSpace";
inline constexpr char AA[] = "AA";
inline constexpr char DV[] = "DV";
inline constexpr char TU[] = "TU";
inline constexpr char Fields[] = "Fields";
}  // namespace pdf_names

inline constexpr std::array<const char*, 76> kPdfNameTable = {
    pdf_names::Prev, pdf_names::Encrypt, pdf_names::Filter, pdf_names::FlateDecode, pdf_names::T,
    pdf_names::V, pdf_names::DA, pdf_names::AP, pdf_names::AS, pdf_names::Helv, pdf_names::Length,
    pdf_names::N, pdf_names::BBox, pdf_names::Form, pdf_names::Type, pdf_names::Creator,
    pdf_names::Metadata, pdf_names::XML, pdf_names::Rect, pdf_names::Open, pdf_names::Annot,
    pdf_names::ID, pdf_names::Annots, pdf_names::Outlines, pdf_names::Catalog, pdf_names::Kids,
    pdf_names::Parent, pdf_names::Page, pdf_names::Pages, pdf_names::Count, pdf_names::MediaBox,
    pdf_names::Resources, pdf_names::Contents, pdf_names::ProcSet, pdf_names::Font, pdf_names::Root,
    pdf_names::AcroForm, pdf_names::F1, pdf_names::PDF, pdf_names::Size, pdf_names::Text,
    pdf_names::Subtype, pdf_names::Type1, pdf_names::Name, pdf_names::BaseFont,
    pdf_names::Helvetica, pdf_names::Encoding, pdf_names::MacRomanEncoding, pdf_names::CreationDate,
    pdf_names::Title, pdf_names::Author, pdf_names::Producer, pdf_names::ModDate, pdf_names::Info,
    pdf_names::Subject, pdf_names::Keywords, pdf_names::Rotate, pdf_names::CropBox, pdf_names::F,
    pdf_names::P, pdf_names::FT, pdf_names::MK, pdf_names::Ff, pdf_names::PageMode,
    pdf_names::UseOutlines, pdf_names::FontDescriptor, pdf_names::Widths, pdf_names::FirstChar,
    pdf_names::LastChar, pdf_names::BG, pdf_names::BC, pdf_names::ColorSpace, pdf_names::AA,
    pdf_names::DV, pdf_names::TU, pdf_names::Fields,
};

}  // namespace tenmark
