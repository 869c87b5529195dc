/*
 * Holds one process-wide quality setting, High at start; on Low, a budget of 100 particles becomes
 * 40.
 */
#include "platform/present/quality.hpp"

namespace ardun {
namespace {

EffectsQuality g_quality = EffectsQuality::High;

}  // namespace

EffectsQuality effectsQuality() { return g_quality; }

void setEffectsQuality(EffectsQuality quality) { g_quality = quality; }

float particleShare() { return g_quality == EffectsQuality::High ? 1.0f : 0.4f; }

}  // namespace ardun
