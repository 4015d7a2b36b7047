// The job model's host link over the stand-in host core, as the plug-in's
// binding will provide it: host instance 0, every log line also kept here.
#pragma once

#include <string>
#include <vector>

#include "host/core/TarskCore.h"
#include "sim/SimLinks.h"

class TarskHostLink : public HostLink {
public:
    TarskHostLink() {
        tarskSetLogToStderr(0);
        tarskAddLogListener(&TarskHostLink::Listen, this);
    }
    ~TarskHostLink() override { tarskRemoveLogListener(&TarskHostLink::Listen, this); }
    TarskHostLink(const TarskHostLink&) = delete;
    TarskHostLink& operator=(const TarskHostLink&) = delete;

    int ToolPathGetExecution(int index, const void** record) override {
        int reserved = 0;
        return zrToolPathGetExecution(0, index, record, &reserved);
    }
    int CntlGetPoundVar(int variable, double* value) override {
        return zrCntlGetPoundVar(0, variable, value);
    }
    void LogToHost(const std::string& text) override { zrCntlSetLastError(0, text.c_str()); }

    // Every line of the host's log since this link was made.
    std::vector<std::string> log;

private:
    static void Listen(const char* line, void* context) {
        static_cast<TarskHostLink*>(context)->log.emplace_back(line);
    }
};
