/*
 * Rewrites the store's texts and goal bar from the saved keys on every Update, so a purchase or a
 * new balance shows without any notification. One pass over the vehicles labels them and finds the
 * lowest-numbered one not owned, which the goal text and bar then describe.
 */
#include "menus/store_shelf.hpp"

#include <algorithm>

#include "platform/core/types.hpp"
#include "state/keys.hpp"

namespace ardun {

namespace {

const Colour kOwned{0.36f, 0.89f, 0.48f, 1};
const Colour kPrice{1.0f, 0.70f, 0.28f, 1};

}  // namespace

void StoreShelf::Update() {
    const int balance = std::max(0, keys::TotalScore.get());
    // 0 means every vehicle is owned, as numbering starts at 1.
    int next = 0;
    for (int n = 1; n <= kVehicleCount; ++n) {
        // Vehicle 1 counts as owned whatever its key says.
        bool owned = n == 1 || vehicleBuyed(n).get() == 1;
        if (!owned && !next) next = n;
        // Comes after `next` is settled, so a vehicle without a price text can still be the goal.
        if (size_t(n - 1) >= PriceTexts.size()) continue;
        if (auto* t = PriceTexts[size_t(n - 1)].get()) {
            t->text = owned ? "OWNED" : std::to_string(vehiclePrice(n));
            t->color = owned ? kOwned : kPrice;
        }
    }
    if (auto* t = GoalText.get()) {
        if (!next) {
            t->text = "Every craft is yours. Race on for the glory.";
        } else {
            std::string name = "the next craft";
            if (size_t(next - 1) < Names.size())
                if (auto* n = Names[size_t(next - 1)].get()) name = n->text;
            // With a price of 500 and a balance of 320, 180 coins are missing and the bar below
            // stands at 0.64.
            int missing = vehiclePrice(next) - balance;
            t->text = missing > 0 ? std::to_string(missing) + " more coins buy " + name + "."
                                  : "You can buy " + name + " now: pick it in the garage.";
        }
    }
    if (auto* bar = GoalBar.get())
        bar->fillAmount = next ? std::min(1.0f, float(balance) / float(vehiclePrice(next))) : 1.0f;
}

void StoreShelf::describe(TypeBuilder<StoreShelf>& t) {
    t.field("PriceTexts", &StoreShelf::PriceTexts)
        .field("Names", &StoreShelf::Names)
        .field("GoalText", &StoreShelf::GoalText)
        .field("GoalBar", &StoreShelf::GoalBar);
}

}  // namespace ardun
