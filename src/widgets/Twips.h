#pragma once

namespace widgets {

// The windows' stored sizes and positions are in twips: 15 to a pixel on the screens
// they are laid out for.
constexpr int kTwipsPerPixel = 15;

} // namespace widgets
