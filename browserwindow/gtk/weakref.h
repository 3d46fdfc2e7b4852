// A reference that does not keep its object alive, for callbacks that may outlive it.
#pragma once

#include <glib-object.h>

#include <memory>

// Empty (g_weak_ref_get gives null) once `object` is gone.
inline std::shared_ptr<GWeakRef> weakRef(gpointer object) {
    auto* reference = new GWeakRef;
    g_weak_ref_init(reference, object);
    return {reference, [](GWeakRef* reference) {
                g_weak_ref_clear(reference);
                delete reference;
            }};
}
