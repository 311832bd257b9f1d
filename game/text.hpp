// The in-game text tables: every visible text is an id into the current table of 16-bit texts.
#pragma once

#include "base/_types.hpp"

constexpr sInt sTEXT_COUNT = 1829;

// Ids of the texts the application object draws.
constexpr sInt sTXT_LOADING = 14;          // the loading screen's text
constexpr sInt sTXT_HILL_COUNTRY = 38;     // hill panel labels: country, hill size, record, record holder
constexpr sInt sTXT_HILL_SIZE = 39;
constexpr sInt sTXT_HILL_RECORD = 40;
constexpr sInt sTXT_HILL_HOLDER = 41;
constexpr sInt sTXT_COMPETITION_OF = 42;   // "%d of %d": a competition's number and the cup's count
constexpr sInt sTXT_SIMULATING = 211;      // shown while jumps are simulated
constexpr sInt sTXT_NATION = 784;          // + nation 0-17: the nation's name
constexpr sInt sTXT_NET_NAME1 = 1798;      // the options' two network names at start-up
constexpr sInt sTXT_NET_NAME2 = 1799;
// Every id the code asks for; the data set has a text for each (a test checks it). Add an id here when code
// starts to draw it.
constexpr sInt sTextIdsUsed[] = {
    sTXT_LOADING, sTXT_HILL_COUNTRY, sTXT_HILL_SIZE, sTXT_HILL_RECORD, sTXT_HILL_HOLDER, sTXT_COMPETITION_OF,
    sTXT_SIMULATING, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 784, 785, 786, 787, 788, 789, 790, 791, 792, 793, 794, 795, 796, 797, 798, 799, 800, 801,
    sTXT_NET_NAME1, sTXT_NET_NAME2,
    // the main menu and the language and memory-card screens
    1, 3, 25, 28, 29, 43, 44, 45, 46, 50, 52, 58, 61, 65, 66, 67, 70, 72, 77, 78, 117, 121, 146, 168, 169, 259, 273,
    274, 275, 276, 278, 279, 280, 281, 282, 284,
    // single events, shared panels, jumper card, preparation
    2, 3, 5, 9, 33, 260, 261, 262, 263, 289, 291, 292, 293, 294, 295, 296, 298, 299, 300, 301, 302, 312, 313, 314,
    315, 316, 317, 318, 319, 320, 321, 322, 323, 324, 327, 328, 329, 330, 332, 333, 334, 335, 336, 337, 338, 339,
    340, 341, 342, 343, 344, 345, 346, 347, 348, 350, 351, 355, 356, 357, 358, 359, 360, 361, 362, 569, 703, 704,
    705, 706, 708, 709, 710, 711, 712, 713, 714, 718, 1566, 1567, 1568,
    // the career training jump
    43, 44, 272, 507, 508, 509, 510, 511, 512, 513, 514, 515, 516, 517, 518, 519, 520, 521, 522,
    // competition choice, human results, statistics page
    365, 367, 369, 378, 379, 380, 413, 414, 415, 416, 417, 699, 700, 701, 702,
    // record lists, roster, league calendar, nation page, podium
    88, 89, 109, 110, 111, 136, 155, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 305, 306, 307, 368,
    381, 382, 383, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393, 394, 395, 556, 559, 560, 720, 746, 747, 1569,
    1570, 1571};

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
// A text of the tables used as a format with up to three text arguments: formatted only when its conversions
// are "%s" (or "%%") and no more than the arguments given; otherwise copied as it stands, logged once.
void sFormatTextArgs(sChar16* dst, sInt size, const sChar16* format, const sChar16* a, const sChar16* b = nullptr,
                     const sChar16* c = nullptr);
