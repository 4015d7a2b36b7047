/*
 * Connects the job model's host operations to host instance 0 of the core library and keeps every
 * core log line in the link's log. A listener is added with this link as its context and removed
 * on destruction, so the link must not outlive that pairing.
 */
#include "sim/headless/HeadlessLinks.h"

#include "host/core/TarskCore.h"

CoreHostLink::CoreHostLink() {
    tarskSetLogToStderr(0);
    tarskAddLogListener(&CoreHostLink::Listen, this);
}

CoreHostLink::~CoreHostLink() {
    tarskRemoveLogListener(&CoreHostLink::Listen, this);
}

int CoreHostLink::ToolPathGetExecution(int index, const void** record) {
    // The call takes one more out-parameter, which is discarded.
    int reserved = 0;
    return zrToolPathGetExecution(0, index, record, &reserved);
}

int CoreHostLink::CntlGetPoundVar(int variable, double* value) {
    return zrCntlGetPoundVar(0, variable, value);
}

void CoreHostLink::LogToHost(const std::string& text) {
    zrCntlSetLastError(0, text.c_str());
}

void CoreHostLink::Listen(const char* line, void* context) {
    // A null line is kept as an empty entry, so each call adds exactly one line.
    static_cast<CoreHostLink*>(context)->log.emplace_back(line ? line : "");
}

void HeadlessView::ShowStatus(const std::string& text, std::uint32_t colour) {
    status.push_back({text, colour});
}
