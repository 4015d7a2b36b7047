// Replays the fuzzers' seed inputs and every stored finding through the fuzz
// targets, so a mended fault stays mended without running the fuzzers.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Lists the entries of dir as full paths, skipping every name that starts with a dot, so "." and
// ".." never reach a target; a folder that cannot be opened yields an empty list.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        ::closedir(d);
    }
    return files;
}

// Feeds each stored file of the target, seeds then regressions, to body whole and in binary, and
// expects 0 from each; a broken property aborts inside body instead.
void replay(const std::string& target, int (*body)(const uint8_t*, size_t)) {
    size_t count = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        for (const std::string& file :
             filesIn(std::string(KERFO_FUZZ_DIR) + "/" + kind + "/" + target)) {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            // Names the file in any failure below.
            SCOPED_TRACE(file);
            EXPECT_EQ(body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
            ++count;
        }
    }
    // Counts both folders together, so a misspelt target or a missing fuzz directory fails instead
    // of passing with nothing replayed.
    EXPECT_GT(count, 0u) << "no stored inputs for " << target;
}

TEST(FuzzReplay, ToolDatabase) {
    replay("tool_database", fuzzToolDatabase);
}
TEST(FuzzReplay, ToolTable) {
    replay("tool_table", fuzzToolTable);
}

} // namespace
