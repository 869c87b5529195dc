/*
 * Carries the calls game code makes on its own component to the runtime, which keeps the timers
 * and routines, and to the registered type, which maps names to methods and handlers. Most timer
 * and routine calls need a runtime to exist; setEnabled and findObject also cope without one.
 */
#include "platform/core/component.hpp"

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"

namespace ardun {

Component::~Component() { markDead(); }

void Component::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    if (Runtime* rt = Runtime::current()) rt->componentEnabledChanged(*this);
}

const ComponentType* Component::type() const {
    // A failed lookup is remembered too, so a type registered after the first call stays unknown
    // to this component. typeid gives the class built so far, so a call from a base constructor
    // would store the wrong answer for good.
    if (!typeLooked_) {
        type_ = TypeRegistry::instance().find(std::type_index(typeid(*this)));
        typeLooked_ = true;
    }
    return type_;
}

std::string Component::typeName() const {
    const ComponentType* t = type();
    return t ? t->name : std::string(typeid(*this).name());
}

void Component::Invoke(std::string_view method, float delay) {
    Runtime::get().invoke(*this, method, delay, 0, false);
}

void Component::InvokeRepeating(std::string_view method, float delay, float rate) {
    Runtime::get().invoke(*this, method, delay, rate, true);
}

void Component::CancelInvoke() { Runtime::get().cancelInvoke(*this, {}); }
// An empty name passed on would mean every pending call, as in the overload above, so it is
// stopped here.
void Component::CancelInvoke(std::string_view method) {
    if (!method.empty()) Runtime::get().cancelInvoke(*this, method);
}
bool Component::IsInvoking() const { return Runtime::get().isInvoking(*this, {}); }
bool Component::IsInvoking(std::string_view method) const {
    return !method.empty() && Runtime::get().isInvoking(*this, method);
}

RoutineId Component::StartCoroutine(Routine routine) {
    return Runtime::get().startRoutine(*this, std::move(routine));
}
void Component::StopCoroutine(RoutineId id) { Runtime::get().stopRoutine(id); }
void Component::StopAllCoroutines() { Runtime::get().stopRoutines(*this); }

// True says only that the method was found and run; an unregistered component type and an unknown
// name both give false.
bool Component::callMethod(std::string_view method) {
    const ComponentType* t = type();
    if (!t) return false;
    auto it = t->methods.find(std::string(method));
    if (it == t->methods.end()) return false;
    it->second(*this);
    return true;
}

bool Component::callHandler(std::string_view handler, const std::string& argument) {
    const ComponentType* t = type();
    if (!t) return false;
    auto it = t->handlers.find(std::string(handler));
    if (it == t->handlers.end()) return false;
    it->second(*this, argument);
    return true;
}

SceneObject* findObject(std::string_view name) {
    Runtime* rt = Runtime::current();
    return rt && rt->hasScene() ? rt->scene().find(name) : nullptr;
}

}  // namespace ardun
