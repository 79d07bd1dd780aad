// CFileCutter: ranges of a file joined into a new file.
#include "pdf/files/file_cutter.h"

#include <cstdlib>
#include <exception>

#include "core/base/log.h"
#include "pdf/files/file_paths.h"
#include "pdf/files/work_file.h"
#include "platform/os/file.h"

namespace {

CqemLog& CutterLog() {
  static CqemLog log;
  return log;
}

}  // namespace

void CFileCutter::AddRange(int offset, int length) {
  offsets.push_back(std::to_string(offset));
  lengths.push_back(std::to_string(length));
}

bool CFileCutter::Cut() {
  if (sourcePath.empty() || !PdfFileExists(sourcePath)) return false;
  if (targetPath.empty()) targetPath = sourcePath + ".cut";
  // A cut onto its own source goes through a file beside it, renamed over the source at the end.
  const bool inPlace = targetPath == sourcePath;
  const std::string workPath = inPlace ? targetPath + ".part" : targetPath;
  CPDFwFile source;
  if (!source.OpenRead(sourcePath)) {
    CutterLog().Write(("CutFile open fails: " + sourcePath).c_str());
    return false;
  }
  CPDFwFile target;
  // Written over in place: a target made empty beforehand (a new scratch name) then costs no
  // truncation and no flush at the close.
  if (!target.Overwrite(workPath)) {
    CutterLog().Write(("CutFile open fails: " + workPath).c_str());
    return false;
  }
  bool whole = true;
  try {
    const std::uint64_t size = source.Size();
    for (std::size_t i = 0; i < offsets.size() && whole; ++i) {
      const long long offset = std::strtoll(offsets[i].c_str(), nullptr, 10);
      const long long length = i < lengths.size() ? std::strtoll(lengths[i].c_str(), nullptr, 10) : 0;
      // A range outside the source would fill the target with undefined bytes: refused.
      if (offset < 0 || length < 0 || static_cast<std::uint64_t>(offset + length) > size) {
        whole = false;
        break;
      }
      source.Seek(static_cast<std::uint64_t>(offset));
      whole = CopyFileBytes(source, target, static_cast<std::uint64_t>(length)) == static_cast<std::uint64_t>(length);
    }
    if (whole) target.EndHere();
  } catch (const std::exception& fault) {
    CutterLog().Write((std::string("CutFile fails: ") + fault.what()).c_str());
    whole = false;
  }
  target.Close();
  source.Close();
  if (whole && inPlace) whole = MoveFileExA(workPath.c_str(), targetPath.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!whole) DeleteFileA(workPath.c_str());
  return whole;
}
