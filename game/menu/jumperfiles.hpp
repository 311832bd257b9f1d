// Readers of the jumper files.
#pragma once

#include "base/_types.hpp"
#include "game/ligasys.hpp"

struct sJumper;
class sDataFile;

constexpr const sChar* sOPPONENT_FILE = "gamedata/computergegner_pl_u.txt";
constexpr const sChar* sDEFAULT_HUMAN_FILE = "gamedata/default_human_pl_u.txt";
constexpr const sChar* sJUMPER_NAMES_FILE = "jumpernames.txt";
constexpr sInt sDEFAULT_HUMAN_COUNT = 5;

// Reads count jumper records from a jumper file of the packfiles; false when it cannot be read. With boost,
// the skills of records 0-71 are raised by 10 (held within 0..100); with condition, the equipment gets the
// condition of its id, else 0.0. A malformed record is fatal.
sBool LOADJUMPER(const sChar* name, sJumper* records, sInt count, sU8 boost, sU8 withCondition);
// The same over a text already opened, after its header; name is the file's name for the messages.
void sReadJumpers(sDataFile& file, const sChar* name, sJumper* records, sInt count, sU8 boost, sU8 withCondition);
// The next token as an integer (fatal otherwise); counts the field.
sInt LoadJumperInt(sDataFile& file, sInt& field, sInt record);
// Replaces the records' names from a name file on disk. False when the file is missing, or malformed (then
// logged, and no name is changed). The two flags have no effect.
sBool LoadJumperNames(const sChar* name, sJumper* records, sInt count, sU8 flag1, sU8 flag2);
