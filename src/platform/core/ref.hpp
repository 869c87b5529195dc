// Safe references to scene objects and components. A Ref turns empty when its target is
// destroyed, so a component can keep links to others and test them before use, the way
// the game's scene data expects ("if the panel is set ...").
#pragma once

#include <memory>

namespace ardun {

// Shared by a live object and every Ref to it; cleared when the object is destroyed.
struct LifeToken {
    bool alive = true;
};

class Lifetime {
public:
    Lifetime() : token_(std::make_shared<LifeToken>()) {}
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    ~Lifetime() { token_->alive = false; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }
    bool isAlive() const { return token_->alive; }
    void markDead() { token_->alive = false; }

private:
    std::shared_ptr<LifeToken> token_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }
    template <class U>
    Ref(const Ref<U>& o) : ptr_(o.ptrUnchecked()), token_(o.token()) {}

    void reset(T* p = nullptr) {
        ptr_ = p;
        if (p)
            token_ = p->lifeToken();
        else
            token_.reset();
    }
    T* get() const {
        if (!ptr_) return nullptr;
        auto t = token_.lock();
        return t && t->alive ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    T* ptrUnchecked() const { return ptr_; }
    const std::weak_ptr<LifeToken>& token() const { return token_; }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<LifeToken> token_;
};

}  // namespace ardun
