// The pictures of the shop items: each one is the piece of the jumper's body texture that its kind covers
// (the rectangles of "gamedata/shop/texturkoordinaten.txt"), painted for the body model's texture layout:
// the suit's torso and arms, its legs, gloves, boots, helmet, goggles, mask, ski, binding, face, the bib's
// venue and the start number. The same painters make the figures' default body textures.
#pragma once

#include <string>
#include <vector>

#include "base/_types.hpp"
#include "tools/pakfile.hpp"

class sBitmap;

namespace larkdata {

// Pieces of the body texture, by the id of their rectangle in the coordinates file.
enum class ShopPiece : int {
  SuitTop = 1, SuitBottom = 2, Binding = 3, Goggles = 4, Gloves = 5, Helmet = 6, Boots = 7, Ski = 8, Place = 9,
  Face = 10, Number = 11, Mask = 12,
};
constexpr int kShopPieceIds = 13;  // ids 1-12

// A rectangle of the body texture in pixels.
struct PieceRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The rectangles of the coordinates file (8-bit text: a header comment, then entries of id, name, x, y,
// width, height, ending in a comment). Indexed by id; ids it does not give stay empty. Throws DataError.
struct BodyLayout {
  PieceRect rect[kShopPieceIds];
  int size = 256;  // the body texture's width and height
  const PieceRect& operator[](ShopPiece p) const { return rect[int(p)]; }
};
BodyLayout ReadBodyLayout(const std::string& text);

// How one picture is painted: colours (ARGB), a pattern variant and a value (digits, venue).
struct PieceStyle {
  sU32 main = 0xFF1F4FA8;
  sU32 accent = 0xFFE8C020;
  sU32 third = 0xFFF0F0F4;
  int pattern = 0;
  int value = 0;
};

// Paints one piece into w x h pixels (rows of `pitch` pixels, top row first).
void PaintPiece(ShopPiece piece, const PieceStyle& style, sU32* pixels, int pitch, int w, int h);
// A one-level ARGB8888 bitmap of a piece (one reference for the caller).
sBitmap* PieceBitmap(ShopPiece piece, const PieceStyle& style, int w, int h);

// One shop sprite: its name below "gfx/shop/", the piece and how it is painted.
struct ShopSprite {
  std::string name;
  ShopPiece piece;
  PieceStyle style;
};
// Every shop sprite, in the order of "gfx/shopsprite.txt".
const std::vector<ShopSprite>& ShopSprites();
// The default look (item 0 of every kind): the pieces that make a figure's body texture.
std::vector<ShopSprite> DefaultLook();

// The sprite set of the shop pictures and the name list (one "gfx/shop/<name>" a line).
Bytes MakeShopSpriteSet(const BodyLayout& layout);
std::string ShopSpriteList();

}  // namespace larkdata
