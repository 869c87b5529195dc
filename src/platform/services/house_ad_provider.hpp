// The desktop provider: no ad network, a house ad of the game's own. A load completes after
// a short delay of unscaled time (so a paused game still loads ads), handed back on the main
// thread at the start of a frame; it can be told to fail loads. Showing puts a full-screen
// overlay with a "Close" button over the scene; the ad counts as watched when it is closed.
#pragma once

#include <memory>

#include "platform/services/ads.hpp"

namespace ardun::ads {

class HouseAdProvider final : public AdProvider {
  public:
    // The load delay comes from the setting "AdLoadDelaySeconds".
    HouseAdProvider();
    ~HouseAdProvider() override;

    void setLoadDelay(float seconds);
    float loadDelay() const;
    // While set, every load that completes reports a failure instead.
    void setFailLoads(bool fail);
    // Loads started so far (every request that reached the provider).
    int loadsStarted() const;

    void initialize(std::function<void()> onComplete) override;
    void load(const std::shared_ptr<AdSlot>& slot) override;
    void show(const std::shared_ptr<AdSlot>& slot) override;
    void destroy(const std::shared_ptr<AdSlot>& slot) override;
    bool closeShowing() override;
    bool showing() const override;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace ardun::ads
