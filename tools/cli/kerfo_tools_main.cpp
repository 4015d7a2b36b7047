// kerfo-tools: back up and edit the tool crib outside the simulator.
//
//   kerfo-tools list DB            print the tools of a tool database
//   kerfo-tools export DB TABLE    write the database as a text tool table
//   kerfo-tools import TABLE DB    append a table's tools to the database
//                                  (created when missing) and save it
//
// Export and import are the same code as the Tool Crib's buttons.

#include "ToolClass.h"
#include "ToolDatabase.h"
#include "ToolTable.h"
#include "WideText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {
const char* const kUsage = "usage: kerfo-tools list DB\n"
                           "       kerfo-tools export DB TABLE\n"
                           "       kerfo-tools import TABLE DB\n"
                           "DB is a tool database (Tools.dat), TABLE a text tool table.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "kerfo-tools: %s\n", message.c_str());
    return 1;
}

std::string reason(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "is a folder";
    if (!S_ISREG(st.st_mode))
        return "is not a regular file";
    if (st.st_size > static_cast<off_t>(kMaxToolTableBytes))
        return "larger than a tool table can be";
    return "cannot be opened";
}

// Loads a database that must exist; warns when only part of it could be read.
bool loadExisting(const std::string& path, std::vector<CToolClass>& crib) {
    switch (loadToolDatabase(path, crib)) {
    case ToolFileResult::NotOpened:
        fail("cannot read tool database " + path + ": " + reason(path));
        return false;
    case ToolFileResult::Incomplete:
        std::fprintf(stderr,
                     "kerfo-tools: warning: %s is damaged or truncated; %zu complete tools "
                     "read\n",
                     path.c_str(), crib.size());
        return true;
    case ToolFileResult::Loaded:
        return true;
    }
    return true;
}

int list(const std::string& db) {
    std::vector<CToolClass> crib;
    if (!loadExisting(db, crib))
        return 1;
    std::printf("%5s %6s  %-9s %-6s %10s %10s %8s  %s\n", "index", "T", "kind", "units", "diameter",
                "flute", "taper", "name");
    for (size_t i = 0; i < crib.size(); ++i) {
        const CToolClass& t = crib[i];
        const char* kind = toolKindText(t.toolType);
        std::printf("%5zu %6d  %-9s %-6s %10.4f %10.3f %8.3f  %s\n", i, t.tNumber,
                    *kind ? kind : std::to_string(t.toolType).c_str(), t.metric ? "mm" : "inch",
                    t.diameter, t.fluteLength, t.taper, wideToNarrow(t.name).c_str());
    }
    std::printf("%zu tools\n", crib.size());
    return 0;
}

int exportTable(const std::string& db, const std::string& table) {
    std::vector<CToolClass> crib;
    if (!loadExisting(db, crib))
        return 1;
    if (!exportToolTable(table, crib))
        return fail("cannot write tool table " + table + ": " + std::strerror(errno));
    std::printf("%zu tools exported to %s\n", crib.size(), table.c_str());
    return 0;
}

int importTable(const std::string& table, const std::string& db) {
    std::vector<CToolClass> crib;
    struct stat st;
    const bool dbExists = ::stat(db.c_str(), &st) == 0;
    // A database that is there but unreadable is never replaced by the
    // table alone.
    if (dbExists && !loadExisting(db, crib))
        return 1;
    const size_t before = crib.size();
    if (!importToolTable(table, crib))
        return fail("cannot read tool table " + table + ": " + reason(table));
    const size_t added = crib.size() - before;
    std::string error;
    if (!saveToolDatabase(db, crib, &error))
        return fail("tool database not saved, " + error);
    std::printf("%zu tools imported; %s holds %zu tools\n", added, db.c_str(), crib.size());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() == 2 && args[0] == "list")
        return list(args[1]);
    if (args.size() == 3 && args[0] == "export")
        return exportTable(args[1], args[2]);
    if (args.size() == 3 && args[0] == "import")
        return importTable(args[1], args[2]);
    std::fputs(kUsage, stderr);
    return 2;
}
