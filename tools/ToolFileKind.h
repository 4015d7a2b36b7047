// Which of the two tool files a file is, told by its first bytes rather than
// its name: the binary tool database (a little-endian record count, then
// records full of zero bytes) or the text tool table (a count line starting
// with digits, then five text lines per tool).
#pragma once

#include <string>
#include <vector>

#include "ToolClass.h"

enum class ToolFileKind { Database, Table };

// The kind of a file that starts with these bytes (any length; the first
// line is enough).
ToolFileKind toolFileKindOf(const std::string& head);

enum class ToolFileLoad {
    Database,        // a whole tool database
    Table,           // a text tool table
    DamagedDatabase, // a database that ends early: the complete tools before that
    TableTooLarge,   // a table larger than kMaxToolTableBytes: not read
    NotOpened,       // not opened, a folder, or a table that is not a regular file
};

// Fills the crib from either kind of file, found by its content. A plunge
// rate of exactly 0 is read as the tool's feed rate in both.
ToolFileLoad loadToolFile(const std::string& path, std::vector<CToolClass>& crib);
