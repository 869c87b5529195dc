/*
 * Copies coinBalance() into the text on every Update, and skips the write while BalanceText refers
 * to nothing.
 */
#include "menus/coin_balance.hpp"

#include "menus/vehicle_sel.hpp"
#include "platform/core/types.hpp"

namespace ardun {

void CoinBalance::Update() {
    if (auto* t = BalanceText.get()) t->text = std::to_string(coinBalance());
}

void CoinBalance::describe(TypeBuilder<CoinBalance>& t) {
    t.field("BalanceText", &CoinBalance::BalanceText);
}

}  // namespace ardun
