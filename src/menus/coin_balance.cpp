#include "menus/coin_balance.hpp"

#include "platform/core/types.hpp"
#include "state/keys.hpp"

namespace ardun {

void CoinBalance::Update() {
    if (auto* t = BalanceText.get()) t->text = std::to_string(keys::TotalScore.get());
}

void CoinBalance::describe(TypeBuilder<CoinBalance>& t) {
    t.field("BalanceText", &CoinBalance::BalanceText);
}

}  // namespace ardun
