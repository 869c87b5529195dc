/*
 * Runs the listeners attached to buttons and pointer triggers, and converts them from and to JSON.
 * A listener is read as a target reference, a handler name and an optional argument; the reference
 * is resolved later, by a callback that fills in object and component. click and the pointer
 * methods then invoke copies of their listener lists, so a handler may change the lists while they
 * are being walked.
 */
#include "platform/ui/button.hpp"

#include "platform/core/types.hpp"
#include "platform/ui/pointer_events.hpp"

namespace ardun::ui {

// With a component set, only that one is tried. Otherwise the object's components are asked in
// order and the first to accept ends the search; false means none took the call.
bool UiListener::invoke() const {
    if (Component* c = component.get()) {
        if (c->callHandler(handler, argument)) return true;
        return argument.empty() && c->callMethod(handler);
    }
    SceneObject* o = object.get();
    if (!o) return false;
    // Components may be added by a handler; walk a snapshot.
    std::vector<Component*> targets;
    for (auto& c : o->components()) targets.push_back(c.get());
    for (auto* c : targets)
        if (c->callHandler(handler, argument)) return true;
    // Handlers of all components come before plain methods of any, and a method is tried only
    // without an argument, since callMethod is given just the name.
    if (argument.empty())
        for (auto* c : targets)
            if (c->callMethod(handler)) return true;
    return false;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("onClick", &Button::onClick);
}

namespace {

// One function shared by all buttons; empty, and so skipped by click, until setPressFeedback fills
// it.
std::function<void()>& pressFeedback() {
    static std::function<void()> f;
    return f;
}

}  // namespace

void Button::setPressFeedback(std::function<void()> feedback) {
    pressFeedback() = std::move(feedback);
}

void Button::click() {
    if (!canBePressed()) return;
    if (pressFeedback()) pressFeedback()();
    // A listener may destroy the button (a scene change); work from copies.
    auto scene = onClick;
    auto code = listeners_;
    for (auto& l : scene) l.invoke();
    for (auto& l : code) l();
}

Colour Button::tint() const {
    // Disabled wins over held, so a button switched off during a press shows disabledColor.
    if (!interactable) return disabledColor;
    if (isHeld()) return pressedColor;
    return Colour::white();
}

void PointerTrigger::describe(TypeBuilder<PointerTrigger>& t) {
    t.field("onPointerDown", &PointerTrigger::onPointerDownListeners)
        .field("onPointerUp", &PointerTrigger::onPointerUpListeners);
}

void PointerTrigger::onPointerDown() {
    auto ls = onPointerDownListeners;
    for (auto& l : ls) l.invoke();
}

void PointerTrigger::onPointerUp() {
    auto ls = onPointerUpListeners;
    for (auto& l : ls) l.invoke();
}

}  // namespace ardun::ui

namespace ardun {

std::string FieldCodec<ui::UiListener>::read(ui::UiListener& v, const Json& j, FieldContext& ctx) {
    if (!j.is_object())
        return "expected {\"target\": \"@id\", \"handler\": ..., \"argument\": ...}";
    for (auto& [k, _] : j.items())
        if (k != "target" && k != "handler" && k != "argument")
            return "unknown listener key \"" + k + "\"";
    auto handler = j.find("handler");
    if (handler == j.end() || !handler->is_string() || handler->get<std::string>().empty())
        return "a listener needs a \"handler\" name";
    v.handler = handler->get<std::string>();
    v.argument.clear();
    if (auto arg = j.find("argument"); arg != j.end()) {
        if (!arg->is_string()) return "\"argument\" must be a string";
        v.argument = arg->get<std::string>();
    }
    auto target = j.find("target");
    if (target == j.end() || !target->is_string() || target->get<std::string>().empty() ||
        target->get<std::string>()[0] != '@')
        return "a listener needs a \"target\" reference \"@id\"";
    v.targetText = target->get<std::string>();
    // The callback keeps this address, so the listener must stay where it is until the reference
    // is resolved.
    ui::UiListener* slot = &v;
    std::string handlerName = v.handler;
    ctx.resolveLater(
        v.targetText, [slot, handlerName](SceneObject* o, Component* c) -> std::string {
            slot->object.reset(o);
            slot->component.reset(c);
            auto offers = [&](const Component& k) {
                const ComponentType* t = k.type();
                return t && (t->handlers.count(handlerName) || t->hasMethod(handlerName));
            };
            // A null component means the reference names the whole object; one component offering
            // the name is then enough.
            if (c)
                return offers(*c) ? "" : c->typeName() + " has no handler \"" + handlerName + "\"";
            for (auto& k : o->components())
                if (offers(*k)) return "";
            return describeTarget(o) + " has no component with a handler \"" + handlerName + "\"";
        });
    return "";
}

// Writes the reference text rather than the resolved pointers, so that read accepts the result.
Json FieldCodec<ui::UiListener>::write(const ui::UiListener& v) {
    return Json{{"target", v.targetText}, {"handler", v.handler}, {"argument", v.argument}};
}

}  // namespace ardun
