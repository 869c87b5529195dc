// The garage on its real scene: the craft it opens on, paging, buying with exactly the price
// and with one coin less, selecting before and after the intro, and damaged saved keys.
#include "menus/vehicle_sel.hpp"

#include "menus/loading.hpp"
#include "menus/vehicle_stats.hpp"
#include "menus_fixture.hpp"
#include "platform/core/runtime.hpp"

namespace ardun::test {
namespace {

class VehicleSelTest : public MenuTest {
  protected:
    void openWith(const Career& career) {
        open("VehicleSel", career);
        garage = rt().scene().findObjectOfType<VehicleSel>();
        ASSERT_NE(garage, nullptr);
        h().seconds(0.2);  // the craft on show has come up
    }
    // The number of the one display model that shows, 0 if none or several.
    int modelShown() {
        int n = 0;
        for (int i = 1; i <= 5; ++i)
            if (shown("Vehicle" + std::to_string(i))) n = n ? -1 : i;
        return n < 0 ? 0 : n;
    }

    VehicleSel* garage = nullptr;
};

TEST_F(VehicleSelTest, OpensOnTheBestOwnedCraftWithTheRightButtons) {
    struct Case {
        const char* name;
        Career career;
        int onShow;
        bool select;
        std::string balance;
    };
    const Case cases[] = {
        {"fresh store", {}, 1, true, "0"},
        {"vehicles 1 and 3 owned", {{"Vehicle3Buyed", 1}, {"TotalScore", 4200}}, 3, true, "4200"},
        {"a damaged ownership of 2 counts as owned", {{"Vehicle4Buyed", 2}}, 4, true, "0"},
        {"vehicle 1's key damaged to 0", {{"Vehicle1Buyed", 0}}, 1, true, "0"},
        {"a negative balance shows none", {{"TotalScore", -500}}, 1, true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.career);
        EXPECT_EQ(garage->CountForPlanet, c.onShow);
        EXPECT_EQ(modelShown(), c.onShow);
        EXPECT_TRUE(shown("Details" + std::to_string(c.onShow)));
        EXPECT_EQ(shown("Select"), c.select);
        EXPECT_EQ(shown("Buy"), !c.select);
        EXPECT_EQ(shown("LeftBtn"), c.onShow >= 2);
        EXPECT_EQ(text("Price"), "");
        EXPECT_EQ(text("Balance/Amount"), c.balance);
        EXPECT_EQ(focused(), "Select");
        EXPECT_EQ(pref("Vehicle2Buyed"), 0);  // created
        EXPECT_TRUE(has("IntroLevelDone"));
    }
}

TEST_F(VehicleSelTest, PagingStopsAtTheEndsAndTheMainButtonFollows) {
    openWith({});
    garage->VehSelFunction("Left");
    EXPECT_EQ(garage->CountForPlanet, 1);
    tapKey(Key::Right);  // the arrows page; the focus moves to "Buy" on the locked craft
    EXPECT_EQ(garage->CountForPlanet, 2);
    h().seconds(0.2);
    EXPECT_EQ(modelShown(), 2);
    EXPECT_TRUE(shown("Lock"));
    EXPECT_EQ(text("Price"), "8000");
    EXPECT_EQ(focused(), "Buy");
    for (int i = 0; i < 5; ++i) tapPad(PadButton::DpadRight);
    EXPECT_EQ(garage->CountForPlanet, 5);
    EXPECT_FALSE(shown("RightBtn"));
    h().seconds(0.2);
    EXPECT_EQ(text("Price"), "20000");
    // The stats bars differ from craft to craft, from each craft's own tuning.
    auto* fastest = obj("Details5")->getComponent<VehicleStats>();
    auto* first = obj("Details1")->getComponent<VehicleStats>();
    EXPECT_GT(fastest->speed(), first->speed());
    EXPECT_LT(fastest->handling(), first->handling());
}

TEST_F(VehicleSelTest, BuyingWithExactlyThePriceStaysAndOneCoinLessOpensTheStore) {
    for (int coins : {8000, 7999}) {
        SCOPED_TRACE(coins);
        openWith({{"TotalScore", coins}});
        garage->VehSelFunction("Right");
        h().seconds(0.2);
        tapKey(Key::Return);  // the focus is on "Buy"
        h().seconds(0.6);
        if (coins == 8000) {
            EXPECT_EQ(pref("Vehicle2Buyed"), 1);
            EXPECT_EQ(pref("TotalScore"), 0);
            EXPECT_EQ(scene(), "VehicleSel");
            EXPECT_EQ(text("Balance/Amount"), "0");
            EXPECT_TRUE(shown("Select"));
            EXPECT_EQ(focused(), "Select");
        } else {
            EXPECT_EQ(pref("Vehicle2Buyed"), 0);
            EXPECT_EQ(pref("TotalScore"), 7999);
            EXPECT_EQ(scene(), "Store");
        }
    }
}

TEST_F(VehicleSelTest, SelectGoesToTheIntroFirstAndThenToTheSelectedLevel) {
    struct Case {
        const char* name;
        Career career;
        int page;  // the craft paged to before the press
        const char* target;
        int vehicle;
    };
    const Case cases[] = {
        {"first select goes to the intro whatever the level",
         {{"SelectedLevel", 7}},
         1,
         "IntroScene",
         1},
        {"after the intro, to the level",
         {{"IntroLevelDone", 1}, {"SelectedLevel", 12}, {"Vehicle4Buyed", 1}},
         4,
         "Level12",
         4},
        {"every level won: the level after the last",
         {{"IntroLevelDone", 1}, {"SelectedLevel", 17}},
         1,
         "Level17",
         1},
        {"a damaged intro flag of 5 counts as seen",
         {{"IntroLevelDone", 5}, {"SelectedLevel", 2}},
         1,
         "Level2",
         1},
        {"a damaged level of 0 goes to level 1",
         {{"IntroLevelDone", 1}, {"SelectedLevel", 0}},
         1,
         "Level1",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openWith(c.career);
        while (garage->CountForPlanet > c.page) garage->VehSelFunction("Left");
        h().seconds(0.2);
        tapKey(Key::Return);
        EXPECT_EQ(scene(), "Loading");
        EXPECT_EQ(Loading::LevelToLoad, std::optional<std::string>(c.target));
        EXPECT_EQ(pref("SelectedVehicleNo"), c.vehicle);
        EXPECT_EQ(pref("IntroLevelDone"), 1);
    }
    // Select on a craft not owned does nothing once the intro has been seen.
    openWith({{"IntroLevelDone", 1}});
    garage->VehSelFunction("Right");
    h().seconds(0.2);
    garage->VehSelFunction("Select");
    h().frames(1);
    EXPECT_EQ(scene(), "VehicleSel");
    garage->VehSelFunction("Horn");  // unknown: nothing
    tapKey(Key::Escape);             // back to the level selection
    EXPECT_EQ(scene(), "LevelSelection");
}

}  // namespace
}  // namespace ardun::test
