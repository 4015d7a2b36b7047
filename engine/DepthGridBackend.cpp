/*
 * Turns the user's text and the KERFO_DEPTH_GRID variable into a depth grid choice, spots software
 * renderers by name and names the two backends. Every text match lowers its input first, so case
 * never matters.
 */
#include "engine/DepthGridBackend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Each byte goes through unsigned char because tolower is undefined for negative char values,
// which bytes above 127 can be.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

bool ParseDepthGridChoice(const std::string& text, DepthGridChoice& choice) {
    const std::string t = lower(text);
    if (t == "gl") {
        choice = DepthGridChoice::OpenGL;
        return true;
    }
    if (t == "cpu") {
        choice = DepthGridChoice::Cpu;
        return true;
    }
    return false;
}

// An explicit choice returns at once. A variable that is unset, empty or neither word leaves
// Automatic, so the caller still decides by renderer.
DepthGridChoice ResolveDepthGridChoice(DepthGridChoice choice, std::string* bad) {
    if (choice != DepthGridChoice::Automatic)
        return choice;
    const char* env = std::getenv("KERFO_DEPTH_GRID");
    if (!env || !*env)
        return choice;
    DepthGridChoice fromEnv = choice;
    if (ParseDepthGridChoice(env, fromEnv))
        return fromEnv;
    if (bad)
        *bad = env;
    return choice;
}

bool IsSoftwareRenderer(const std::string& renderer) {
    const std::string r = lower(renderer);
    return r.find("llvmpipe") != std::string::npos || r.find("softpipe") != std::string::npos ||
           r.find("swrast") != std::string::npos;
}

const char* DepthGridBackendName(DepthGridBackend backend) {
    return backend == DepthGridBackend::Cpu ? "CPU" : "OpenGL";
}
