// The provider of a build without ads: it initialises, never loads, and shows nothing.
#pragma once

#include "platform/services/ads.hpp"

namespace ardun::ads {

class NoAdsProvider final : public AdProvider {
  public:
    void initialize(std::function<void()> onComplete) override;
    void load(const std::shared_ptr<AdSlot>& slot) override;
    void show(const std::shared_ptr<AdSlot>& slot) override;
    void destroy(const std::shared_ptr<AdSlot>& slot) override;
};

}  // namespace ardun::ads
