// Stepwise routines as C++20 coroutines. A routine belongs to a component; it waits a frame,
// seconds of game time, or an async operation, and is dropped with its component or scene.
//
//   Routine Countdown() {
//       co_await waitSeconds(1.0f);
//       ...
//       co_await nextFrame();
//   }
//   StartCoroutine(Countdown());
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace ardun {

using RoutineId = std::uint64_t;

struct RoutineWait {
    enum class Kind { None, Frame, Seconds, Until };
    Kind kind = Kind::None;
    double seconds = 0;           // Seconds: game time still to wait
    std::function<bool()> ready;  // Until: resume once true
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;

    Handle handle() const { return handle_; }
    Handle release() { return std::exchange(handle_, {}); }
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }

  private:
    Handle handle_;
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::Frame, 0, {}};
    }
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = {RoutineWait::Kind::Seconds, seconds, {}};
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> ready;
    bool await_ready() const { return ready(); }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait = {RoutineWait::Kind::Until, 0, ready};
    }
    void await_resume() const noexcept {}
};

inline NextFrame nextFrame() { return {}; }
inline WaitSeconds waitSeconds(float s) { return {s}; }
inline WaitUntil waitUntil(std::function<bool()> f) { return {std::move(f)}; }

// Work handed back to the main thread from other threads; drained at the start of a frame.
class MainThreadQueue {
  public:
    static std::shared_ptr<MainThreadQueue> shared();
    void post(std::function<void()> fn);
    void drain();

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

// The result of work that finishes elsewhere. Completion is seen only on the main thread,
// so a routine awaiting it resumes in an ordinary frame.
template <class T>
class AsyncOp {
    struct State {
        std::optional<T> value;
    };

  public:
    // The producing side's handle. It does not keep the operation alive, so work elsewhere can
    // see that nobody waits for its result any more (its routine or component went away) and
    // stop early.
    class Completer {
      public:
        // Safe to ask from any thread.
        bool abandoned() const { return state_.expired(); }
        // Main thread only; nothing happens once the operation is abandoned.
        void complete(T v) const {
            if (auto s = state_.lock()) s->value = std::move(v);
        }

      private:
        friend class AsyncOp;
        explicit Completer(std::weak_ptr<State> s) : state_(std::move(s)) {}
        std::weak_ptr<State> state_;
    };

    AsyncOp() : state_(std::make_shared<State>()) {}
    bool done() const { return state_->value.has_value(); }
    const T& value() const { return *state_->value; }
    // Main thread only.
    void complete(T v) const { state_->value = std::move(v); }
    Completer completer() const { return Completer(state_); }

    auto operator co_await() const {
        auto s = state_;
        return WaitUntil{[s] { return s->value.has_value(); }};
    }

  private:
    std::shared_ptr<State> state_;
};

// Runs `work` on its own thread; its result reaches the main thread through the queue.
template <class T>
AsyncOp<T> runAsync(std::function<T()> work) {
    AsyncOp<T> op;
    auto queue = MainThreadQueue::shared();
    std::thread([op, queue, work = std::move(work)]() mutable {
        T result = work();
        queue->post([op, r = std::move(result)]() mutable { op.complete(std::move(r)); });
    }).detach();
    return op;
}

}  // namespace ardun
