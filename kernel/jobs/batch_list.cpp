// The batch list file's lines and fields.
#include "kernel/jobs/batch_list.h"

#include <array>
#include <cctype>
#include <string>

#include "platform/os/ascii_case.h"
#include "platform/os/file.h"

namespace {

// The option prefixes in the order they are tried, with the entry text each fills.
struct Prefix {
  std::string_view text;
  // Index into CqemBatchFile::text; 0 and 1 are the path and the digest, so options start at 2.
  int entryText;
};
constexpr std::array<Prefix, 5> kPrefixes{{
    {"ATTRAUTH:", 5}, {"ATTRUNAUTH:", 6}, {"REFXML:", 2}, {"SIGID:", 3}, {"XPATHEXP:", 4}}};

bool StartsWithNoCase(std::string_view field, std::string_view prefix) {
  return platform::StartsWithNoCase(field, prefix);
}

// Freeing first means that an empty text empties the target instead of leaving its old value.
void Put(CqemString& into, std::string_view text) {
  into.Free();
  if (!text.empty()) static_cast<void>(into.SetBytes(text.data(), static_cast<DWORD>(text.size())));
}

}  // namespace

std::vector<CqemBatchFile> CqemParseBatchList(std::string_view bytes, std::string_view listDigest) {
  std::vector<CqemBatchFile> entries;
  std::string path;
  std::string digest(listDigest);
  std::array<std::string, 7> options;  // indexed by entry text; 2 to 6 used
  size_t at = 0;
  while (at < bytes.size()) {
    const size_t end = bytes.find_first_of("\r\n", at);
    const std::string_view line = bytes.substr(at, end == std::string_view::npos ? bytes.npos : end - at);
    // In a CR LF pair the CR ends the line and the LF then gives an empty line, which is skipped.
    at = end == std::string_view::npos ? bytes.size() : end + 1;
    if (line.empty()) continue;
    size_t field = 0, start = 0;
    for (;;) {
      const size_t stop = line.find(';', start);
      const std::string_view text = line.substr(start, stop == line.npos ? line.npos : stop - start);
      if (field == 0) {
        path.assign(text);
      } else if (field == 1) {
        // An empty field replaces too: "b;" clears the digest, so this line is skipped, and so are
        // later lines with a path alone until one brings a digest.
        digest.assign(text);
      } else {
        for (const Prefix& prefix : kPrefixes)
          if (StartsWithNoCase(text, prefix.text)) {
            options[static_cast<size_t>(prefix.entryText)].assign(text.substr(prefix.text.size()));
            break;
          }
      }
      ++field;
      if (stop == line.npos) break;
      // May equal the line's length after a trailing ';'; substr accepts that and gives an empty
      // field.
      start = stop + 1;
    }
    if (path.empty() || digest.empty()) continue;
    CqemBatchFile entry;
    Put(entry.text[0], path);
    Put(entry.text[1], digest);
    for (size_t i = 2; i < options.size(); ++i) {
      Put(entry.text[i], options[i]);
      options[i].clear();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

CqemString CqemBatchShownName(const CqemString& path) {
  constexpr std::string_view kDataEnd = ".tmp";
  const std::string text = path.IsEmpty() ? std::string() : std::string(path.GetText());
  const size_t cut = text.find_last_of("/\\");
  const std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  // The comparison minds case, and a file called just ".tmp" keeps its path because cutting the
  // ending would leave no name.
  if (name.size() <= kDataEnd.size() || name.compare(name.size() - kDataEnd.size(), kDataEnd.size(), kDataEnd) != 0)
    return path;
  // The index is looked for under the full path, and a directory of that name does not count. With
  // "C:\w\a.pdf.tmp.idx" present, "C:\w\a.pdf.tmp" is shown as "a.pdf".
  const DWORD index = GetFileAttributesA((text + ".idx").c_str());
  if (index == INVALID_FILE_ATTRIBUTES || (index & FILE_ATTRIBUTE_DIRECTORY)) return path;
  CqemString shown;
  shown.SetText(name.substr(0, name.size() - kDataEnd.size()).c_str());
  return shown;
}
