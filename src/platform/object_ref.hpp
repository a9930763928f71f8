#pragma once
// Weak references from behaviours to scene objects and components. A reference to something that has
// been destroyed reads as empty, so a behaviour never touches freed memory.

#include <memory>

namespace vantor {

class GameObject;

template <class T> class Ref {
public:
    Ref() = default;
    Ref(const std::shared_ptr<T>& p) : p_(p) {} // NOLINT: implicit by design
    T* get() const { return p_.lock().get(); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return !p_.expired(); }
    bool set() const { return !p_.expired(); }
    void reset() { p_.reset(); }
    std::shared_ptr<T> lock() const { return p_.lock(); }

private:
    std::weak_ptr<T> p_;
};

using ObjRef = Ref<GameObject>;

} // namespace vantor
