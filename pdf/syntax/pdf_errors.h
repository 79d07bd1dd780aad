// Last-error codes of a document (`CPDFDoc::GetLastErrorCode`): why its last operation failed.
// The PDF kit uses the same prefix for its own errors; those are never set into a document.
#pragma once

#include <cstdint>

namespace qem::pdf {

inline constexpr std::uint32_t kErrorNone = 0;
inline constexpr std::uint32_t kErrorNotLoaded = 0xFFFFFFFFu;  // after construction
inline constexpr std::uint32_t kErrorFileAccess = 0x80410101u;
inline constexpr std::uint32_t kErrorNoPageTree = 0x80410102u;
// The page tree contains itself (`CPDFDoc::PageTreeLoops`).
inline constexpr std::uint32_t kErrorPageTreeLoop = 0x80410103u;
inline constexpr std::uint32_t kErrorNotPdf = 0x80410104u;
inline constexpr std::uint32_t kErrorNoForm = 0x80410105u;
inline constexpr std::uint32_t kErrorNoFieldList = 0x80410106u;
inline constexpr std::uint32_t kErrorNoStartxref = 0x80410107u;
inline constexpr std::uint32_t kErrorNoEndOfFile = 0x80410108u;
inline constexpr std::uint32_t kErrorXref = 0x8041010Bu;
inline constexpr std::uint32_t kErrorTrailer = 0x8041010Eu;
inline constexpr std::uint32_t kErrorNoCatalog = 0x8041010Fu;
inline constexpr std::uint32_t kErrorNotOpened = 0x80410112u;
inline constexpr std::uint32_t kErrorFormMalformed = 0x80410123u;
inline constexpr std::uint32_t kErrorPageNotFound = 0x80410401u;
// The signature to embed is larger than the room the prepared document reserves for it.
inline constexpr std::uint32_t kErrorSignatureTooLarge = 0x80410402u;
inline constexpr std::uint32_t kErrorBadArgument = 0x8041FFFFu;

}  // namespace qem::pdf
