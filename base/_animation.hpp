// Skinned animation: the animation scripts with their cursors, and the bone painter ("UBOP") with its
// skeleton, animation coding, skinning and drawing.
#pragma once

#include "base/bone/painter.hpp"
#include "base/model/animscript.hpp"
