// The program's own pictures: bitmap resources of the running program, taken from the
// resources appended to the executable when it carries them, else from the pictures
// built into the program (resources/ of the runtime's sources). Decoding them for the
// screen is the caller's.
#pragma once

#include <cstdint>
#include <span>

// The product picture of the info dialog.
inline constexpr uint16_t kInfoPictureBitmap = 150;

// The bitmap resource `id` of the program (a DIB without file header); empty when
// neither the executable's resources nor the built-in pictures have it.
std::span<const uint8_t> FindProgramBitmap(uint16_t id);
