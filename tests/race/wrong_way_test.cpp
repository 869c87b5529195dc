// Wrong-way warnings: the heading check along the wrong-way chain, and the side volumes.
#include <string>

#include "race/checking_wrong_way.hpp"
#include "race/side_detection.hpp"
#include "race_fixture.hpp"

namespace ardun::test {
namespace {

class WrongWayTest : public RaceFixture {
  protected:
    void SetUp() override { load("WrongWay"); }
    CheckingWrongWay& check() { return *comp<CheckingWrongWay>("Player"); }
    bool warning() { return obj("WrongWay")->activeSelf(); }
    bool sideWarning() { return obj("WrongWay2")->activeSelf(); }
    void heading(float yawDegrees) {
        obj("Player")->transform().setEulerAngles({0, yawDegrees, 0});
    }
    void enter(const std::string& name) { check().OnTriggerEnter(trigger(name)); }
    std::string segment() {
        return check().CurrentWaypoint->name + ">" + check().NextWaypoint->name;
    }
};

TEST_F(WrongWayTest, StartsOnTheFirstSegmentWithTheWarningHidden) {
    ASSERT_EQ(check().WrongWayWayPoints.size(), 5u);
    EXPECT_EQ(segment(), "P0>P1");
    EXPECT_EQ(check().trackdir, (Vec3{0, 0, 10}));
    EXPECT_FALSE(warning());
}

TEST_F(WrongWayTest, TriggersChooseTheSegmentAndWrapAtTheEnd) {
    enter("2");
    EXPECT_EQ(segment(), "P2>P3");
    EXPECT_EQ(check().CurrentWayPointTrig, 2);
    enter("4");  // the last point starts no segment: the one before stays
    EXPECT_EQ(segment(), "P2>P3");
    EXPECT_EQ(check().CurrentWayPointTrig, 4);
    enter("1");
    EXPECT_EQ(segment(), "P1>P2");
    EXPECT_EQ(check().trackdir, (Vec3{10, 0, 0}));
    enter("5");
    EXPECT_TRUE(logged("MaxWaypoint"));
    EXPECT_EQ(segment(), "P0>P1");
    EXPECT_EQ(check().CurrentWayPointTrig, 0);
    enter("3");
    enter("6");  // past the end: kept
    EXPECT_EQ(segment(), "P3>P4");
    enter(" 03");  // leading zeros and spaces read as a number
    EXPECT_EQ(check().CurrentWayPointTrig, 3);
}

TEST_F(WrongWayTest, WarningFollowsTheHeadingAgainstTheSegment) {
    struct Case {
        float yaw;
        bool warned;
    };
    // Segment P0 > P1 runs along +z.
    for (Case c : {Case{100, true}, Case{80, false}, Case{180, true}, Case{0, false},
                   Case{-100, true}, Case{-80, false}}) {
        heading(c.yaw);
        enter("0");
        EXPECT_EQ(warning(), c.warned) << c.yaw;
    }
    // Segment P1 > P2 runs along +x.
    heading(-90);
    enter("1");
    EXPECT_TRUE(warning());
    heading(90);
    enter("1");
    EXPECT_FALSE(warning());
}

TEST_F(WrongWayTest, OnlyWrongWayTriggersCount) {
    heading(180);
    check().OnTriggerEnter(*obj("Side0")->getComponent<Collider>());
    enter("2");  // finds the tagged "2" first
    EXPECT_TRUE(warning());
    heading(0);
    for (auto& o : rt().scene().objects())
        if (o->name == "2" && !o->compareTag("WrongwayTrig"))
            check().OnTriggerEnter(*o->getComponent<Collider>());
    EXPECT_TRUE(warning());
    EXPECT_EQ(segment(), "P2>P3");
}

TEST_F(WrongWayTest, SideVolumeWarnsFromTheBackAndClearsFromTheFront) {
    auto& side0 = *comp<SideDetection>("Side0");
    auto& side1 = *comp<SideDetection>("Side1");
    EXPECT_EQ(side0.levelName, "WrongWay");
    EXPECT_FALSE(sideWarning());
    Collider& player = *comp<Collider>("Player");
    Collider& rival = *comp<Collider>("Rival");

    obj("Player")->transform().setPosition({0, 0, 99});  // behind Side0 (it faces +z)
    side0.OnTriggerEnter(player);
    EXPECT_TRUE(sideWarning());
    EXPECT_TRUE(side0.IsInvoking("CountWrongWay"));

    obj("Rival")->transform().setPosition({0, 0, 101});  // a computer car changes nothing
    side0.OnTriggerEnter(rival);
    EXPECT_TRUE(sideWarning());

    obj("Player")->transform().setPosition({0, 0, 100});  // level with the volume: no change
    side0.OnTriggerEnter(player);
    EXPECT_TRUE(sideWarning());

    obj("Player")->transform().setPosition({1, 0, 200});  // in front of Side1 (it faces +x)
    side1.OnTriggerEnter(player);
    EXPECT_FALSE(sideWarning());
    obj("Player")->transform().setPosition({0, 0, 101});
    side0.OnTriggerEnter(player);
    EXPECT_FALSE(side0.IsInvoking("CountWrongWay"));
    EXPECT_EQ(side0.wrongwaycount, 0);
    app().stepFrames(120);
    EXPECT_EQ(sceneName(), "WrongWay");
}

TEST_F(WrongWayTest, SideVolumeReloadsTheLevelPastItsWrongWayCount) {
    auto& side0 = *comp<SideDetection>("Side0");
    side0.wrongwaycount = 35;
    side0.OnTriggerEnter(*comp<Collider>("Rival"));
    obj("Player")->setActive(false);  // the reload builds a fresh scene
    app().stepFrames(1);
    EXPECT_EQ(sceneName(), "WrongWay");
    EXPECT_TRUE(obj("Player")->activeSelf());
}

}  // namespace
}  // namespace ardun::test
