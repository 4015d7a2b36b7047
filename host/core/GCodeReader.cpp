// The G-code reader's front: splits the file into lines and hands each one
// through the word reader to the interpreter.
#include "host/core/GCodeReader.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "host/core/GCodeInterpreter.h"
#include "host/core/GCodeWords.h"

namespace {

using gcode::Format;

class Reader {
public:
    Reader(const std::string& name, GCodeJob& job, const GCodeReadOptions& options)
        : job_(job), options_(options), words_(site_), interpreter_(site_, job, options) {
        site_.name = name;
    }

    // Reads one line; false on a fault, with the message in Error().
    bool Line(const char* text, std::size_t length, int lineNumber);
    bool Ended() const { return ended_ || interpreter_.Ended(); }
    const std::string& Error() const { return site_.error; }

private:
    bool Fail(const std::string& what) { return site_.Fail(what); }

    gcode::Site site_;
    GCodeJob& job_;
    const GCodeReadOptions& options_;
    gcode::WordReader words_;
    gcode::Interpreter interpreter_;
    bool percentSeen_ = false;
    bool ended_ = false;
};

bool Reader::Line(const char* text, std::size_t length, int lineNumber) {
    if (lineNumber < 0)
        return Fail(Format("more than %d lines", INT_MAX));
    site_.line = lineNumber;
    job_.lines = lineNumber;
    if (Ended())
        return true;
    // A byte order mark, as some Windows editors write first in a file.
    if (lineNumber == 1 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    if (length > options_.maxLineLength)
        return Fail(Format("line longer than %zu characters", options_.maxLineLength));
    if (!words_.Clean(text, length))
        return false;
    const std::string& cleaned = words_.Text();
    if (cleaned.empty())
        return true;
    if (cleaned[0] == '%') {
        // A job may sit between two '%' lines; the second one ends it.
        if (percentSeen_)
            ended_ = true;
        percentSeen_ = true;
        return true;
    }
    gcode::Block block;
    if (!words_.ParseBlock(block))
        return false;
    if (!block.any)
        return true;
    ++job_.blocks;
    return interpreter_.Execute(block);
}

// Feeds the lines of a buffer to the reader; a line ends at "\n", "\r\n" or a
// lone "\r". `carry` holds an unfinished line between calls.
class LineSplitter {
public:
    LineSplitter(Reader& reader, std::size_t maxLine) : reader_(reader), maxLine_(maxLine) {}

    bool Feed(const char* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size) {
            if (skipLf_) {
                skipLf_ = false;
                if (data[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            std::size_t end = i;
            while (end < size && data[end] != '\n' && data[end] != '\r')
                ++end;
            Append(data + i, end - i);
            if (end == size)
                return true;
            skipLf_ = data[end] == '\r';
            if (!Finish())
                return false;
            i = end + 1;
            if (reader_.Ended())
                return true;
        }
        return true;
    }

    bool End() { return pending_ ? Finish() : true; }

private:
    void Append(const char* p, std::size_t n) {
        pending_ = true;
        // Keep one character past the limit, so the reader sees the line is too long.
        const std::size_t room = maxLine_ + 1 - std::min(carry_.size(), maxLine_ + 1);
        carry_.append(p, std::min(n, room));
    }
    bool Finish() {
        if (lineNumber_ == INT_MAX)
            return reader_.Line("", 0, -1);
        const bool ok = reader_.Line(carry_.data(), carry_.size(), ++lineNumber_);
        carry_.clear();
        pending_ = false;
        return ok;
    }

    Reader& reader_;
    std::size_t maxLine_;
    std::string carry_;
    bool pending_ = false;
    bool skipLf_ = false;
    int lineNumber_ = 0;
};

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool Finish(bool ok, const Reader& reader, GCodeJob& job, std::string& error) {
    if (ok)
        return true;
    error = reader.Error();
    job.records.clear();
    job.records.shrink_to_fit();
    return false;
}

} // namespace

bool ReadGCodeText(const std::string& text, const std::string& name, GCodeJob& job,
                   std::string& error, const GCodeReadOptions& options) {
    job = GCodeJob();
    error.clear();
    Reader reader(name, job, options);
    LineSplitter lines(reader, options.maxLineLength);
    const bool ok = lines.Feed(text.data(), text.size()) && (reader.Ended() || lines.End());
    return Finish(ok, reader, job, error);
}

bool ReadGCodeFile(const std::string& path, GCodeJob& job, std::string& error,
                   const GCodeReadOptions& options) {
    job = GCodeJob();
    error.clear();
    const std::string name = BaseName(path);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = name + ": cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    Reader reader(name, job, options);
    LineSplitter lines(reader, options.maxLineLength);
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n > 0 && !(ok = lines.Feed(buffer.data(), n)))
            break;
        if (reader.Ended() || n < buffer.size())
            break;
    }
    if (ok && std::ferror(file)) {
        error = name + ": cannot read " + path + ": " + std::strerror(errno);
        std::fclose(file);
        job = GCodeJob();
        return false;
    }
    std::fclose(file);
    if (ok && !reader.Ended())
        ok = lines.End();
    return Finish(ok, reader, job, error);
}
