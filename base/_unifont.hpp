// Sprites and fonts on the 800 x 600 virtual screen: the sprite batcher, the virtual screen painter, 16-bit
// fonts, bitmap fonts with the shared text batch, and the font manager.
#pragma once

#include "base/font/bitmapfont.hpp"
#include "base/font/fonthandler.hpp"
#include "base/font/unifont.hpp"
#include "base/sprite/painter.hpp"
#include "base/sprite/sprite.hpp"
