/*
 * Reads and writes saved values through whichever PrefStore is current at each call, so a key
 * holds only its name. The vehicle functions build on these keys and number vehicles from 1. The
 * two level functions turn a level number into its race scene's name and back.
 */
#include "state/keys.hpp"

#include <stdexcept>
#include <string>

#include "platform/prefs/pref_store.hpp"

namespace ardun {

int IntKey::get() const { return PrefStore::current().getInt(name, 0); }
void IntKey::set(int value) const { PrefStore::current().setInt(name, value); }
bool IntKey::exists() const { return PrefStore::current().hasKey(name); }
void IntKey::createIfMissing(int first) const {
    if (!exists()) set(first);
}

float FloatKey::get() const { return PrefStore::current().getFloat(name, 0.0f); }
void FloatKey::set(float value) const { PrefStore::current().setFloat(name, value); }
bool FloatKey::exists() const { return PrefStore::current().hasKey(name); }
void FloatKey::createIfMissing(float first) const {
    if (!exists()) set(first);
}

IntKey vehicleBuyed(int n) {
    static constexpr IntKey kOwned[kVehicleCount] = {keys::Vehicle1Buyed, keys::Vehicle2Buyed,
                                                     keys::Vehicle3Buyed, keys::Vehicle4Buyed,
                                                     keys::Vehicle5Buyed};
    if (n < 1 || n > kVehicleCount) {
        throw std::out_of_range("no vehicle number " + std::to_string(n));
    }
    return kOwned[n - 1];
}

int vehiclePrice(int n) {
    switch (n) {
        case 2:
            return 8000;
        case 3:
            return 10000;
        case 4:
            return 15000;
        case 5:
            return 20000;
        default:
            return 0;
    }
}

int selectedVehicleNo() {
    const int n = keys::SelectedVehicleNo.get();
    if (n >= 1 && n <= kVehicleCount) return n;
    // This query can write: a stored 9 is replaced by 1 before returning.
    keys::SelectedVehicleNo.set(1);
    return 1;
}

std::string levelSceneName(int n) { return "Level" + std::to_string(n); }

int raceLevelNumber(std::string_view scene) {
    // The size test comes first because scene[5] is read here. A leading zero is refused, so
    // "Level07" gives 0.
    if (scene.size() < 6 || !scene.starts_with("Level") || scene[5] == '0') return 0;
    int n = 0;
    for (char c : scene.substr(5)) {
        // Testing n before adding each digit keeps it at or below 10009, so it cannot overflow.
        if (c < '0' || c > '9' || n > 1000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace ardun
