#include <gtest/gtest.h>

#include <memory>

#include "platform/core/runtime.hpp"
#include "probe.hpp"

using namespace ardun;
using namespace ardun::test;

namespace {

struct Fixture : ::testing::Test {
    Runtime rt;
    void SetUp() override {
        registerProbe();
        journal().clear();
    }
    Probe& probe(Scene& s, const std::string& name, SceneObject* parent = nullptr) {
        auto& o = s.createObject(name, parent);
        auto& p = o.addComponent<Probe>();
        p.label = name;
        return p;
    }
    std::vector<std::string> take() {
        auto j = journal();
        journal().clear();
        return j;
    }
};

TEST_F(Fixture, AwakeBeforeStartBeforeUpdateAndInactiveObjectsWait) {
    auto s = std::make_unique<Scene>("L");
    probe(*s, "a");
    probe(*s, "b");
    Probe& c = probe(*s, "c");
    c.gameObject().setActive(false);
    rt.setScene(std::move(s));
    // Every Awake of the load comes before any Start; the inactive object gets nothing.
    EXPECT_EQ(take(), (std::vector<std::string>{"a.Awake", "a.OnEnable", "b.Awake", "b.OnEnable"}));
    frames(rt, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"a.Start", "b.Start", "a.Update", "b.Update"}));
    c.gameObject().setActive(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    frames(rt, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"c.Start", "a.Update", "b.Update", "c.Update"}));
}

TEST_F(Fixture, ChildOfInactiveParentWakesWithTheParent) {
    auto s = std::make_unique<Scene>("L");
    Probe& parent = probe(*s, "parent");
    probe(*s, "child", &parent.gameObject());
    parent.gameObject().setActive(false);
    rt.setScene(std::move(s));
    EXPECT_TRUE(take().empty());
    parent.gameObject().setActive(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"parent.Awake", "parent.OnEnable", "child.Awake",
                                                "child.OnEnable"}));
}

// An object that switches itself off in Awake (a panel kept only on some devices) takes its
// children with it: they wake later with it, not now under an inactive parent.
TEST_F(Fixture, AnAwakeThatSwitchesItsObjectOffKeepsTheChildrenAsleep) {
    struct SwitchOff : Component {
        void Awake() override { gameObject().setActive(false); }
    };
    auto s = std::make_unique<Scene>("L");
    SceneObject& panel = s->createObject("panel");
    panel.addComponent<SwitchOff>();
    probe(*s, "button", &panel);
    rt.setScene(std::move(s));
    frames(rt, 2);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(rt.scene().findIncludingInactive("button")->activeInHierarchy());
}

TEST_F(Fixture, DestroyTakesEffectAtTheEndOfTheFrame) {
    auto s = std::make_unique<Scene>("L");
    Probe& a = probe(*s, "a");
    Probe& b = probe(*s, "b");
    rt.setScene(std::move(s));
    frames(rt, 1);
    take();
    Ref<SceneObject> ref(&a.gameObject());
    rt.destroy(a.gameObject());
    EXPECT_TRUE(ref);  // still there until the frame ends
    frames(rt, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"b.Update", "a.OnDisable", "a.OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(rt.scene().find("a"), nullptr);
    EXPECT_EQ(rt.scene().find("b"), &b.gameObject());
}

// Every kind of Ref to a destroyed object reads as null: to the object, its transform, its
// component (also through a base-class Ref), copies, and copies made after the end. A Ref
// moved on to a live object reads it.
TEST_F(Fixture, EveryRefToADestroyedObjectReadsNull) {
    auto s = std::make_unique<Scene>("L");
    Probe& a = probe(*s, "a");
    Probe& b = probe(*s, "b");
    Probe& c = probe(*s, "c");
    rt.setScene(std::move(s));
    frames(rt, 1);
    Ref<SceneObject> object(&a.gameObject());
    Ref<Transform> transform(&a.transform());
    Ref<Probe> component(&a);
    Ref<Component> base(component);
    Ref<Probe> copy = component;
    Ref<Probe> moved(&a);
    Ref<Probe> other(&c);
    rt.destroy(a.gameObject());
    rt.destroy(c);
    EXPECT_TRUE(object && transform && component && base && copy && other);
    frames(rt, 1);
    const Ref<Probe> late = component;
    const Ref<Component> lateBase(component);
    EXPECT_EQ(object.get(), nullptr);
    EXPECT_EQ(transform.get(), nullptr);
    EXPECT_EQ(component.get(), nullptr);
    EXPECT_EQ(base.get(), nullptr);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(late.get(), nullptr);
    EXPECT_EQ(lateBase.get(), nullptr);
    EXPECT_EQ(other.get(), nullptr);
    EXPECT_TRUE(component == nullptr);
    moved.reset(&b);
    EXPECT_EQ(moved.get(), &b);
    EXPECT_EQ(Ref<Component>(moved).get(), &b);
    moved.reset();
    EXPECT_FALSE(moved);
}

TEST_F(Fixture, FindsByNameTypeParentAndChildren) {
    auto s = std::make_unique<Scene>("L");
    Probe& root = probe(*s, "root");
    auto& mid = s->createObject("mid", &root.gameObject());
    Probe& leaf = probe(*s, "leaf", &mid);
    rt.setScene(std::move(s));
    EXPECT_EQ(rt.scene().find("root/mid/leaf"), &leaf.gameObject());
    EXPECT_EQ(root.gameObject().findChild("mid/leaf"), &leaf.gameObject());
    EXPECT_EQ(mid.getComponentInParent<Probe>(), &root);
    EXPECT_EQ(mid.getComponentInChildren<Probe>(), &leaf);
    EXPECT_EQ(findObjectOfType<Probe>(), &root);
    mid.setActive(false);
    EXPECT_EQ(rt.scene().find("leaf"), nullptr);
    EXPECT_EQ(rt.scene().findObjectsOfType<Probe>().size(), 1u);
    EXPECT_EQ(rt.scene().findObjectsOfType<Probe>(true).size(), 2u);
}

}  // namespace

namespace {

TEST_F(Fixture, AComponentAddedToALiveObjectWakesAloneAndStartsNextFrame) {
    auto s = std::make_unique<Scene>("L");
    Probe& a = probe(*s, "a");
    rt.setScene(std::move(s));
    frames(rt, 1);
    take();
    Probe& b = a.gameObject().addComponent<Probe>();
    b.label = "b";  // set after Awake ran under the default label
    EXPECT_EQ(take(), (std::vector<std::string>{"p.Awake", "p.OnEnable"}));
    frames(rt, 1);
    EXPECT_EQ(take(), (std::vector<std::string>{"b.Start", "a.Update", "b.Update"}));
}

}  // namespace

// An app replaced by a new one is destroyed after its successor is made: whatever order the
// runtimes go in, the current one is always one still alive, and none once all are gone.
TEST(RuntimeChain, RuntimesDestroyedInAnyOrderLeaveALiveOneCurrent) {
    auto first = std::make_unique<Runtime>();
    auto second = std::make_unique<Runtime>();
    auto third = std::make_unique<Runtime>();
    EXPECT_EQ(Runtime::current(), third.get());
    second.reset();
    EXPECT_EQ(Runtime::current(), third.get());
    third.reset();
    EXPECT_EQ(Runtime::current(), first.get());
    auto fourth = std::make_unique<Runtime>();
    first.reset();
    EXPECT_EQ(Runtime::current(), fourth.get());
    fourth.reset();
    EXPECT_EQ(Runtime::current(), nullptr);
}
