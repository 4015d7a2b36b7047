// The plug-in's private GUI thread: an embedded wx application whose event
// loop only receives work from the host's threads, the four event types that
// carry that work, and the table of plug-in instances.
#pragma once

#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/event.h>

class CKerfoPlugin;

// Valid instance indexes are 0 to kKerfoSlotCount - 1.
inline constexpr int kKerfoSlotCount = 6;

// A host message on its way to the GUI thread.
class zrMsgEvent : public wxEvent {
public:
    zrMsgEvent();
    zrMsgEvent(wxEventType type, int winid, int instance, int message, int param1, int param2);
    zrMsgEvent(const zrMsgEvent& other);
    wxEvent* Clone() const override { return new zrMsgEvent(*this); }

    int instance; // the host's instance number
    int message;
    int param1;
    int param2;

private:
    wxDECLARE_DYNAMIC_CLASS(zrMsgEvent);
};

typedef void (wxEvtHandler::*zrMsgEventFunction)(zrMsgEvent&);
#define zrMsgEventHandler(func) wxEVENT_HANDLER_CAST(zrMsgEventFunction, func)

wxDECLARE_EVENT(EVT_PLUGIN_INIT, wxCommandEvent);
wxDECLARE_EVENT(EVT_PLUGIN_CLEANUP, wxCommandEvent);
wxDECLARE_EVENT(EVT_PLUGIN_DIAG, wxCommandEvent);
wxDECLARE_EVENT(EVT_PLUGIN_MSG, zrMsgEvent);
// Tags the thread event that ends the GUI thread's main loop.
extern const int ID_TERMINATE;

class wxTarskSimPluginDLLApp : public wxApp {
public:
    wxTarskSimPluginDLLApp();
    ~wxTarskSimPluginDLLApp() override;

    bool OnInit() override;
    int OnExit() override;

private:
    void OnPluginInit(wxCommandEvent& event);
    void OnPluginCleanup(wxCommandEvent& event);
    void OnPluginMsg(zrMsgEvent& event);
    void OnPluginDiag(wxCommandEvent& event);
    void OnTerminate(wxThreadEvent& event);

    // While the simulator runs modally, its own event loop would hand us the
    // host's next requests in the middle of the one being served; they wait
    // here instead and are queued again when the simulator closes.
    bool DeferWhileModal(const wxEvent& event);
    void RequeueDeferred();

    bool m_modal = false;
    std::vector<std::unique_ptr<wxEvent>> m_deferred;
    wxAssertHandler_t m_previousAssertHandler = nullptr;

    wxDECLARE_EVENT_TABLE();
};

wxDECLARE_APP(wxTarskSimPluginDLLApp);

// The application of the running GUI thread, or null when none runs. Events
// for the GUI thread go here.
wxTarskSimPluginDLLApp* KerfoGuiApp();
// Hands a copy of the event to the GUI thread; dropped when none runs. Any thread.
void PostToGui(const wxEvent& event);
// The instance in slot `index`, or null (also for an index out of range).
CKerfoPlugin* KerfoSlot(int index);
