// Replays the G-code fuzzer's seeds and stored findings through its target, so
// a mended fault stays mended without running the fuzzer: each input loads
// with sound records or is refused with a located message (the target aborts
// otherwise).
#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(GCodeFuzzReplay, SeedsAndFindings) {
    std::size_t count = 0;
    for (const char* kind : {"seeds", "regressions"}) {
        const std::string dir = std::string(KERFO_SOURCE_DIR) + "/tests/host/fuzz/" + kind;
        DIR* d = opendir(dir.c_str());
        ASSERT_NE(d, nullptr) << dir;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string file = dir + "/" + e->d_name;
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            SCOPED_TRACE(file);
            // Odd and even sizes run on the two machines of the target.
            for (std::size_t size : {bytes.size(), bytes.size() ? bytes.size() - 1 : 0})
                EXPECT_EQ(LLVMFuzzerTestOneInput(
                              reinterpret_cast<const std::uint8_t*>(bytes.data()), size),
                          0);
            ++count;
        }
        closedir(d);
    }
    EXPECT_GE(count, 4u);
}

} // namespace
