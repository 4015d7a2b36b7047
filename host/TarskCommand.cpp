/*
 * Turns one line of operator input into a TarskCommand. The line is trimmed and split at its first
 * space or tab into a command word and the rest, and the word picks the kind. Words match exactly
 * and case-sensitively. A word that takes no argument must stand alone, and any fault yields kBad
 * with an error sentence rather than a partial command.
 */
#include "host/TarskCommand.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <strings.h>

// The parser never reads this list, so a word added to ParseTarskCommand shows in the usage and
// error texts only once it is added here as well.
const char* const kTarskCommandList =
    "load FILE, unload, open, play, pause, speed 1-100, reset, reload, "
    "resolution Low|Med|High|Extreme, close, plugin-unload, plugin-load, memory, quit";

namespace {

// std::isspace also matches '\r', so a line ending in CR LF loses its CR here. The casts keep
// bytes above 127 from reaching isspace as negative values.
std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

TarskCommand Bad(const std::string& error) {
    TarskCommand c;
    c.kind = TarskCommand::kBad;
    c.error = error;
    return c;
}

TarskCommand Of(TarskCommand::Kind kind, int value = 0, std::string argument = "") {
    TarskCommand c;
    c.kind = kind;
    c.value = value;
    c.argument = std::move(argument);
    return c;
}

// A whole number 1 to 100 and nothing else.
bool ParseSpeed(const std::string& text, int& speed) {
    // At most three digits and no sign, so atoi cannot overflow and "-5" or "+5" fail. "007" reads
    // as 7, while "0" and "101" to "999" fail the range test.
    if (text.empty() || text.size() > 3)
        return false;
    for (char ch : text)
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return false;
    speed = std::atoi(text.c_str());
    return speed >= 1 && speed <= 100;
}

} // namespace

TarskCommand ParseTarskCommand(const std::string& line) {
    const std::string text = Trim(line);
    if (text.empty())
        return Of(TarskCommand::kNone);
    // With no blank, npos makes substr take the whole text as the word and rest stays empty. "load
    // a b.job" gives the word "load" and the rest "a b.job", with the inner space kept.
    const std::size_t space = text.find_first_of(" \t");
    const std::string word = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : Trim(text.substr(space));

    struct Plain {
        const char* word;
        TarskCommand::Kind kind;
    };
    static const Plain plain[] = {
        {"unload", TarskCommand::kUnload},
        {"open", TarskCommand::kOpen},
        {"quit", TarskCommand::kQuit},
        {"play", TarskCommand::kPlay},
        {"pause", TarskCommand::kPause},
        {"reset", TarskCommand::kReset},
        {"reload", TarskCommand::kReload},
        {"close", TarskCommand::kClose},
        {"plugin-unload", TarskCommand::kPluginUnload},
        {"plugin-load", TarskCommand::kPluginLoad},
        {"memory", TarskCommand::kMemory},
    };
    for (const Plain& p : plain) {
        if (word != p.word)
            continue;
        if (!rest.empty())
            return Bad("\"" + word + "\" takes nothing after it");
        return Of(p.kind);
    }
    if (word == "load") {
        if (rest.empty())
            return Bad("\"load\" needs a job file");
        return Of(TarskCommand::kLoad, 0, rest);
    }
    if (word == "speed") {
        int speed = 0;
        if (!ParseSpeed(rest, speed))
            return Bad("\"speed\" needs a whole number from 1 to 100");
        return Of(TarskCommand::kSpeed, speed);
    }
    if (word == "resolution") {
        static const char* const names[] = {"Low", "Med", "High", "Extreme"};
        // Matched without regard to case, so "high" gives value 2, the index in names.
        for (int i = 0; i < 4; ++i)
            if (strcasecmp(rest.c_str(), names[i]) == 0)
                return Of(TarskCommand::kResolution, i);
        return Bad("\"resolution\" needs Low, Med, High or Extreme");
    }
    return Bad("unknown command \"" + word + "\"");
}
