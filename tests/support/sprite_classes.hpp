// Test helper: the prototypes that loading fonts and sprite sets from the data set needs.
#pragma once

#include "base/_bitmap.hpp"
#include "base/font/bitmapfont.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "base/sprite/sprite.hpp"
#include "tests/support/broker_scope.hpp"

namespace lark_test {

inline void AddSpriteClasses(BrokerScope& scope) {
  for (sObject* p : {static_cast<sObject*>(new sBitmapFont), static_cast<sObject*>(new sSpriteHandler),
                     static_cast<sObject*>(new GSMultiMtrl), static_cast<sObject*>(new sTexture),
                     static_cast<sObject*>(new sBitmap)})
    scope.AddClass(p);
}

}  // namespace lark_test
