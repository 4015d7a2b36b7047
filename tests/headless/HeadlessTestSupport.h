// Helpers of the kerfo-sim tests: a temporary folder, whole-file reads and
// writes, a PNG reader, and a run of the kerfo-sim program with its output.
#pragma once

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

// A folder that is removed with everything in it.
class TempDir {
public:
    // mkdtemp replaces the XXXXXX in the local array with a unique name and creates that folder;
    // the name is copied into path_ before the array goes out of scope.
    TempDir() {
        char pattern[] = "/tmp/kerfo-headless-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        path_ = made ? made : "/tmp";
    }
    // Removes the folder and everything in it through the shell, with the path in single quotes.
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    const std::string& path() const { return path_; }
    // Only builds a path and creates nothing: dir / "job.nc" gives path_ + "/job.nc".
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Returns bare names, not full paths, in whatever order readdir gives, without "." and "..".
    // The list is empty if the folder cannot be opened.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

private:
    std::string path_;
};

// Copies the whole stream byte for byte. A file that cannot be opened yields an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the file or truncates an existing one, so old content never survives.
inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// values holds one 16-bit sample per pixel, row after row. At(1, 2) on an image 4 wide reads
// values[9].
struct Png {
    bool ok = false;
    unsigned width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::map<std::string, std::string> text;
    std::vector<std::uint16_t> values;
    std::uint16_t At(unsigned x, unsigned y) const { return values[y * width + x]; }
};

// Any libpng error longjmps back to the setjmp below, which frees the reader, closes the file and
// returns with ok false.
inline Png ReadPng(const std::string& path) {
    Png p;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return p;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        p.ok = false;
        return p;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    p.width = png_get_image_width(png, info);
    p.height = png_get_image_height(png, info);
    p.bitDepth = png_get_bit_depth(png, info);
    p.colourType = png_get_color_type(png, info);
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    p.values.reserve(static_cast<size_t>(p.width) * p.height);
    // Each row is read into the buffer. Sample x is put together from bytes 2x and 2x+1, high byte
    // first, which is how PNG stores 16-bit samples: bytes 0x12, 0x34 give 0x1234.
    for (unsigned y = 0; y < p.height; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (unsigned x = 0; x < p.width; ++x)
            p.values.push_back(static_cast<std::uint16_t>(row[2 * x] << 8 | row[2 * x + 1]));
    }
    // Reads the chunks after the image data, so text placed after it is also seen by png_get_text.
    png_read_end(png, info);
    png_textp texts = nullptr;
    // A key that appears twice keeps its last text in the map.
    const int n = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < n; ++i)
        p.text[texts[i].key] = texts[i].text;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    // ok becomes true only after the whole image and its text were read.
    p.ok = true;
    return p;
}

// ---- kerfo-sim runs -----------------------------------------------------------

#ifdef KERFO_SIM_PROGRAM
struct RunResult {
    // Stays -1 when the program did not exit normally.
    int code = -1;
    std::string out;
    std::string err;
    std::vector<std::string> lines;

    // The text after "key: " on the first line that starts with it.
    std::string Value(const std::string& key) const {
        // rfind(..., 0) == 0 tests for a prefix. For key "Stock", the line "Stock: cylinder X7..33
        // radius 20" gives "cylinder X7..33 radius 20". A missing key gives "".
        for (const std::string& line : lines)
            if (line.rfind(key + ": ", 0) == 0)
                return line.substr(key.size() + 2);
        return "";
    }
    // atof gives 0 when the line is missing or does not start with a number.
    double Volume() const { return std::atof(Value("Removed volume").c_str()); }
};

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// stdout and stderr go to files in a scratch folder, and stdin comes from /dev/null so the program
// cannot wait for input. The folder is read before it is removed when the function returns.
inline RunResult RunSim(const std::vector<std::string>& args) {
    TempDir scratch;
    std::string command = Quote(KERFO_SIM_PROGRAM);
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " >" + Quote(scratch / "out") + " 2>" + Quote(scratch / "err") + " </dev/null";
    const int status = std::system(command.c_str());
    RunResult r;
    // The exit code counts only for a normal exit. A death by signal gives -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(scratch / "out");
    r.err = ReadFile(scratch / "err");
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        r.lines.push_back(line);
    return r;
}
#endif
