#pragma once
// References from behaviours to scene objects and components. A reference to something that has been
// destroyed reads as empty, so a behaviour never touches freed memory.
//
// Reading a reference costs a load and a test: the target keeps a small liveness block (not
// atomic: references live and are read on the game thread only) that its destruction marks dead.
// The block is made when the first reference to the target is, and freed with the last of them.

#include <cstdint>
#include <memory>

namespace vantor {

class GameObject;

namespace detail {
struct LiveBlock {
    std::uint32_t holders; // the target while it lives, and every reference
    bool alive;
};
inline void release(LiveBlock* b) {
    if (--b->holders == 0) delete b;
}
} // namespace detail

// Base of everything a Ref can point at (scene objects and components).
class LiveAnchor {
public:
    LiveAnchor() = default;
    LiveAnchor(const LiveAnchor&) = delete;
    LiveAnchor& operator=(const LiveAnchor&) = delete;

    detail::LiveBlock* live_block() const {
        if (!block_) block_ = new detail::LiveBlock{1, true};
        return block_;
    }

protected:
    ~LiveAnchor() { mark_dead(); }
    // From here on every reference reads empty.
    void mark_dead() {
        if (!block_) return;
        block_->alive = false;
        detail::release(block_);
        block_ = nullptr;
    }

private:
    mutable detail::LiveBlock* block_ = nullptr;
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(const std::shared_ptr<T>& p) // NOLINT: implicit by design
        : p_(p.get()), block_(p ? p->live_block() : nullptr) {
        if (block_) ++block_->holders;
    }
    // A reference to `p` that reads empty once `anchor` is gone: a part or an interface of something
    // whose liveness is the anchor's.
    Ref(T* p, const LiveAnchor& anchor) : p_(p), block_(anchor.live_block()) { ++block_->holders; }
    Ref(const Ref& o) : p_(o.p_), block_(o.block_) {
        if (block_) ++block_->holders;
    }
    Ref(Ref&& o) noexcept : p_(o.p_), block_(o.block_) {
        o.p_ = nullptr;
        o.block_ = nullptr;
    }
    Ref& operator=(const Ref& o) {
        Ref copy(o);
        swap(copy);
        return *this;
    }
    Ref& operator=(Ref&& o) noexcept {
        Ref moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~Ref() { reset(); }

    T* get() const { return block_ && block_->alive ? p_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool set() const { return get() != nullptr; }
    void reset() {
        if (block_) detail::release(block_);
        block_ = nullptr;
        p_ = nullptr;
    }
    // Shares ownership of the target while it lives (for code that must keep it across a destroy).
    std::shared_ptr<T> lock() const {
        T* t = get();
        return t ? std::static_pointer_cast<T>(t->shared_from_this()) : nullptr;
    }

private:
    void swap(Ref& o) noexcept {
        std::swap(p_, o.p_);
        std::swap(block_, o.block_);
    }

    T* p_ = nullptr;
    detail::LiveBlock* block_ = nullptr;
};

using ObjRef = Ref<GameObject>;

// A reference to an object or component in hand (one the scene owns), or an empty one for null.
template <class T> Ref<T> ref_to(T* c) {
    return c ? Ref<T>(std::static_pointer_cast<T>(c->shared_from_this())) : Ref<T>();
}

} // namespace vantor
