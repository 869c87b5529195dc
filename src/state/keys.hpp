// Every saved key of the game, named once and typed, on PrefStore::current(). Reads of a
// missing key give 0; createIfMissing writes its first value only when the key is absent.
#pragma once

#include <string_view>

#include "state/scene_names.hpp"

namespace ardun {

struct IntKey {
    std::string_view name;

    int get() const;
    void set(int value) const;
    bool exists() const;
    void createIfMissing(int first) const;
};

struct FloatKey {
    std::string_view name;

    float get() const;
    void set(float value) const;
    bool exists() const;
    void createIfMissing(float first) const;
};

namespace keys {

// Progress: the player's career, kept across runs.
inline constexpr IntKey TotalScore{"TotalScore"};
inline constexpr IntKey UnlockedLevels{"UnlockedLevels"};
inline constexpr IntKey SelectedLevel{"SelectedLevel"};
inline constexpr IntKey SelectedVehicleNo{"SelectedVehicleNo"};
inline constexpr IntKey IntroLevelDone{"IntroLevelDone"};
inline constexpr IntKey Vehicle1Buyed{"Vehicle1Buyed"};
inline constexpr IntKey Vehicle2Buyed{"Vehicle2Buyed"};
inline constexpr IntKey Vehicle3Buyed{"Vehicle3Buyed"};
inline constexpr IntKey Vehicle4Buyed{"Vehicle4Buyed"};
inline constexpr IntKey Vehicle5Buyed{"Vehicle5Buyed"};

// Race: flags and gauges the components of one race signal each other with.
inline constexpr FloatKey HealthOfPlayer{"HealthOfPlayer"};
inline constexpr IntKey HealthOfAi{"HealthOfAi"};
inline constexpr IntKey LevelFailCond{"LevelFailCond"};
inline constexpr IntKey PlayerPosition{"PlayerPosition"};
inline constexpr IntKey CanShowFinishObj{"CanShowFinishObj"};
inline constexpr IntKey TempForLevelComp{"TempForLevelComp"};
inline constexpr IntKey CanLevelCompPonitsLevel{"CanLevelCompPonitsLevel"};
inline constexpr IntKey CanNitroFill{"CanNitroFill"};
inline constexpr IntKey UsingBooster{"UsingBooster"};

}  // namespace keys

inline constexpr int kVehicleCount = 5;

// "Vehicle<n>Buyed" for n in 1..kVehicleCount; throws std::out_of_range otherwise.
IntKey vehicleBuyed(int n);

// Coins vehicle n costs: 8000, 10000, 15000, 20000 for vehicles 2..5; 0 for vehicle 1 and
// for numbers that name no vehicle.
int vehiclePrice(int n);

// The vehicle the player races with: "SelectedVehicleNo" when it names a vehicle, else
// vehicle 1, which every career owns (a damaged store is mended so that every reader agrees).
int selectedVehicleNo();

}  // namespace ardun
