/*
 * Drives the splash with coroutines: StartUp downloads the feed and waits for ProcessXML, which
 * takes the entries one after another and hands each finished picture to showEntry. The ways out
 * all run through moveOn, whose leaving_ flag lets the next scene be requested only once. Update
 * offers the skip keys until the panel is active.
 */
#include "services/xml_menu.hpp"

#include <utility>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/types.hpp"
#include "platform/input/input.hpp"
#include "platform/net/http.hpp"
#include "platform/net/xml_document.hpp"
#include "platform/services/settings.hpp"
#include "platform/ui/sprite.hpp"
#include "services/promo_app.hpp"

namespace ardun {

namespace {
constexpr float kCloseButtonDelay = 4.0f;
constexpr const char* kEntries = "//apps/app";
}  // namespace

void XMLMenu::Start() {
    if (_link.empty()) _link = settings::get("FeedUrl");
    StartCoroutine(StartUp());
}

void XMLMenu::Update() {
    if (leaving_) return;
    // Once the panel is active the keys do nothing, and the player leaves through closemenuad.
    if (SceneObject* panel = _menuadd.get(); panel && panel->activeSelf()) return;
    const Input& in = Input::current();
    if (in.getKeyDown(Key::Escape) || in.getPadButtonDown(PadButton::B)) {
        logLine("Promotion skipped while waiting");
        moveOn();
    }
}

Routine XMLMenu::StartUp() {
    if (_link.empty()) {
        logLine("No feed address (FeedUrl is empty): going on without the promotion");
        moveOn();
        co_return;
    }
    auto feed = net::getText(_link);
    co_await feed;
    if (!feed.value().ok()) {
        logLine("error");
        moveOn();
        co_return;
    }
    RoutineId walk = StartCoroutine(ProcessXML(feed.value().body));
    // The walk may already have called moveOn by the time it ends, so leaving_ is tested
    // afterwards.
    co_await waitUntil([walk] { return !Runtime::get().routineRunning(walk); });
    // Only a walk that got to the end of the feed leaves the splash showing.
    if (!leaving_) logLine("Loading Menu Ad");
}

// The text is taken by value, so the coroutine owns it while it is suspended.
Routine XMLMenu::ProcessXML(std::string text) {
    std::string why;
    auto doc = xml::Document::parse(text, &why);
    if (!doc) {
        logLine("The feed is not XML (" + why + "): going on");
        moveOn();
        co_return;
    }
    std::vector<xml::Node> entries = doc->select(kEntries);
    if (entries.empty()) {
        logLine("The feed lists no apps: going on");
        moveOn();
        co_return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        std::vector<xml::Node> parts = entries[i].childNodes();
        if (parts.size() < 3) {
            logLine("Feed entry " + std::to_string(i + 1) +
                    " has fewer than three parts: going on");
            moveOn();
            co_return;
        }
        const std::string link = parts[0].textContent();
        const std::string picture = parts[1].textContent();
        const std::string flag = parts[2].textContent();
        logLine("menuadnum" + flag);
        // One entry that is not switched on ends the whole walk: with the flags 1, 0, 1 the third
        // entry is never reached.
        if (flag != "1") {
            moveOn();
            co_return;
        }
        // Pictures are fetched one at a time, which keeps the entries in feed order. A failure
        // leaves the splash even when earlier entries are already showing.
        auto download = net::getPicture(picture);
        co_await download;
        if (!download.value().ok()) {
            logLine("error");
            moveOn();
            co_return;
        }
        net::PictureResponse arrived = download.value();
        showEntry(ui::Sprite::fromPicture(std::move(arrived.picture)), link);
    }
}

void XMLMenu::showEntry(const ui::Sprite& sprite, const std::string& link) {
    // Each entry starts its own wait, so the first one shown decides when the close button
    // appears.
    StartCoroutine(CallClosebutton());
    if (auto* panel = _menuadd.get()) panel->setActive(true);
    Transform* parent = _parent.get();
    SceneObject* entry =
        Runtime::get().instantiate(_promoButton, parent ? &parent->gameObject() : nullptr);
    // If no object was created, or it carries no PromoApp, the picture and link go unused.
    if (auto* promo = entry ? entry->getComponent<PromoApp>() : nullptr) promo->Setup(sprite, link);
}

Routine XMLMenu::CallClosebutton() {
    co_await waitSeconds(kCloseButtonDelay);
    if (auto* close = _closemenuadbutton.get()) close->setActive(true);
}

void XMLMenu::closemenuad() {
    if (auto* panel = _menuadd.get()) panel->setActive(false);
    moveOn();
}

void XMLMenu::moveOn() {
    if (leaving_) return;
    // Set before the load, so that later calls return above and Update stops reading the keys.
    leaving_ = true;
    Runtime::get().loadScene(1);
}

void XMLMenu::describe(TypeBuilder<XMLMenu>& t) {
    t.field("_link", &XMLMenu::_link)
        .field("_promoButton", &XMLMenu::_promoButton)
        .field("_parent", &XMLMenu::_parent)
        .field("_menuadd", &XMLMenu::_menuadd)
        .field("_closemenuadbutton", &XMLMenu::_closemenuadbutton)
        .method("closemenuad", &XMLMenu::closemenuad);
}

}  // namespace ardun
