// The tool database file Tools.dat: a count followed by one fixed-layout
// record per tool, little-endian, no signature or version.
#pragma once

#include "ToolClass.h"

#include <iosfwd>
#include <string>
#include <vector>

enum class ToolFileResult {
    Loaded,     // every record the file announced was read
    NotOpened,  // the file could not be opened; the crib was left as it was
    Incomplete, // the file ended early or held an impossible value; the
                // complete records before that point were kept
};

// The plug-in's support folder under the host's directory, with a trailing
// '/', and the database path in it.
std::string kerfoSupportDir(const std::string& hostDir);
std::string toolDatabasePath(const std::string& hostDir);

// Replaces the crib with the records of the stream. A plunge rate of exactly
// 0 is read as the feed rate. A negative count reads no tools.
ToolFileResult readToolDatabase(std::istream& in, std::vector<CToolClass>& crib);
// Writes the crib in list order, the reserved fields as zeros.
void writeToolDatabase(std::ostream& out, const std::vector<CToolClass>& crib);

// Load: when the file opens, the crib is emptied and refilled from it; when it
// does not, the crib keeps what it held.
ToolFileResult loadToolDatabase(const std::string& path,
                                std::vector<CToolClass>& crib = g_toolCrib);

// Save: writes the crib to a new file beside the database, flushes it to
// disk and renames it over the database, then loads the database back into
// the crib, so the crib is always what the file yields. On any failure the old
// file stays exactly as it was, nothing is loaded, the result is false and,
// when asked for, error tells why (for the host log). A missing folder or a
// write-protected database is such a failure.
bool saveToolDatabase(const std::string& path, std::vector<CToolClass>& crib = g_toolCrib,
                      std::string* error = nullptr);

// Replaces the file at path by the given bytes the same safe way (temporary
// file in the same folder, flushed, renamed). Keeps the mode of a file it
// replaces and writes through a symbolic link to its target.
bool replaceFileContents(const std::string& path, const std::string& bytes,
                         std::string* error = nullptr);
