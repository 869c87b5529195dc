// How much the scene's effects may cost. Low is for slower machines: no soft shadows, no
// ground dust, fewer and shorter-lived particles, fewer effect lights. The effects read it
// when they start, so a change takes hold with the next scene.
#pragma once

namespace ardun {

enum class EffectsQuality { Low, High };

EffectsQuality effectsQuality();
void setEffectsQuality(EffectsQuality quality);
inline bool highEffects() { return effectsQuality() == EffectsQuality::High; }
// The share of a particle budget (a rate or a count) the quality allows: 1 on High.
float particleShare();

}  // namespace ardun
