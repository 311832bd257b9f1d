// The in-game text tables: every visible text is an id into the current table of 16-bit texts.
#pragma once

#include "base/_types.hpp"

constexpr sInt sTEXT_COUNT = 1829;

// Tables A and B and the current one; entry n is the text with id n. Entries that got no text hold an empty
// text, so callers may read any entry of a loaded table.
extern sChar16** textTableA;
extern sChar16** textTableB;
extern sChar16** textTable;

// A new table filled from the file of a language (0 German, 1 English, 2 Polish, else German).
sChar16** LoadTextTable(sInt language);
// The table from a text in memory: UTF-16 after its byte-order mark, ending with a zero unit.
sChar16** ParseTextTable(const sChar16* text);
// Both tables from the Polish file.
void LoadTexts();
// 1 makes table A current, 0 and 2 table B; any other number is fatal.
void SetTextLanguage(sInt language);
// Frees both tables and clears their pointers and the current one.
void FreeTexts();
// Entry n of the current table, an empty text when there is no table or n lies outside it.
const sChar16* sGetText(sInt n);
