// The job model's host operations answered through the plug-in's binding to
// the host core, for the host instance the plug-in serves.
#pragma once

#include "sim/SimLinks.h"

class CHostCore;

class CPluginHostLink : public HostLink {
public:
    CPluginHostLink(CHostCore& core, int hostInstance) : m_core(core), m_instance(hostInstance) {}

    int ToolPathGetExecution(int index, const void** record) override;
    int CntlGetPoundVar(int variable, double* value) override;
    // Through CKerfoPlugin::LogToHost, the route of every log line.
    void LogToHost(const std::string& text) override;

private:
    CHostCore& m_core;
    int m_instance;
};
