// The on-screen table: layout of the cell grid, cell and header texts, highlights and the frame.
#include "base/_math.hpp"
#include "base/font/fonthandler.hpp"
#include "base/render/material.hpp"
#include "base/sprite/sprite.hpp"
#include "game/main.hpp"
#include "game/table.hpp"

namespace {

constexpr sInt kSlots = 4096;
// The outermost background rows use these two colours with their own alpha byte, so neither the
// table's alpha nor the caller's background colour changes them.
constexpr sU32 kOuterTop = 0x7F1D9CF0u;
constexpr sU32 kOuterBottom = 0x7F224169u;
constexpr sU32 kStripe = 0x8F42689Au;
constexpr sU32 kWhite = 0xFFFFFFFFu;

// A channel value truncated toward zero, low 8 bits kept.
sU32 Channel(sF32 v) { return sU32(sInt(v)) & 0xFFu; }

// Channels wrap instead of clamping: 256 becomes 0 and -1 becomes 255.
sU32 Argb(sU32 a, sF32 r, sF32 g, sF32 b) { return (a << 24) | (Channel(r) << 16) | (Channel(g) << 8) | Channel(b); }

enum { CallShadow, CallCentred, CallBox };

}  // namespace

sTable::sTable() {
  sprites = new sSpriteHandler;
  // Each table has its own batcher, so sprites it queues wait for its own DrawFrame.
  sSpriteHandler* shared = sTheMain.tableSprites;
  if (shared) {
    sprites->InitFrom(shared);
  } else {
    sprites->Init(MatCount, kSlots);
  }
  for (sInt i = 0; i < MatCount && i < sprites->MatCount; i++) {
    GSMultiMtrl* m = sprites->Mat[i];
    if (!m) continue;
    // These two materials lose their texture, leaving the colour passed with each quad to fill the
    // row.
    if (i == MatStripe || i == MatHighlight) {
      m->Mode = 1;
      m->Flags = i == MatStripe ? 49u : 50u;
      m->SetTexture(0, nullptr);
    }
    // The highlight gets a layer between the background and the remaining materials. Init replaces
    // this arrangement when it is given a layer.
    m->Layer = i == MatBackground ? 22 : i == MatHighlight ? 23 : 26;
    m->SetupStates(true);
    // The extra bit is set between SetupStates and ReleaseStates, while the states are there to be
    // changed.
    if (m->States) m->States->C[0] |= 0x2000000;
    m->ReleaseStates();
  }
  Reset();
}

sTable::~sTable() {
  if (sprites) sprites->Release();
}

void sTable::Reset() {
  width = height = 0.0f;
  font = nullptr;
  headerHeight = 0.0f;
  // A row count of -1 marks the table as idle, and the frame calls then do nothing until the next
  // Init. Position, row height and column widths keep their old values.
  rows = columns = -1;
  alpha = 1.0f;
  rowHeightFixed = headerHeightFixed = 0;
  name[0] = 0;
}

void sTable::Init(mFont* f, sInt r, sInt c, const sChar* n, sInt layer) {
  sVERIFY(c < sTABLE_COLUMNS);
  font = f;
  rows = r;
  columns = c;
  width = 0.0f;
  for (sInt i = 0; i < c; i++) {
    // Columns start at 60 units and unfixed, so three give a provisional width of 180 until
    // SetRect. Because the fixed flags are cleared here, SetColumnWidth has to come after Init.
    columnWidth[i] = 60.0f;
    columnFixed[i] = 0;
    width += 60.0f;
  }
  headerHeight = rowHeight * 2.0f;
  sInt i = 0;
  // The cast through an unsigned byte keeps characters above 127 from turning into large 16-bit
  // values: 0xFC stays 0x00FC. The array has one unit more than the loop can fill, for the
  // terminator.
  for (; n && n[i] && i < sTABLE_COLUMNS; i++) name[i] = sChar16(sU8(n[i]));
  name[i] = 0;
  // Layer 0 leaves the materials as they are, including layers set by an earlier Init.
  if (layer != 0) {
    for (sInt m = 0; m < MatCount && m < sprites->MatCount; m++)
      if (sprites->Mat[m]) sprites->Mat[m]->Layer = m == MatBackground ? layer : layer + 1;
  }
}

void sTable::SetRect(sF32 x0, sF32 y0, sF32 x1, sF32 y1) {
  x = x0;
  y = y0;
  width = x1 - x0;
  height = y1 - y0;
  // The header counts as two rows by default, hence rows + 2. Ten rows in a height of 240 give a
  // row height of 20 and a header of 40. Init must have set the row count, and a fixed row height
  // must be set before this call for the header to follow it.
  if (!rowHeightFixed) rowHeight = height / sF32(rows + 2);
  if (!headerHeightFixed) headerHeight = 2.0f * rowHeight;
  Layout();
}

void sTable::Layout() {
  sF32 fixed = 0.0f;
  sInt k = 0;
  for (sInt i = 0; i < columns; i++)
    if (columnFixed[i]) fixed += columnWidth[i], k++;
  // With every column fixed there is nothing to share out, and the return avoids a division by
  // zero. The column sum may then differ from the table width.
  if (columns - k <= 0) return;
  // What the fixed columns leave is split equally. At a width of 400 with one column fixed at 200,
  // two free columns get 100 each.
  sF32 share = (width - fixed) / sF32(columns - k);
  for (sInt i = 0; i < columns; i++)
    if (!columnFixed[i]) columnWidth[i] = share;
}

void sTable::SetColumnWidth(sInt column, sF32 w) {
  sVERIFY(column >= 0 && column < sTABLE_COLUMNS);
  columnWidth[column] = w;
  // The flag protects this width from later layouts, so the call works before or after SetRect.
  // The other free columns are shared out again at once.
  columnFixed[column] = 1;
  Layout();
}

void sTable::SetRowHeight(sF32 h) {
  rowHeight = h;
  rowHeightFixed = 1;
}

void sTable::SetHeaderHeight(sF32 h) {
  headerHeight = h;
  headerHeightFixed = 1;
}

// The range is held to 0 to 1, and a value that is not a number ends up as 0. Texts and highlights
// take the alpha at the moment they are drawn, so it must be set before them.
void sTable::SetAlpha(sF32 a) { alpha = a > 1.0f ? 1.0f : (a >= 0.0f ? a : 0.0f); }

sU32 sTable::ScaleAlpha(sU32 colour, sF32 factor) {
  // 0x7F at a factor of 0.5 is 63.5 and becomes 64, or 0x40. Factors from 0 to 1 keep the result
  // within the alpha byte.
  sInt a = sRoundToInt(sF32(colour >> 24) * factor);
  return (colour & 0x00FFFFFFu) | (sU32(a) << 24);
}

sF32 sTable::ColumnSum() const {
  sF32 sum = 0.0f;
  for (sInt i = 0; i < columns; i++) sum += columnWidth[i];
  return sum;
}

sBool sTable::PlaceCell(const sChar16* text, sInt row, sInt column, sInt align, sF32 yOffset, sBool noShorten,
                        sF32 rightMargin, CellPlace* out) {
  sVERIFY(row >= 0 && row < rows);
  sVERIFY(column >= 0 && column < columns);
  sInt count = -1;
  const sF32 room = columnWidth[column] - 5.0f;
  // Text wider than its column less 5 units loses characters from the end until it fits, with no
  // mark to show the cut. The count can reach 0 in a very narrow column.
  if (!noShorten && font && font->GetTextWidth(text) > room) {
    sInt n = 0;
    while (text[n]) n++;
    while (n > 0 && font->GetTextWidth(text, n) > room) n--;
    count = n;
  }
  sF32 offset = 0.0f;
  for (sInt i = 0; i < column; i++) offset += columnWidth[i];
  // With the table at 100, a header of 40 and rows of 20, row 2 has its text at 100 + 40 + 40 + 6
  // = 186, before any offset.
  out->y = y + headerHeight + sF32(row) * rowHeight + yOffset + 6.0f;
  out->count = count;
  // The meaning of x depends on the alignment: the left edge of the text for 0 and 2, its middle
  // for 1. An unknown value leaves x and z unset, so callers must draw nothing on false.
  switch (align) {
    case 0:
      out->x = x + offset + 8.0f;
      out->z = 0.2f;
      return 1;
    case 1:
      out->x = x + offset + columnWidth[column] * 0.5f + 1.0f;
      out->z = 0.1f;
      return 1;
    case 2:
      // The width is measured over the characters that remain after shortening, so a cut text
      // still ends at the right margin.
      out->x = x + offset + columnWidth[column] - (font ? font->GetTextWidth(text, count) : 0.0f) - rightMargin;
      out->z = 0.2f;
      return 1;
    default:
      sLog("Unknown Table align type..!\n");
      return 0;
  }
}

void sTable::Shadowed(sInt call, sF32 tx, sF32 ty, const sChar16* text, sInt count, sF32 z, sU32 colour,
                      sU32 shadowColour, sInt shadowDepth, mFont* with) {
  if (!with) return;
  // The shadow is a trail of copies, each one unit further right and down. A depth of 2 draws
  // copies at offsets 1 and 2; zero draws none.
  for (sInt i = 1; i <= shadowDepth; i++) {
    if (call == CallCentred)
      with->DrawTextCentered(tx + sF32(i), ty + sF32(i), text, shadowColour, count, z);
    else
      with->DrawTextShadow(tx + sF32(i), ty + sF32(i), text, shadowColour, count, z);
  }
  // The text itself comes last, after its shadow copies, because they all share one depth.
  if (call == CallCentred)
    with->DrawTextCentered(tx, ty, text, colour, count, z);
  else
    with->DrawTextShadow(tx, ty, text, colour, count, z);
}

void sTable::DrawCell(const sChar16* text, sInt row, sInt column, sInt align, sU32 colour, sU32 shadowColour,
                      sInt shadowDepth, sF32 yOffset, sBool noShorten) {
  colour = ScaleAlpha(colour, alpha);
  shadowColour = ScaleAlpha(shadowColour, alpha);
  CellPlace p;
  if (!PlaceCell(text, row, column, align, yOffset, noShorten, 8.0f, &p)) return;
  // Centred cells need the matching font call, since PlaceCell gave the middle of the column
  // instead of a left edge.
  Shadowed(align == 1 ? CallCentred : CallShadow, p.x, p.y, text, p.count, p.z, colour, shadowColour, shadowDepth,
           font);
}

void sTable::DrawCellScaled(const sChar16* text, sInt row, sInt column, sInt align, sU32 colour, sF32, sF32,
                            sF32 yOffset, sBool noShorten, sU32 secondColour) {
  colour = ScaleAlpha(colour, alpha);
  secondColour = ScaleAlpha(secondColour, alpha);
  CellPlace p;
  // Unlike DrawCell, which leaves the font check to Shadowed, this path calls the font directly
  // and has to test it here. The right margin is 2 units instead of 8.
  if (!PlaceCell(text, row, column, align, yOffset, noShorten, 2.0f, &p) || !font) return;
  font->DrawTextBox(p.x, p.y, text, 1.0f, 1.0f, secondColour, colour, p.count, p.z);
}

void sTable::DrawHeader(const sChar16* text, sInt align, mFont* f, sU32 colour, sU32 shadowColour,
                        sInt shadowDepth) {
  if (!f) f = font;
  if (!f) return;
  colour = ScaleAlpha(colour, alpha);
  shadowColour = ScaleAlpha(shadowColour, alpha);
  // The text is centred vertically in the header: at y 100, with a header of 40 and a font height
  // of 16, it starts at 112. It is drawn in full, never shortened to the width.
  const sF32 ty = y + headerHeight * 0.5f - f->GetHeight() * 0.5f;
  switch (align) {
    case 0: Shadowed(CallShadow, x, ty, text, -1, 0.2f, colour, shadowColour, shadowDepth, f); break;
    case 1: Shadowed(CallCentred, x + width * 0.5f, ty, text, -1, 0.1f, colour, shadowColour, shadowDepth, f); break;
    case 2:
      // Right alignment follows the end of the last column, while the centred title follows the
      // table width; the two differ when fixed columns do not fill the table.
      Shadowed(CallShadow, x + ColumnSum() - f->GetTextWidth(text), ty, text, -1, 0.2f, colour, shadowColour,
               shadowDepth, f);
      break;
    default: break;
  }
}

void sTable::Quad(sInt material, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour, sF32 u0, sF32 v0, sF32 u1,
                  sF32 v1) {
  // A table without its sprite set draws only its texts.
  if (material >= sprites->MatCount || !sprites->Mat[material]) return;
  // Depth 0.95 lies between the background's 0.99 and the texts at 0.1 and 0.2. The same texture
  // coordinates are passed twice, once for each set.
  sprites->AddSprite(material, x0, y0, x1, y1, colour, 0.95f, u0, v0, u1, v1, u0, v0, u1, v1);
}

void sTable::HighlightRow(sInt row, sU32 colour) {
  // The band reaches 4 units past the table on both sides. It is only queued here and appears when
  // DrawFrame flushes the batcher, so it may be requested before or after the cell texts.
  const sF32 top = y + headerHeight + sF32(row) * rowHeight;
  Quad(MatHighlight, x - 4.0f, top, x + width + 4.0f, top + rowHeight, ScaleAlpha(colour, alpha), 0, 0, 1, 1);
}

void sTable::HighlightRowAlt(sInt row, sU32 colour) {
  const sF32 top = y + headerHeight + sF32(row) * rowHeight;
  Quad(MatStripe, x - 4.0f, top, x + width + 4.0f, top + rowHeight, ScaleAlpha(colour, alpha), 0, 0, 1, 1);
}

sBool sTable::IsInRow(sInt row, sF32 px, sF32 py) const {
  const sF32 t = y + headerHeight + sF32(row) * rowHeight + 2.0f;
  // The tested band lies 2 units below the drawn row and ends 8 units right of the last column.
  // Its edges are excluded, so a point exactly between two rows is in neither.
  return x - 4.0f < px && px < x + 8.0f + ColumnSum() && t < py && py < t + rowHeight;
}

sInt sTable::HitRow(sF32 px, sF32 py) {
  // After Reset the width is 0, so no point can hit; the call belongs between SetRect and
  // DrawFrame. The row height test guards the division below.
  if (!(x < px && px < x + width && y + headerHeight < py && py < y + height) || !(rowHeight > 0.0f)) return -1;
  // With the table at 100, a header of 40 and rows of 20, a point at 185 gives 45 / 20 = 2.25 and
  // so row 2.
  const sInt row = sInt((py - (y + headerHeight)) / rowHeight);
  // With a fixed row height the rows can end above the table's lower edge, and the space below
  // them hits nothing.
  if (row >= rows) return -1;
  HighlightRowAlt(row, kWhite);
  return row;
}

void sTable::DrawTile(sInt format, sF32 x0, sF32 y0, sF32 x1, sF32 y1, sU32 colour) {
  struct Tile {
    sInt material;
    sF32 u0, v0, u1, v1;
  };
  // The border image is cut at a quarter and three quarters both ways. Formats 0 to 3 are its
  // corners, 4 and 5 the right and left sides, 6 and 7 the top and bottom; 8 is the separator, 9
  // the bar and 10 to 14 the inner tiles.
  static const Tile kTiles[15] = {
      {MatBorder, 0, 0, 0.25f, 0.25f},          {MatBorder, 0.75f, 0, 1, 0.25f},
      {MatBorder, 0, 0.75f, 0.25f, 1},          {MatBorder, 0.75f, 0.75f, 1, 1},
      {MatBorder, 0.75f, 0.25f, 1, 0.75f},      {MatBorder, 0, 0.25f, 0.25f, 0.75f},
      {MatBorder, 0.25f, 0, 0.75f, 0.25f},      {MatBorder, 0.25f, 0.75f, 0.75f, 1},
      {MatSeparator, 0, 0, 1, 1},               {MatBar, 0.25f, 0, 0.75f, 1},
      {MatTiles, 0.25f, 0, 0.75f, 0.25f},       {MatTiles, 0.25f, 0.75f, 0.75f, 1},
      {MatTiles, 0, 0.25f, 0.25f, 0.75f},       {MatTiles, 0.75f, 0.25f, 1, 0.75f},
      {MatTiles, 0.25f, 0.25f, 0.75f, 0.75f},
  };
  if (format < 0 || format > 14) sFatal("Unknown Tile Format!");
  colour = ScaleAlpha(colour, alpha);
  const Tile& t = kTiles[format];
  Quad(t.material, x0, y0, x1, y1, colour, t.u0, t.v0, t.u1, t.v1);
  // The bar has end caps 4 units wide outside the given rectangle, so a bar from 100 to 200 covers
  // 96 to 204.
  if (format == 9) {
    Quad(MatBar, x0 - 4.0f, y0, x0, y1, colour, 0, 0, 0.25f, 1);
    Quad(MatBar, x1, y0, x1 + 4.0f, y1, colour, 0.75f, 0, 1, 1);
  }
}

void sTable::QueueFrame(sU32 tileColour, sU32 backgroundColour) {
  if (rows < 0) return;
  const sF32 X = x, Y = y, W = width, H = height;
  // Only the alpha of the background colour is used; red, green and blue come from the fixed
  // gradient below.
  const sU32 b = ScaleAlpha(backgroundColour, alpha) >> 24;
  const sU32 t = ScaleAlpha(tileColour, alpha);
  // Background: a 4 x 4 vertex grid, the inner rows shaded by the table's height (a zero height stays flat).
  if (MatBackground < sprites->MatCount && sprites->Mat[MatBackground]) {
    const sF32 f = H != 0.0f ? 1.0f / H : 0.0f;
    const sF32 vx[4] = {X - 8.0f, X, X + W, X + W + 8.0f};
    const sF32 vy[4] = {Y - 8.0f, Y, Y + H, Y + H + 8.0f};
    const sF32 uv[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    // The inner rows continue the gradient between the outer colours, moved by the 8-unit margin's
    // share of the height. For green, (65 - 156) * 8 gives the -728. At a height of 100, the upper
    // row gets 156 - 7.28, cut to 148, and the lower 65 + 7.28, cut to 72.
    const sU32 rowColour[4] = {kOuterTop, Argb(b, 29.0f + 40.0f * f, 156.0f - 728.0f * f, 240.0f - 1080.0f * f),
                               Argb(b, 34.0f - 40.0f * f, 65.0f + 728.0f * f, 105.0f + 1080.0f * f), kOuterBottom};
    auto vertex = [&](sInt i, sInt j) {
      sSpriteVertex v;
      v.Set(vx[i], vy[j], rowColour[j], uv[i], uv[j], uv[i], uv[j], 0.99f);
      return v;
    };
    auto quad = [&](sInt i0, sInt i1, sInt j) {
      sprites->AddQuad(MatBackground, vertex(i0, j), vertex(i1, j), vertex(i1, j + 1), vertex(i0, j + 1));
    };
    for (sInt i = 0; i < 3; i++) quad(i, i + 1, 0);
    // The middle band is one quad across the full width, while the bands above and below are split
    // in three, seven quads in total.
    quad(0, 3, 1);
    for (sInt i = 0; i < 3; i++) quad(i, i + 1, 2);
  }
  // Border (DrawTile scales the already scaled colour once more).
  DrawTile(0, X - 8, Y - 8, X, Y, t);
  DrawTile(6, X, Y - 8, X + W, Y, t);
  DrawTile(1, X + W, Y - 8, X + W + 8, Y, t);
  DrawTile(5, X - 8, Y, X, Y + H, t);
  DrawTile(4, X + W, Y, X + W + 8, Y + H, t);
  DrawTile(2, X - 8, Y + H, X, Y + H + 8, t);
  DrawTile(7, X, Y + H, X + W, Y + H + 8, t);
  DrawTile(3, X + W, Y + H, X + W + 8, Y + H + 8, t);
  // Stripes behind every second row.
  const sU32 stripe = ScaleAlpha(kStripe, alpha);
  // Rows 0, 2, 4 and so on are striped, starting with a header row when the cells include one. The
  // stripes reach 5 units past each side.
  for (sInt r = 0; r < rows; r += 2)
    Quad(MatStripe, X - 5.0f, Y + headerHeight + sF32(r) * rowHeight, X + W + 5.0f,
         Y + headerHeight + sF32(r + 1) * rowHeight, stripe, 0, 0, 1, 1);
  // Column separators.
  if (columns > 0) {
    // Only the first width is rounded; the later ones are added as they are. Columns of 200, 100
    // and 100 give lines at 200 and 300, with none at the outer edges.
    sF32 acc = sF32(sRoundToInt(columnWidth[0]));
    for (sInt i = 1; i < columns; i++) {
      const sF32 sx = X + acc;
      acc += columnWidth[i];
      DrawTile(8, sx - 1.4f, Y + headerHeight + 1.0f, sx + 1.5f, Y + H + 5.0f, ScaleAlpha(kWhite, alpha));
    }
  }
}

void sTable::DrawFrame(sU32 tileColour, sU32 backgroundColour) {
  if (rows < 0) return;
  QueueFrame(tileColour, backgroundColour);
  // The flush also sends the highlights queued since Init. Reset has to wait until the frame is
  // queued, because it clears the row count and size the frame is built from.
  sprites->Flush(1);
  Reset();
}
