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
    Ref(const Ref<U>& o) : ptr_(o.ptr_), life_(o.life_), token_(o.token_) {}

    void reset(T* p = nullptr) {
        ptr_ = p;
        if (p) {
            token_ = p->lifeToken();
            life_ = p->lifeToken().get();
        } else {
            token_.reset();
            life_ = nullptr;
        }
    }
    // Objects live and die on the main thread, so a token that has not expired is still there
    // to be read: no lock (and no atomic read-modify-write) is needed to look at it.
    T* get() const { return ptr_ && !token_.expired() && life_->alive ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

    T* ptrUnchecked() const { return ptr_; }
    const std::weak_ptr<LifeToken>& token() const { return token_; }

  private:
    template <class U>
    friend class Ref;

    T* ptr_ = nullptr;
    const LifeToken* life_ = nullptr;  // valid while token_ has not expired
    std::weak_ptr<LifeToken> token_;
};

}  // namespace ardun
