#include "services/analytics_init.hpp"

#include "platform/core/types.hpp"
#include "platform/services/analytics.hpp"

namespace ardun {

void AnalyticsInit::Start() {
    // The continuation runs on the store's thread and touches nothing of the game.
    analytics::checkAndFixDependenciesAsync(
        [](analytics::DependencyStatus) { analytics::setAnalyticsCollectionEnabled(true); });
}

void AnalyticsInit::describe(TypeBuilder<AnalyticsInit>&) {}

}  // namespace ardun
