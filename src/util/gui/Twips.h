#pragma once

// The old windows measured sizes and positions in twips: 15 to a pixel on the screens
// they were laid out for.
constexpr int kTwipsPerPixel = 15;
