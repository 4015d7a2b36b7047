/*
 * Answers the job model's host requests through the host core, for the stored host instance; log
 * text goes from UTF-8 to the plug-in's logger.
 */
#include "plugin/PluginHostLink.h"

#include "plugin/HostCore.h"
#include "plugin/KerfoPlugin.h"

int CPluginHostLink::ToolPathGetExecution(int index, const void** record) {
    int reserved = 0;
    return m_core.zrToolPathGetExecution(m_instance, index, record, &reserved);
}

int CPluginHostLink::CntlGetPoundVar(int variable, double* value) {
    return m_core.zrCntlGetPoundVar(m_instance, variable, value);
}

void CPluginHostLink::LogToHost(const std::string& text) {
    CKerfoPlugin::LogToHost(wxString::FromUTF8(text.c_str()));
}
