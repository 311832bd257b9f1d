// The two record fillers the menu screens use.
#include "game/main.hpp"

// Fill two menu records from given values. The message ends both texts of its own sponsor copy
// first, so copying stays within 80 and 512 characters.
void sMenuMessage::Set(sSponsor record) {
  taken = 0;
  Liga = record.Liga;
  record.Name[79] = 0;
  record.Text[511] = 0;
  sWStrCopy(Name, record.Name, 80);
  sWStrCopy(Text, record.Text, 512);
  Geld = record.Geld;
}

void sArea::Set(sU32 id_, sF32 x_, sF32 y_, sF32 width_, sF32 height_, sU32 word1_, sU32 word2_) {
  id = id_;
  x = x_;
  y = y_;
  width = width_;
  height = height_;
  word1 = word1_;
  word2 = word2_;
}
