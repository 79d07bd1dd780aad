// The page-image library Pdf2ImgAPI bound on its first use: the entries of pdf2img.h and
// pdf_viewer.h are defined by the binder `qem_late_pdf2img`, which opens Pdf2ImgAPI.so with
// dlopen when the first of them runs.
//
// A program that shows no PDF then does not map the library and the dozen behind it (poppler,
// NSS, NSPR, OpenJPEG, Little CMS) at start. A target links `qem_late_pdf2img` instead of
// Pdf2ImgAPI; its code stays as it is. When the library cannot be opened, every entry answers its
// failure (FALSE, 0 or null; the void entries do nothing) and the reason goes to standard error
// once, as "quillbox: Pdf2ImgAPI.so could not be loaded: <the loader's reason>".
#pragma once

#include <string>

namespace platform::pdfkit {

// Empty while the library is loaded or was never asked for; otherwise "Pdf2ImgAPI.so could not
// be loaded: <the loader's reason>". Asks for the library when it was not asked for yet.
std::string LatePdf2ImgError();

}  // namespace platform::pdfkit
