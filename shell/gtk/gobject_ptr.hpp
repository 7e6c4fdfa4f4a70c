#pragma once
// Ownership of GLib references in types: feature code never calls
// g_object_unref or g_free by hand.

#include <memory>
#include <utility>

#include <glib-object.h>

namespace brindlewick::shell::gtk {

template <class T>
class g_object_ptr {
public:
    g_object_ptr() = default;
    // Takes over a reference that the caller owns (a "transfer full" result).
    static g_object_ptr adopt(T* object) { return g_object_ptr(object); }
    // Adds a reference of our own to a borrowed ("transfer none") object.
    static g_object_ptr retain(T* object) { return g_object_ptr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

    g_object_ptr(const g_object_ptr& other) : m_object(other.m_object) { if (m_object) g_object_ref(m_object); }
    g_object_ptr(g_object_ptr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    g_object_ptr& operator=(g_object_ptr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~g_object_ptr() {
        if (m_object) g_object_unref(m_object);
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    explicit g_object_ptr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

struct g_free_deleter {
    void operator()(void* memory) const { g_free(memory); }
};
using g_string_ptr = std::unique_ptr<char, g_free_deleter>;

struct g_error_deleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using g_error_ptr = std::unique_ptr<GError, g_error_deleter>;

struct g_bytes_deleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using g_bytes_ptr = std::unique_ptr<GBytes, g_bytes_deleter>;

}  // namespace brindlewick::shell::gtk
