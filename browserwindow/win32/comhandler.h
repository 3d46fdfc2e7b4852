// COM objects of the program's own: the IUnknown part they all share, and the template that
// turns a lambda into a handler object, so every WebView2 callback is written the same way:
//     makeHandler<ICoreWebView2ExecuteScriptCompletedHandler>([](HRESULT, LPCWSTR) { return S_OK; })
#pragma once

#include <windows.h>

#include <atomic>
#include <utility>

// Implements IUnknown for one interface; a new object holds one reference, its creator's.
template <class Interface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (riid == IID_IUnknown || riid == Interface::iid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }

    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --references;
        if (left == 0) delete this;
        return left;
    }

protected:
    // Virtual functions a class adds come after the interface's in the vtable.
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references{1};
};

template <class Interface, class Function, class Method = decltype(&Interface::Invoke)>
class Handler;

template <class Interface, class Function, class... Args>
class Handler<Interface, Function, HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> final
    : public ComObject<Interface> {
public:
    explicit Handler(Function function) : function(std::move(function)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function(args...); }

private:
    Function function;
};

// The new handler holds one reference, which belongs to the caller.
template <class Interface, class Function>
Interface* makeHandler(Function function) {
    return new Handler<Interface, Function>(std::move(function));
}
