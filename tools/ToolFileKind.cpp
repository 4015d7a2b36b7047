#include "ToolFileKind.h"

#include "ToolDatabase.h"
#include "ToolTable.h"

#include <cctype>
#include <fstream>
#include <sys/stat.h>

ToolFileKind toolFileKindOf(const std::string& head) {
    // A database's count is four bytes, the high ones zero for any real crib;
    // digits followed by the end of the line or a comma (the count line's
    // note) are a table's count line.
    size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
        ++i;
    const size_t digits = i;
    while (i < head.size() && std::isdigit(static_cast<unsigned char>(head[i])))
        ++i;
    if (i == digits)
        return ToolFileKind::Database;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t'))
        ++i;
    const bool countLine =
        i < head.size() && (head[i] == '\r' || head[i] == '\n' || head[i] == ',');
    return countLine ? ToolFileKind::Table : ToolFileKind::Database;
}

ToolFileLoad loadToolFile(const std::string& path, std::vector<CToolClass>& crib) {
    std::string head(64, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return ToolFileLoad::NotOpened;
        in.read(&head[0], static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(in.gcount()));
    }
    if (toolFileKindOf(head) == ToolFileKind::Table) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > static_cast<off_t>(kMaxToolTableBytes))
            return ToolFileLoad::TableTooLarge;
        std::vector<CToolClass> tools;
        if (!importToolTable(path, tools))
            return ToolFileLoad::NotOpened;
        // As when a database loads (the table becomes one through the crib).
        for (CToolClass& t : tools)
            if (t.plungeRate == 0.0)
                t.plungeRate = t.feedRate;
        crib = std::move(tools);
        return ToolFileLoad::Table;
    }
    switch (loadToolDatabase(path, crib)) {
    case ToolFileResult::Loaded:
        return ToolFileLoad::Database;
    case ToolFileResult::Incomplete:
        return ToolFileLoad::DamagedDatabase;
    case ToolFileResult::NotOpened:
        break;
    }
    return ToolFileLoad::NotOpened;
}
