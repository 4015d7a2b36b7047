#include "ToolTable.h"

#include "WideText.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <sstream>
#include <sys/stat.h>

namespace {
const char* const kEol = "\r\n";

std::string fixed(double v, int decimals) {
    // Locale-independent, rounded like printf's %.Nf.
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr);
}

// The numbers of the table always use a point, whatever locale the host
// program has set.
locale_t numericLocale() {
    static const locale_t loc = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

int intField(const std::string& line) {
    const long long v = ::strtoll_l(line.c_str(), nullptr, 10, numericLocale());
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

double realField(const std::string& line) {
    return ::strtod_l(line.c_str(), nullptr, numericLocale());
}

// Drops the field just read: the text up to and including the first comma.
// Without a comma the line stays, so the fields after it read the same text.
void dropField(std::string& line) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos)
        line.erase(0, comma + 1);
}

int takeInt(std::string& line) {
    const int v = intField(line);
    dropField(line);
    return v;
}

double takeReal(std::string& line) {
    const double v = realField(line);
    dropField(line);
    return v;
}

class LineSource {
public:
    explicit LineSource(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines_.push_back(std::move(line));
            start = end + 1;
        }
    }
    // Past the end of the text every line reads empty.
    std::string next() { return next_ < lines_.size() ? lines_[next_++] : std::string(); }
    size_t left() const { return lines_.size() - next_; }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// A name that others in the crib already contain has its part before the
// first '-' numbered with how many they are.
void renameOnCollision(std::wstring& name, const std::vector<CToolClass>& crib) {
    const size_t dash = name.find(L'-');
    if (dash == 0 || dash == std::wstring::npos)
        return;
    const std::wstring prefix = name.substr(0, dash);
    size_t count = 0;
    for (const CToolClass& t : crib)
        if (t.name.find(prefix) != std::wstring::npos)
            ++count;
    if (count == 0)
        return;
    const std::wstring numbered = prefix + L"(" + std::to_wstring(count) + L")";
    std::wstring out;
    size_t pos = 0;
    for (size_t hit; (hit = name.find(prefix, pos)) != std::wstring::npos;
         pos = hit + prefix.size())
        out += name.substr(pos, hit - pos) + numbered;
    out += name.substr(pos);
    name = out;
}
} // namespace

std::string toolTableText(const std::vector<CToolClass>& crib) {
    std::string s;
    s += std::to_string(crib.size()) +
         ", this is the number of objects , each having 4 lines. Edit carefully" + kEol;
    for (const CToolClass& t : crib) {
        s += std::string(30, '-') + kEol;
        s += wideToNarrow(t.name) + "," + fixed(t.diameter, 4) + "," + fixed(t.fluteLength, 3) +
             "," + fixed(t.bottomRad, 4) + "," + fixed(t.bottomFlat, 4) + "," +
             fixed(t.feedRate, 3) + "," + fixed(t.perPass, 3) + "," + fixed(t.plungeRate, 3) + "," +
             fixed(t.spindleRpm, 3) + ", line1  " + kEol;
        s += std::to_string(t.metric ? 1 : 0) + "," + fixed(t.stepover, 3) + "," +
             fixed(t.taper, 3) + "," + std::to_string(t.tNumber) + "," +
             std::to_string(t.toolType) + "," + std::to_string(t.feedType) + "," +
             std::to_string(t.favorite ? 1 : 0) + ", line2 " + kEol;
        s += std::string(" 0,0,0,0,0,0,0,0, line 3 ") + kEol;
        s += std::string(" 0,0,0,0,0,0,0,0, line 4 ") + kEol;
    }
    s += std::string(" Edit any entry above carefully, do not add lines or remove them. ") + kEol;
    s += std::string("name, diameter, length, bottomrad, bottomflat, feedate, perpass, plungerate, "
                     "spindlerpm ") +
         kEol;
    s += std::string(" metric?, stepover, taper, TNumber, ToolType, FeedType, Favorite? ") + kEol;
    return s;
}

bool exportToolTable(const std::string& path, const std::vector<CToolClass>& crib) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::string text = toolTableText(crib);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    return static_cast<bool>(out);
}

size_t importToolTableText(const std::string& text, std::vector<CToolClass>& crib) {
    LineSource lines(text);
    long long count = intField(lines.next());
    // Missing tools read as empty records, but never more of them than the
    // file has lines: a count no file could hold must not fill the memory.
    if (count > static_cast<long long>(lines.left()))
        count = static_cast<long long>(lines.left());
    // One record serves all tools: a line that starts with a comma keeps the
    // name of the tool before it.
    CToolClass rec;
    size_t added = 0;
    for (long long i = 0; i < count; ++i) {
        std::string line = lines.next();
        while (line.find("-----") != std::string::npos)
            line = lines.next();
        const size_t comma = line.find(',');
        if (comma == std::string::npos) {
            rec.name.clear();
        } else if (comma > 0) {
            rec.name = narrowToWide(line.substr(0, comma));
            line.erase(0, comma + 1);
        }
        rec.diameter = takeReal(line);
        rec.fluteLength = takeReal(line);
        rec.bottomRad = takeReal(line);
        rec.bottomFlat = takeReal(line);
        rec.feedRate = takeReal(line);
        rec.perPass = takeReal(line);
        rec.plungeRate = takeReal(line);
        rec.spindleRpm = takeReal(line);

        line = lines.next();
        rec.metric = takeInt(line) != 0;
        rec.stepover = takeReal(line);
        rec.taper = takeReal(line);
        rec.tNumber = takeInt(line);
        rec.toolType = takeInt(line);
        rec.feedType = takeInt(line);
        rec.favorite = takeInt(line) != 0;

        lines.next();
        lines.next();

        renameOnCollision(rec.name, crib);
        crib.push_back(rec);
        ++added;
    }
    return added;
}

bool importToolTable(const std::string& path, std::vector<CToolClass>& crib) {
    // Only a regular file of a tool table's size is read whole: a device such
    // as /dev/zero or a file of gigabytes would otherwise exhaust the memory.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(kMaxToolTableBytes))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return false;
    importToolTableText(text.str(), crib);
    return true;
}
