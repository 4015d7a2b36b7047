// The text tool table (offered as mytools.txt): the whole crib as editable
// lines, five per tool, read back by position.
#pragma once

#include "ToolClass.h"

#include <cstddef>
#include <string>
#include <vector>

// The table text for the crib: the count line, five lines per tool and the
// legend, every line ending in CR LF. Names are written as UTF-8.
std::string toolTableText(const std::vector<CToolClass>& crib);

// Writes the table to path, replacing a file that is there. False when the
// file cannot be created or written.
bool exportToolTable(const std::string& path, const std::vector<CToolClass>& crib = g_toolCrib);

// Appends the tools of a table text to the crib and returns how many were
// appended. Fields are read by position; a name that collides with tools
// already in the crib has its part before the first '-' numbered, so Mill-A
// becomes Mill(2)-A when two tools' names contain Mill. A count larger than
// the number of lines that follow it is cut to that number of lines.
size_t importToolTableText(const std::string& text, std::vector<CToolClass>& crib);

// The largest table file Import reads (a tool takes about 100 bytes).
constexpr size_t kMaxToolTableBytes = 64u << 20;

// Reads the table at path and appends its tools to the crib. False when the
// file cannot be opened, is not a regular file or is larger than
// kMaxToolTableBytes (the crib is then unchanged).
bool importToolTable(const std::string& path, std::vector<CToolClass>& crib = g_toolCrib);
