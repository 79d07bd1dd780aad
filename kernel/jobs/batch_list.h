// The list file of a batch XML signing job (0x2008): one entry per line with the file's path,
// its shown-data digest and its XML signature options.
#pragma once

#include <string_view>
#include <vector>

#include "kernel/jobs/batch_signing.h"

// The entries of a list file's bytes. A line ends at every CR or LF (empty lines are skipped,
// a last line without an end counts); its fields are separated by ';': the path, the base64
// DigestInfo, then options recognised by their prefix without regard to case ("ATTRAUTH:",
// "ATTRUNAUTH:", "REFXML:", "SIGID:", "XPATHEXP:"; other fields are ignored, a later field of
// a prefix replaces the earlier value). Path and digest are replaced only by fields the line
// has, so a path alone takes the digest of the line before (the first line: listDigest). A
// line is taken when path and digest are not empty; its options are then emptied, while a
// skipped line leaves them to the next. Entry texts: path, digest, REFXML, SIGID, XPATHEXP,
// ATTRAUTH, ATTRUNAUTH.
std::vector<CqemBatchFile> CqemParseBatchList(std::string_view bytes, std::string_view listDigest);

// The name a person knows an entry's file by. A PDF prepared for signing is handed over as its
// data file "N.tmp" with the index "N.tmp.idx" beside it, which the embed reads; the preparing
// step names the data file after the document N, so such an entry is shown as N. Any other
// entry is shown by its path.
CqemString CqemBatchShownName(const CqemString& path);
