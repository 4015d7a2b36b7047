// The G-code reader's front: takes the job's text (the whole file: loops and
// subroutines jump in it) and runs it through the program runner.
#include "host/core/GCodeReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/core/GCodeProgram.h"

namespace {

// Cuts at the last '/', so messages show only the file name; a path without one is kept whole.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// On a fault the records are cleared and their memory released, so a failed job holds no record.
// The unit warning is added only to a job that ran without fault.
bool Run(const std::string& text, const std::string& name, GCodeJob& job, std::string& error,
         const GCodeReadOptions& options) {
    gcode::Site site;
    site.name = name;
    gcode::Program program(text, site, job, options);
    if (!program.Run()) {
        error = site.error;
        job.records.clear();
        job.records.shrink_to_fit();
        return false;
    }
    if (!job.unitsDeclared)
        job.warnings.push_back(name + ": the job declares neither G20 (inch) nor G21 (mm); its "
                                      "numbers are read as millimetres");
    return true;
}

} // namespace

bool ReadGCodeText(const std::string& text, const std::string& name, GCodeJob& job,
                   std::string& error, const GCodeReadOptions& options) {
    // The job is reset and the size checked before any line runs.
    job = GCodeJob();
    error.clear();
    if (text.size() > options.maxFileBytes) {
        error = gcode::Format("%s: larger than %zu bytes", name.c_str(), options.maxFileBytes);
        return false;
    }
    return Run(text, name, job, error, options);
}

bool ReadGCodeFile(const std::string& path, GCodeJob& job, std::string& error,
                   const GCodeReadOptions& options) {
    job = GCodeJob();
    error.clear();
    const std::string name = BaseName(path);
    // Binary mode keeps "\r\n" as it is in the file, for the reader's own line breaks.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = name + ": cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    // Read straight into the text, a growing chunk at a time.
    std::string text;
    // Chunks start at 64 KiB and double up to 16 MiB: 64, 128, 256 KiB and so on.
    std::size_t chunk = 1 << 16;
    bool tooLarge = false;
    for (;;) {
        const std::size_t had = text.size();
        // The string grows by a whole chunk for fread to fill, then is cut back to the bytes that
        // came.
        text.resize(had + chunk);
        const std::size_t n = std::fread(&text[had], 1, chunk, file);
        text.resize(had + n);
        // Stops as soon as the limit is passed, without reading the rest of the file.
        if (text.size() > options.maxFileBytes) {
            tooLarge = true;
            break;
        }
        // A short read means end of file or a read fault; ferror below tells them apart.
        if (n < chunk)
            break;
        chunk = std::min<std::size_t>(chunk * 2, 16u << 20);
    }
    const bool readFault = !tooLarge && std::ferror(file);
    // errno is taken before fclose, which may change it.
    const int fault = errno;
    std::fclose(file);
    if (readFault) {
        error = name + ": cannot read " + path + ": " + std::strerror(fault);
        return false;
    }
    if (tooLarge) {
        error = gcode::Format("%s: larger than %zu bytes", name.c_str(), options.maxFileBytes);
        return false;
    }
    return Run(text, name, job, error, options);
}
