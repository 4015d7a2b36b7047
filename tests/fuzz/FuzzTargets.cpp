/*
 * Each fuzz body treats arbitrary bytes as a tool file, checks properties that must hold for any
 * input, then writes what it read and reads it back. A failed property goes through require, which
 * prints it and aborts, so a fuzzer records a crash and the replay test dies on that input. Both
 * return 0 when every property holds.
 */
#include "FuzzTargets.h"

#include "ToolDatabase.h"
#include "ToolTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken property: %s\n", what);
        std::abort();
    }
}

// The smallest record: 190 bytes of fields and a one-byte empty 8-bit name.
constexpr size_t kSmallestRecord = 191;
} // namespace

int fuzzToolDatabase(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<CToolClass> crib;
    std::istringstream in(bytes);
    const ToolFileResult r = readToolDatabase(in, crib);
    require(r != ToolFileResult::NotOpened, "a stream always opens");
    // Each tool takes at least kSmallestRecord bytes: 400 bytes allow at most 400 / 191 = 2 tools.
    require(crib.size() <= size / kSmallestRecord, "no more tools than the file can hold");

    std::ostringstream out;
    writeToolDatabase(out, crib);
    std::vector<CToolClass> again;
    std::istringstream in2(out.str());
    // Whatever the input was, the written form must read as Loaded.
    require(readToolDatabase(in2, again) == ToolFileResult::Loaded, "a written crib reads whole");
    require(again == crib, "a written crib reads back the same");
    return 0;
}

int fuzzToolTable(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Two named tools to start with, so the import is checked to append after them.
    std::vector<CToolClass> crib(2);
    crib[0].name = L"Mill";
    crib[1].name = L"End-Mill";
    const size_t added = importToolTableText(text, crib);
    require(crib.size() == 2 + added, "import only appends");
    // Newlines plus one, since the last line may lack one: "a\nb" has one newline and two lines.
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    require(added <= lines, "no more tools than the table has lines");

    const std::string table = toolTableText(crib);
    const size_t tableLines = static_cast<size_t>(std::count(table.begin(), table.end(), '\n'));
    // With the two starting tools and nothing added: 1 + 5 * 2 + 3 = 14 newlines.
    require(tableLines == 1 + 5 * crib.size() + 3, "five lines per tool");
    std::vector<CToolClass> back;
    require(importToolTableText(table, back) == crib.size(), "the written count reads back");
    return 0;
}
