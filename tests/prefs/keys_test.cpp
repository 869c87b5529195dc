/*
 * Checks the typed keys, which read and write through the current PrefStore, and the lookups for
 * vehicle keys, prices and scene names. The fixture makes its own in-memory store current for each
 * test, so a value set through a key can be checked by its raw name in `store_`, and the reverse.
 * The lookup test at the end needs no store and runs without the fixture.
 */
#include "state/keys.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/prefs/pref_store.hpp"

namespace ardun {
namespace {

class KeysTest : public ::testing::Test {
  protected:
    void SetUp() override { PrefStore::setCurrent(&store_); }
    // The current store is held by address, so it is unset while `store_` still exists.
    void TearDown() override { PrefStore::setCurrent(nullptr); }
    PrefStore store_{":memory:"};
};

TEST_F(KeysTest, CreateIfMissingWritesOnlyAbsentKeys) {
    EXPECT_EQ(keys::UnlockedLevels.get(), 0);
    // The get() above returned the default without creating the key.
    EXPECT_FALSE(keys::UnlockedLevels.exists());
    keys::UnlockedLevels.createIfMissing(1);
    EXPECT_EQ(store_.getInt("UnlockedLevels"), 1);

    // A stored 0 counts as present, so createIfMissing has to go by the key's existence, not its
    // value.
    keys::Vehicle2Buyed.set(0);
    keys::Vehicle2Buyed.createIfMissing(1);
    EXPECT_EQ(keys::Vehicle2Buyed.get(), 0);

    keys::UnlockedLevels.set(4);
    keys::UnlockedLevels.createIfMissing(1);
    EXPECT_EQ(keys::UnlockedLevels.get(), 4);

    EXPECT_EQ(keys::HealthOfPlayer.get(), 0.0f);
    keys::HealthOfPlayer.createIfMissing(1.0f);
    keys::HealthOfPlayer.set(keys::HealthOfPlayer.get() + -0.1f);
    EXPECT_EQ(store_.getFloat("HealthOfPlayer"), 1.0f + -0.1f);
    keys::HealthOfPlayer.createIfMissing(1.0f);
    EXPECT_EQ(keys::HealthOfPlayer.get(), 1.0f + -0.1f);
    // A float key is not readable as an int.
    EXPECT_EQ(store_.getInt("HealthOfPlayer"), 0);
}

TEST_F(KeysTest, NamesAreExactAndDistinct) {
    const std::vector<std::string_view> names = {
        keys::TotalScore.name,       keys::UnlockedLevels.name,
        keys::SelectedLevel.name,    keys::SelectedVehicleNo.name,
        keys::IntroLevelDone.name,   keys::HealthOfPlayer.name,
        keys::HealthOfAi.name,       keys::LevelFailCond.name,
        keys::PlayerPosition.name,   keys::CanShowFinishObj.name,
        keys::TempForLevelComp.name, keys::CanLevelCompPonitsLevel.name,
        keys::CanNitroFill.name,     keys::UsingBooster.name};
    // The set holds views, not copies, so the characters behind each name must outlive the loop. A
    // repeated name would be dropped and leave the size below 14 plus the vehicle count.
    std::set<std::string_view> distinct(names.begin(), names.end());
    for (int n = 1; n <= kVehicleCount; ++n) {
        EXPECT_EQ(vehicleBuyed(n).name, "Vehicle" + std::to_string(n) + "Buyed");
        distinct.insert(vehicleBuyed(n).name);
    }
    EXPECT_EQ(distinct.size(), names.size() + kVehicleCount);
    EXPECT_THROW(vehicleBuyed(0), std::out_of_range);
    EXPECT_THROW(vehicleBuyed(6), std::out_of_range);
}

TEST(StateNames, PricesAndLevelScenes) {
    // Vehicle 1 is free, and numbers outside 1 to 5 also give 0 instead of throwing as
    // vehicleBuyed does, so a price of 0 does not prove that a vehicle exists.
    const std::pair<int, int> prices[] = {{0, 0},     {1, 0},     {2, 8000}, {3, 10000},
                                          {4, 15000}, {5, 20000}, {6, 0}};
    for (const auto& [vehicle, price] : prices) EXPECT_EQ(vehiclePrice(vehicle), price) << vehicle;
    EXPECT_EQ(levelSceneName(1), "Level1");
    EXPECT_EQ(levelSceneName(16), "Level16");
    EXPECT_EQ(scenes::VehicleSel, "VehicleSel");
}

}  // namespace
}  // namespace ardun
