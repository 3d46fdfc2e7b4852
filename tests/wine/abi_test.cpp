// Pins the binary interface of the program's own WebView2 declarations (webview2.h) to the
// published one: every IID, every method's vtable slot, the size of every vtable, the way
// arguments travel (RECT by value, double, enum, token by value) and the enum values.
//
// The expected values below are written out from the published tables, not derived from the
// declarations. For every interface the list of its slots, in order, with each method's
// parameters, is used twice: a recording implementation overrides each listed method (a
// method missing from the declarations, or declared with other parameter types, makes this
// file fail to compile; an extra declared method leaves the recorder abstract), and each
// slot N is then called through the raw vtable with the listed parameters, which must land
// in the method of that name. The slot after the last one must be the recorder's own first
// virtual function, so an interface with a method too many fails as well.
#include "browserwindow/win32/webview2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

namespace {

// ---- IIDs ---------------------------------------------------------------------------------

std::string text(REFIID iid) {
    wchar_t buffer[40] = {};
    StringFromGUID2(iid, buffer, 40);
    std::string out;
    for (const wchar_t* c = buffer; *c; ++c) out += static_cast<char>(*c);
    return out;
}

IID parse(const wchar_t* braced) {
    IID iid{};
    EXPECT_EQ(IIDFromString(braced, &iid), S_OK) << "cannot parse the expected IID";
    return iid;
}

void expectIid(REFIID declared, const wchar_t* expected) {
    IID wanted = parse(expected);
    EXPECT_TRUE(IsEqualIID(declared, wanted)) << "declared " << text(declared) << ", published " << text(wanted);
}

TEST(Iids, TextParsingFollowsTheComRule) {
    // Data4's bytes are taken in text order.
    IID parsed = parse(L"{00000000-0000-0000-C000-000000000046}");
    EXPECT_TRUE(IsEqualIID(parsed, IID_IUnknown));
    IID example = parse(L"{AAAAAAAA-BBBB-CCCC-DDEE-0102030405FF}");
    EXPECT_EQ(example.Data1, 0xAAAAAAAAu);
    EXPECT_EQ(example.Data2, 0xBBBB);
    EXPECT_EQ(example.Data3, 0xCCCC);
    const unsigned char data4[8] = {0xDD, 0xEE, 0x01, 0x02, 0x03, 0x04, 0x05, 0xFF};
    EXPECT_EQ(std::memcmp(example.Data4, data4, 8), 0);
}

TEST(Iids, MatchThePublishedValues) {
    expectIid(ICoreWebView2Environment::iid, L"{B96D755E-0319-4E92-A296-23436F46A1FC}");
    expectIid(ICoreWebView2Controller::iid, L"{4D00C0D1-9434-4EB6-8078-8697A560334F}");
    expectIid(ICoreWebView2::iid, L"{76ECEACB-0462-4D94-AC83-423A6793775E}");
    expectIid(ICoreWebView2Settings::iid, L"{E562E4F0-D7FA-43AC-8D71-C05150499F00}");
    expectIid(ICoreWebView2WebMessageReceivedEventArgs::iid, L"{0F99A40C-E962-4207-9E92-E3D542EFF849}");
    expectIid(ICoreWebView2PermissionRequestedEventArgs::iid, L"{973AE2EF-FF18-4894-8FB2-3C758F046810}");
    expectIid(ICoreWebView2Deferral::iid, L"{C10E7F7B-B585-46F0-A623-8BEFBF3E4EE0}");
    expectIid(ICoreWebView2EnvironmentOptions::iid, L"{2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}");
    expectIid(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler::iid,
              L"{4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}");
    expectIid(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid,
              L"{6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}");
    expectIid(ICoreWebView2WebMessageReceivedEventHandler::iid, L"{57213F19-00E6-49FA-8E07-898EA01ECBD2}");
    expectIid(ICoreWebView2PermissionRequestedEventHandler::iid, L"{15E1C6A3-C72A-4DF3-91D7-D097FBEC6BFD}");
    expectIid(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler::iid,
              L"{B99369F3-9B11-47B5-BC6F-8E7895FCEA17}");
    expectIid(ICoreWebView2ExecuteScriptCompletedHandler::iid, L"{49511172-CC67-4BCA-9923-137112F4C4CC}");
    expectIid(ICoreWebView2ProcessFailedEventArgs::iid, L"{8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}");
    expectIid(ICoreWebView2ProcessFailedEventHandler::iid, L"{79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}");
}

// ---- the published slot tables ------------------------------------------------------------
// X(slot, method, parameter types...) for every slot from 3 on; slots 0–2 are IUnknown's.

using Token = EventRegistrationToken;

#define ENVIRONMENT_SLOTS(X)                                                                             \
    X(3, CreateCoreWebView2Controller, HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) \
    X(4, CreateWebResourceResponse, IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse**) \
    X(5, get_BrowserVersionString, LPWSTR*)                                                              \
    X(6, add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*, Token*)   \
    X(7, remove_NewBrowserVersionAvailable, Token)

#define CONTROLLER_SLOTS(X)                                                                   \
    X(3, get_IsVisible, BOOL*)                                                                \
    X(4, put_IsVisible, BOOL)                                                                 \
    X(5, get_Bounds, RECT*)                                                                   \
    X(6, put_Bounds, RECT)                                                                    \
    X(7, get_ZoomFactor, double*)                                                             \
    X(8, put_ZoomFactor, double)                                                              \
    X(9, add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, Token*)          \
    X(10, remove_ZoomFactorChanged, Token)                                                    \
    X(11, SetBoundsAndZoomFactor, RECT, double)                                               \
    X(12, MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON)                                          \
    X(13, add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, Token*)       \
    X(14, remove_MoveFocusRequested, Token)                                                   \
    X(15, add_GotFocus, ICoreWebView2FocusChangedEventHandler*, Token*)                       \
    X(16, remove_GotFocus, Token)                                                             \
    X(17, add_LostFocus, ICoreWebView2FocusChangedEventHandler*, Token*)                      \
    X(18, remove_LostFocus, Token)                                                            \
    X(19, add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler*, Token*) \
    X(20, remove_AcceleratorKeyPressed, Token)                                                \
    X(21, get_ParentWindow, HWND*)                                                            \
    X(22, put_ParentWindow, HWND)                                                             \
    X(23, NotifyParentWindowPositionChanged)                                                  \
    X(24, Close)                                                                              \
    X(25, get_CoreWebView2, ICoreWebView2**)

#define WEBVIEW_SLOTS(X)                                                                                            \
    X(3, get_Settings, ICoreWebView2Settings**)                                                                     \
    X(4, get_Source, LPWSTR*)                                                                                       \
    X(5, Navigate, LPCWSTR)                                                                                         \
    X(6, NavigateToString, LPCWSTR)                                                                                 \
    X(7, add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler*, Token*)                              \
    X(8, remove_NavigationStarting, Token)                                                                          \
    X(9, add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, Token*)                                      \
    X(10, remove_ContentLoading, Token)                                                                             \
    X(11, add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, Token*)                                       \
    X(12, remove_SourceChanged, Token)                                                                              \
    X(13, add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, Token*)                                     \
    X(14, remove_HistoryChanged, Token)                                                                             \
    X(15, add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, Token*)                           \
    X(16, remove_NavigationCompleted, Token)                                                                        \
    X(17, add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*, Token*)                        \
    X(18, remove_FrameNavigationStarting, Token)                                                                    \
    X(19, add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, Token*)                      \
    X(20, remove_FrameNavigationCompleted, Token)                                                                   \
    X(21, add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, Token*)                           \
    X(22, remove_ScriptDialogOpening, Token)                                                                        \
    X(23, add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, Token*)                           \
    X(24, remove_PermissionRequested, Token)                                                                        \
    X(25, add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler*, Token*)                                       \
    X(26, remove_ProcessFailed, Token)                                                                              \
    X(27, AddScriptToExecuteOnDocumentCreated, LPCWSTR,                                                             \
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)                                            \
    X(28, RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)                                                          \
    X(29, ExecuteScript, LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler*)                                      \
    X(30, CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,                                      \
      ICoreWebView2CapturePreviewCompletedHandler*)                                                                 \
    X(31, Reload)                                                                                                   \
    X(32, PostWebMessageAsJson, LPCWSTR)                                                                            \
    X(33, PostWebMessageAsString, LPCWSTR)                                                                          \
    X(34, add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler*, Token*)                             \
    X(35, remove_WebMessageReceived, Token)                                                                         \
    X(36, CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)   \
    X(37, get_BrowserProcessId, UINT32*)                                                                            \
    X(38, get_CanGoBack, BOOL*)                                                                                     \
    X(39, get_CanGoForward, BOOL*)                                                                                  \
    X(40, GoBack)                                                                                                   \
    X(41, GoForward)                                                                                                \
    X(42, GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)                  \
    X(43, Stop)                                                                                                     \
    X(44, add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler*, Token*)                             \
    X(45, remove_NewWindowRequested, Token)                                                                         \
    X(46, add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, Token*)                         \
    X(47, remove_DocumentTitleChanged, Token)                                                                       \
    X(48, get_DocumentTitle, LPWSTR*)                                                                               \
    X(49, AddHostObjectToScript, LPCWSTR, VARIANT*)                                                                 \
    X(50, RemoveHostObjectFromScript, LPCWSTR)                                                                      \
    X(51, OpenDevToolsWindow)                                                                                       \
    X(52, add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*, Token*) \
    X(53, remove_ContainsFullScreenElementChanged, Token)                                                           \
    X(54, get_ContainsFullScreenElement, BOOL*)                                                                     \
    X(55, add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler*, Token*)                         \
    X(56, remove_WebResourceRequested, Token)                                                                       \
    X(57, AddWebResourceRequestedFilter, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT)                                \
    X(58, RemoveWebResourceRequestedFilter, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT)                             \
    X(59, add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*, Token*)                         \
    X(60, remove_WindowCloseRequested, Token)

#define SETTINGS_SLOTS(X)                           \
    X(3, get_IsScriptEnabled, BOOL*)                \
    X(4, put_IsScriptEnabled, BOOL)                 \
    X(5, get_IsWebMessageEnabled, BOOL*)            \
    X(6, put_IsWebMessageEnabled, BOOL)             \
    X(7, get_AreDefaultScriptDialogsEnabled, BOOL*) \
    X(8, put_AreDefaultScriptDialogsEnabled, BOOL)  \
    X(9, get_IsStatusBarEnabled, BOOL*)             \
    X(10, put_IsStatusBarEnabled, BOOL)             \
    X(11, get_AreDevToolsEnabled, BOOL*)            \
    X(12, put_AreDevToolsEnabled, BOOL)             \
    X(13, get_AreDefaultContextMenusEnabled, BOOL*) \
    X(14, put_AreDefaultContextMenusEnabled, BOOL)  \
    X(15, get_AreHostObjectsAllowed, BOOL*)         \
    X(16, put_AreHostObjectsAllowed, BOOL)          \
    X(17, get_IsZoomControlEnabled, BOOL*)          \
    X(18, put_IsZoomControlEnabled, BOOL)           \
    X(19, get_IsBuiltInErrorPageEnabled, BOOL*)     \
    X(20, put_IsBuiltInErrorPageEnabled, BOOL)

#define WEB_MESSAGE_ARGS_SLOTS(X)       \
    X(3, get_Source, LPWSTR*)           \
    X(4, get_WebMessageAsJson, LPWSTR*) \
    X(5, TryGetWebMessageAsString, LPWSTR*)

#define PERMISSION_ARGS_SLOTS(X)                            \
    X(3, get_Uri, LPWSTR*)                                  \
    X(4, get_PermissionKind, COREWEBVIEW2_PERMISSION_KIND*) \
    X(5, get_IsUserInitiated, BOOL*)                        \
    X(6, get_State, COREWEBVIEW2_PERMISSION_STATE*)         \
    X(7, put_State, COREWEBVIEW2_PERMISSION_STATE)          \
    X(8, GetDeferral, ICoreWebView2Deferral**)

#define DEFERRAL_SLOTS(X) X(3, Complete)

#define PROCESS_FAILED_ARGS_SLOTS(X) X(3, get_ProcessFailedKind, COREWEBVIEW2_PROCESS_FAILED_KIND*)

#define ENVIRONMENT_OPTIONS_SLOTS(X)                        \
    X(3, get_AdditionalBrowserArguments, LPWSTR*)           \
    X(4, put_AdditionalBrowserArguments, LPCWSTR)           \
    X(5, get_Language, LPWSTR*)                             \
    X(6, put_Language, LPCWSTR)                             \
    X(7, get_TargetCompatibleBrowserVersion, LPWSTR*)       \
    X(8, put_TargetCompatibleBrowserVersion, LPCWSTR)       \
    X(9, get_AllowSingleSignOnUsingOSPrimaryAccount, BOOL*) \
    X(10, put_AllowSingleSignOnUsingOSPrimaryAccount, BOOL)

#define ENVIRONMENT_COMPLETED_SLOTS(X) X(3, Invoke, HRESULT, ICoreWebView2Environment*)
#define CONTROLLER_COMPLETED_SLOTS(X) X(3, Invoke, HRESULT, ICoreWebView2Controller*)
#define WEB_MESSAGE_HANDLER_SLOTS(X) X(3, Invoke, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*)
#define PERMISSION_HANDLER_SLOTS(X) X(3, Invoke, ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs*)
#define ADD_SCRIPT_COMPLETED_SLOTS(X) X(3, Invoke, HRESULT, LPCWSTR)
#define EXECUTE_SCRIPT_COMPLETED_SLOTS(X) X(3, Invoke, HRESULT, LPCWSTR)
#define PROCESS_FAILED_HANDLER_SLOTS(X) X(3, Invoke, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*)

// ---- recorders ----------------------------------------------------------------------------

template <class Interface>
class Recorder : public Interface {
public:
    const char* called = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        called = "QueryInterface";
        if (object) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        called = "AddRef";
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        called = "Release";
        return 1;
    }

protected:
    HRESULT hit(const char* method) {
        called = method;
        return S_OK;
    }
};

#define OVERRIDE_SLOT(slot, method, ...) \
    HRESULT STDMETHODCALLTYPE method(__VA_ARGS__) override { return hit(#method); }

// The recorder's own first virtual function: in a single-inheritance class it takes the slot
// right after the interface's last one.
#define END_OF_INTERFACE \
    virtual HRESULT STDMETHODCALLTYPE endOfInterface() { return hit("(end of interface)"); }

#define RECORDER(Name, Interface, SLOTS)      \
    class Name : public Recorder<Interface> { \
    public:                                   \
        SLOTS(OVERRIDE_SLOT)                  \
        END_OF_INTERFACE                      \
    };

RECORDER(EnvironmentRecorder, ICoreWebView2Environment, ENVIRONMENT_SLOTS)
RECORDER(ControllerRecorder, ICoreWebView2Controller, CONTROLLER_SLOTS)
RECORDER(WebViewRecorder, ICoreWebView2, WEBVIEW_SLOTS)
RECORDER(SettingsRecorder, ICoreWebView2Settings, SETTINGS_SLOTS)
RECORDER(WebMessageArgsRecorder, ICoreWebView2WebMessageReceivedEventArgs, WEB_MESSAGE_ARGS_SLOTS)
RECORDER(PermissionArgsRecorder, ICoreWebView2PermissionRequestedEventArgs, PERMISSION_ARGS_SLOTS)
RECORDER(DeferralRecorder, ICoreWebView2Deferral, DEFERRAL_SLOTS)
RECORDER(ProcessFailedArgsRecorder, ICoreWebView2ProcessFailedEventArgs, PROCESS_FAILED_ARGS_SLOTS)
RECORDER(EnvironmentOptionsRecorder, ICoreWebView2EnvironmentOptions, ENVIRONMENT_OPTIONS_SLOTS)
RECORDER(EnvironmentCompletedRecorder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
         ENVIRONMENT_COMPLETED_SLOTS)
RECORDER(ControllerCompletedRecorder, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
         CONTROLLER_COMPLETED_SLOTS)
RECORDER(WebMessageHandlerRecorder, ICoreWebView2WebMessageReceivedEventHandler, WEB_MESSAGE_HANDLER_SLOTS)
RECORDER(PermissionHandlerRecorder, ICoreWebView2PermissionRequestedEventHandler, PERMISSION_HANDLER_SLOTS)
RECORDER(AddScriptCompletedRecorder, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
         ADD_SCRIPT_COMPLETED_SLOTS)
RECORDER(ExecuteScriptCompletedRecorder, ICoreWebView2ExecuteScriptCompletedHandler, EXECUTE_SCRIPT_COMPLETED_SLOTS)
RECORDER(ProcessFailedHandlerRecorder, ICoreWebView2ProcessFailedEventHandler, PROCESS_FAILED_HANDLER_SLOTS)

// ---- calls through the raw vtable ---------------------------------------------------------

void* slotAddress(void* object, int slot) { return (*static_cast<void***>(object))[slot]; }

// Calls slot `slot` of `object` as a method with the given parameters, all zero.
template <class... Parameters>
void callSlot(void* object, int slot) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Parameters...);
    reinterpret_cast<Method>(slotAddress(object, slot))(object, Parameters{}...);
}

struct Slot {
    int number;
    const char* method;
    void (*call)(void* object, int slot);
};

#define TABLE_ENTRY(slot, method, ...) {slot, #method, &callSlot<__VA_ARGS__>},

template <class RecorderType>
void expectSlots(RecorderType& recorder, std::initializer_list<Slot> published, int publishedSlotCount) {
    void* object = static_cast<IUnknown*>(&recorder);

    using QueryInterfaceMethod = HRESULT(STDMETHODCALLTYPE*)(void*, REFIID, void**);
    using CountMethod = ULONG(STDMETHODCALLTYPE*)(void*);
    void* out = &out;
    recorder.called = nullptr;
    reinterpret_cast<QueryInterfaceMethod>(slotAddress(object, 0))(object, IID_IUnknown, &out);
    EXPECT_STREQ(recorder.called, "QueryInterface") << "slot 0";
    EXPECT_EQ(out, nullptr);
    recorder.called = nullptr;
    EXPECT_EQ(reinterpret_cast<CountMethod>(slotAddress(object, 1))(object), 2u);
    EXPECT_STREQ(recorder.called, "AddRef") << "slot 1";
    recorder.called = nullptr;
    EXPECT_EQ(reinterpret_cast<CountMethod>(slotAddress(object, 2))(object), 1u);
    EXPECT_STREQ(recorder.called, "Release") << "slot 2";

    int expected = 3;
    for (const Slot& slot : published) {
        ASSERT_EQ(slot.number, expected) << "the published table itself skips a slot before " << slot.method;
        recorder.called = nullptr;
        slot.call(object, slot.number);
        EXPECT_STREQ(recorder.called, slot.method) << "slot " << slot.number;
        ++expected;
    }
    ASSERT_EQ(expected, publishedSlotCount) << "published slot count";

    recorder.called = nullptr;
    callSlot<>(object, publishedSlotCount);
    EXPECT_STREQ(recorder.called, "(end of interface)")
        << "slot " << publishedSlotCount << " should be past the interface's last method";
}

TEST(Slots, Environment) {
    EnvironmentRecorder recorder;
    expectSlots(recorder, {ENVIRONMENT_SLOTS(TABLE_ENTRY)}, 8);
}

TEST(Slots, Controller) {
    ControllerRecorder recorder;
    expectSlots(recorder, {CONTROLLER_SLOTS(TABLE_ENTRY)}, 26);
}

TEST(Slots, CoreWebView2) {
    WebViewRecorder recorder;
    expectSlots(recorder, {WEBVIEW_SLOTS(TABLE_ENTRY)}, 61);
}

TEST(Slots, Settings) {
    SettingsRecorder recorder;
    expectSlots(recorder, {SETTINGS_SLOTS(TABLE_ENTRY)}, 21);
}

TEST(Slots, WebMessageReceivedEventArgs) {
    WebMessageArgsRecorder recorder;
    expectSlots(recorder, {WEB_MESSAGE_ARGS_SLOTS(TABLE_ENTRY)}, 6);
}

TEST(Slots, PermissionRequestedEventArgs) {
    PermissionArgsRecorder recorder;
    expectSlots(recorder, {PERMISSION_ARGS_SLOTS(TABLE_ENTRY)}, 9);
}

TEST(Slots, Deferral) {
    DeferralRecorder recorder;
    expectSlots(recorder, {DEFERRAL_SLOTS(TABLE_ENTRY)}, 4);
}

TEST(Slots, ProcessFailedEventArgs) {
    ProcessFailedArgsRecorder recorder;
    expectSlots(recorder, {PROCESS_FAILED_ARGS_SLOTS(TABLE_ENTRY)}, 4);
}

TEST(Slots, EnvironmentOptions) {
    EnvironmentOptionsRecorder recorder;
    expectSlots(recorder, {ENVIRONMENT_OPTIONS_SLOTS(TABLE_ENTRY)}, 11);
}

TEST(Slots, Handlers) {
    EnvironmentCompletedRecorder environmentCompleted;
    expectSlots(environmentCompleted, {ENVIRONMENT_COMPLETED_SLOTS(TABLE_ENTRY)}, 4);
    ControllerCompletedRecorder controllerCompleted;
    expectSlots(controllerCompleted, {CONTROLLER_COMPLETED_SLOTS(TABLE_ENTRY)}, 4);
    WebMessageHandlerRecorder webMessage;
    expectSlots(webMessage, {WEB_MESSAGE_HANDLER_SLOTS(TABLE_ENTRY)}, 4);
    PermissionHandlerRecorder permission;
    expectSlots(permission, {PERMISSION_HANDLER_SLOTS(TABLE_ENTRY)}, 4);
    AddScriptCompletedRecorder addScript;
    expectSlots(addScript, {ADD_SCRIPT_COMPLETED_SLOTS(TABLE_ENTRY)}, 4);
    ExecuteScriptCompletedRecorder executeScript;
    expectSlots(executeScript, {EXECUTE_SCRIPT_COMPLETED_SLOTS(TABLE_ENTRY)}, 4);
    ProcessFailedHandlerRecorder processFailed;
    expectSlots(processFailed, {PROCESS_FAILED_HANDLER_SLOTS(TABLE_ENTRY)}, 4);
}

// ---- arguments through the raw slots ------------------------------------------------------
// Each call below is made as a caller that knows only the published slot number and
// parameter list; the declared method must receive exactly what was passed.

class ArgumentController final : public ControllerRecorder {
public:
    RECT bounds{};
    double zoom = 0;
    int reason = -1;
    INT64 removed = 0;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
        bounds = value;
        return hit("put_Bounds");
    }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double value) override {
        zoom = value;
        return hit("put_ZoomFactor");
    }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT value, double zoomFactor) override {
        bounds = value;
        zoom = zoomFactor;
        return hit("SetBoundsAndZoomFactor");
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON value) override {
        reason = value;
        return hit("MoveFocus");
    }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override {
        removed = token.value;
        return hit("remove_GotFocus");
    }
};

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Arguments, RectByValueReachesPutBounds) {
    ArgumentController controller;
    void* object = static_cast<IUnknown*>(&controller);
    using PutBounds = HRESULT(STDMETHODCALLTYPE*)(void*, RECT);
    const RECT sent{11, 22, 1211, 842};
    EXPECT_EQ(reinterpret_cast<PutBounds>(slotAddress(object, 6))(object, sent), S_OK);
    EXPECT_STREQ(controller.called, "put_Bounds");
    EXPECT_TRUE(controller.bounds == sent) << controller.bounds.left << "," << controller.bounds.top << ","
                                           << controller.bounds.right << "," << controller.bounds.bottom;
    // The program calls it through its own declaration; that must travel the same way.
    ICoreWebView2Controller* declared = &controller;
    const RECT other{-5, -6, 7, 8};
    declared->put_Bounds(other);
    EXPECT_TRUE(controller.bounds == other);
}

TEST(Arguments, RectAndDoubleReachSetBoundsAndZoomFactor) {
    ArgumentController controller;
    void* object = static_cast<IUnknown*>(&controller);
    using SetBoundsAndZoom = HRESULT(STDMETHODCALLTYPE*)(void*, RECT, double);
    const RECT sent{1, 2, 300, 400};
    reinterpret_cast<SetBoundsAndZoom>(slotAddress(object, 11))(object, sent, 1.25);
    EXPECT_STREQ(controller.called, "SetBoundsAndZoomFactor");
    EXPECT_TRUE(controller.bounds == sent);
    EXPECT_EQ(controller.zoom, 1.25);
}

TEST(Arguments, DoubleReachesPutZoomFactor) {
    ArgumentController controller;
    void* object = static_cast<IUnknown*>(&controller);
    using PutZoom = HRESULT(STDMETHODCALLTYPE*)(void*, double);
    reinterpret_cast<PutZoom>(slotAddress(object, 8))(object, 2.5);
    EXPECT_STREQ(controller.called, "put_ZoomFactor");
    EXPECT_EQ(controller.zoom, 2.5);
}

TEST(Arguments, EnumAndTokenByValue) {
    ArgumentController controller;
    void* object = static_cast<IUnknown*>(&controller);
    using MoveFocusMethod = HRESULT(STDMETHODCALLTYPE*)(void*, int);
    reinterpret_cast<MoveFocusMethod>(slotAddress(object, 12))(object, 2);
    EXPECT_STREQ(controller.called, "MoveFocus");
    EXPECT_EQ(controller.reason, 2);
    using RemoveMethod = HRESULT(STDMETHODCALLTYPE*)(void*, INT64);
    reinterpret_cast<RemoveMethod>(slotAddress(object, 16))(object, 0x1122334455667788LL);
    EXPECT_STREQ(controller.called, "remove_GotFocus");
    EXPECT_EQ(controller.removed, 0x1122334455667788LL);
}

class ArgumentWebView final : public WebViewRecorder {
public:
    const wchar_t* uri = nullptr;
    const void* handler = nullptr;
    EventRegistrationToken* token = nullptr;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR value) override {
        uri = value;
        return hit("Navigate");
    }
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* value,
                                                     EventRegistrationToken* out) override {
        handler = value;
        token = out;
        out->value = 42;
        return hit("add_WebMessageReceived");
    }
};

TEST(Arguments, StringAndEventRegistration) {
    ArgumentWebView view;
    void* object = static_cast<IUnknown*>(&view);
    using NavigateMethod = HRESULT(STDMETHODCALLTYPE*)(void*, LPCWSTR);
    const wchar_t* address = L"https://example.test/";
    reinterpret_cast<NavigateMethod>(slotAddress(object, 5))(object, address);
    EXPECT_EQ(view.uri, address);
    using AddMethod = HRESULT(STDMETHODCALLTYPE*)(void*, void*, EventRegistrationToken*);
    EventRegistrationToken token{};
    int marker = 0;
    reinterpret_cast<AddMethod>(slotAddress(object, 34))(object, &marker, &token);
    EXPECT_STREQ(view.called, "add_WebMessageReceived");
    EXPECT_EQ(view.handler, &marker);
    EXPECT_EQ(view.token, &token);
    EXPECT_EQ(token.value, 42);
}

class ArgumentPermission final : public PermissionArgsRecorder {
public:
    int state = -1;
    HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
        state = value;
        return hit("put_State");
    }
};

TEST(Arguments, PermissionStateByValue) {
    ArgumentPermission args;
    void* object = static_cast<IUnknown*>(&args);
    using PutState = HRESULT(STDMETHODCALLTYPE*)(void*, int);
    reinterpret_cast<PutState>(slotAddress(object, 7))(object, 1);
    EXPECT_STREQ(args.called, "put_State");
    EXPECT_EQ(args.state, 1);
}

class ArgumentEnvironmentCompleted final : public EnvironmentCompletedRecorder {
public:
    HRESULT code = 0;
    ICoreWebView2Environment* environment = nullptr;
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* result) override {
        code = errorCode;
        environment = result;
        return hit("Invoke");
    }
};

TEST(Arguments, CompletionHandlerInvoke) {
    ArgumentEnvironmentCompleted handler;
    void* object = static_cast<IUnknown*>(&handler);
    using InvokeMethod = HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*);
    EnvironmentRecorder environment;
    reinterpret_cast<InvokeMethod>(slotAddress(object, 3))(object, static_cast<HRESULT>(0x80070002), &environment);
    EXPECT_EQ(static_cast<unsigned long>(handler.code), 0x80070002ul);
    EXPECT_EQ(handler.environment, static_cast<ICoreWebView2Environment*>(&environment));
}

class ArgumentProcessFailedArgs final : public ProcessFailedArgsRecorder {
public:
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(42);  // newer than any named kind
        return hit("get_ProcessFailedKind");
    }
};

class ArgumentProcessFailedHandler final : public ProcessFailedHandlerRecorder {
public:
    ICoreWebView2* sender = nullptr;
    int kind = -1;
    HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* from, ICoreWebView2ProcessFailedEventArgs* args) override {
        sender = from;
        COREWEBVIEW2_PROCESS_FAILED_KIND value;
        args->get_ProcessFailedKind(&value);
        kind = value;
        return hit("Invoke");
    }
};

TEST(Arguments, ProcessFailedHandlerReadsTheKind) {
    ArgumentProcessFailedArgs args;
    void* argsObject = static_cast<IUnknown*>(&args);
    using GetKind = HRESULT(STDMETHODCALLTYPE*)(void*, int*);
    int kind = -1;
    reinterpret_cast<GetKind>(slotAddress(argsObject, 3))(argsObject, &kind);
    EXPECT_STREQ(args.called, "get_ProcessFailedKind");
    EXPECT_EQ(kind, 42);

    ArgumentProcessFailedHandler handler;
    void* object = static_cast<IUnknown*>(&handler);
    WebViewRecorder sender;
    using InvokeMethod = HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*);
    reinterpret_cast<InvokeMethod>(slotAddress(object, 3))(object, static_cast<ICoreWebView2*>(&sender), argsObject);
    EXPECT_STREQ(handler.called, "Invoke");
    EXPECT_EQ(handler.sender, static_cast<ICoreWebView2*>(&sender));
    EXPECT_EQ(handler.kind, 42);
}

// ---- types and values ---------------------------------------------------------------------

TEST(Types, EventRegistrationTokenIsOneSigned64BitValue) {
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
    EXPECT_EQ(alignof(EventRegistrationToken), 8u);
    EXPECT_TRUE((std::is_same_v<decltype(EventRegistrationToken::value), INT64>));
}

TEST(Types, PlatformSizes) {
    EXPECT_EQ(sizeof(RECT), 16u);
    EXPECT_EQ(sizeof(BOOL), 4u);
    EXPECT_EQ(sizeof(HRESULT), 4u);
    EXPECT_EQ(sizeof(HWND), 8u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PERMISSION_STATE), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PERMISSION_KIND), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT), 4u);
    EXPECT_EQ(sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND), 4u);
}

TEST(Types, EnumValues) {
    EXPECT_EQ(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC, 0);
    EXPECT_EQ(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT, 1);
    EXPECT_EQ(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS, 2);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_STATE_DEFAULT, 0);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_STATE_ALLOW, 1);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_STATE_DENY, 2);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION, 0);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE, 1);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_CAMERA, 2);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION, 3);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS, 4);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS, 5);
    EXPECT_EQ(COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ, 6);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, 0);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, 1);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, 2);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, 3);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, 4);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED, 5);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, 6);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED, 7);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED, 8);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, 9);
    EXPECT_EQ(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, 0);
    EXPECT_EQ(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_JPEG, 1);
}

TEST(Types, EntryPoints) {
    using Loader = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    using Runtime = HRESULT(STDAPICALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    EXPECT_TRUE((std::is_same_v<CreateCoreWebView2EnvironmentWithOptionsFunction, Loader>));
    EXPECT_TRUE((std::is_same_v<CreateWebViewEnvironmentWithOptionsInternalFunction, Runtime>));
    EXPECT_EQ(sizeof(bool), 1u);
}

// Every interface derives from IUnknown alone: the interface pointer is the object pointer.
TEST(Types, SingleInheritanceFromIUnknown) {
    EXPECT_TRUE((std::is_base_of_v<IUnknown, ICoreWebView2>));
    EXPECT_TRUE((std::is_polymorphic_v<ICoreWebView2>));
    EXPECT_EQ(sizeof(ICoreWebView2), sizeof(void*));
    EXPECT_EQ(sizeof(ICoreWebView2Controller), sizeof(void*));
    EXPECT_EQ(sizeof(ICoreWebView2Environment), sizeof(void*));
    EXPECT_EQ(sizeof(ICoreWebView2Settings), sizeof(void*));
    EXPECT_EQ(sizeof(ICoreWebView2EnvironmentOptions), sizeof(void*));
    EXPECT_EQ(sizeof(ICoreWebView2ProcessFailedEventArgs), sizeof(void*));
}

}  // namespace
