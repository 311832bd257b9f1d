// Readers of the jumper files: the computer opponents, the default humans and the optional name file.
#include "game/menu/jumperfiles.hpp"

#include "game/menu/datafile.hpp"
#include "game/skijumper.hpp"

namespace {

// One equipment id of the jumper files: the shop item's number and the condition of a new one.
struct sEquipment {
  // Counted from 1; sReadJumpers stores it less one.
  sInt item;
  // Used only when the reader is called with withCondition; otherwise 0.0 is stored.
  sF32 condition;
};

// An id is a position counted from 1: suit id 6 is {2, 0.3}, stored as item 1 with condition 0.3.
// The files refer to these positions, so inserting or sorting entries in this or the following
// tables would change the equipment of existing jumpers.
const sEquipment kSuits[33] = {{1, 0.2f}, {1, 0.4f}, {1, 0.6f}, {1, 0.8f}, {2, 0.1f},  {2, 0.3f},  {2, 0.4f},
                               {2, 0.6f}, {2, 0.7f}, {2, 0.9f}, {3, 0.0f}, {3, 0.25f}, {3, 0.35f}, {3, 0.8f},
                               {3, 0.5f}, {3, 0.1f}, {4, 0.4f}, {4, 0.2f}, {4, 0.65f}, {4, 1.0f},  {4, 0.85f},
                               {4, 0.3f}, {5, 0.0f}, {5, 0.2f}, {5, 0.5f}, {5, 0.7f},  {5, 0.85f}, {5, 0.3f},
                               {5, 0.4f}, {6, 0.0f}, {7, 0.0f}, {8, 0.0f}, {9, 0.0f}};
const sEquipment kSkis[33] = {{1, 0.0f}, {1, 0.2f}, {1, 0.5f}, {1, 0.7f},  {2, 0.0f}, {2, 0.2f},  {2, 0.3f},
                              {2, 0.5f}, {2, 0.7f}, {2, 0.9f}, {3, 0.0f},  {3, 0.2f}, {3, 0.3f},  {3, 0.5f},
                              {3, 0.7f}, {3, 0.8f}, {4, 0.0f}, {4, 0.15f}, {4, 0.3f}, {4, 0.45f}, {4, 0.55f},
                              {4, 0.8f}, {5, 0.0f}, {5, 0.1f}, {5, 0.2f},  {5, 0.3f}, {5, 0.5f},  {5, 0.7f},
                              {5, 0.8f}, {6, 0.0f}, {7, 0.0f}, {8, 0.0f},  {9, 0.0f}};
const sEquipment kHelmets[33] = {{1, 0.0f},  {1, 0.3f}, {1, 0.6f},  {1, 0.8f}, {2, 0.0f},  {2, 0.2f}, {2, 0.4f},
                                 {2, 0.6f},  {2, 0.8f}, {2, 0.9f},  {3, 0.0f}, {3, 0.1f},  {3, 0.3f}, {3, 0.5f},
                                 {3, 0.7f},  {3, 0.9f}, {4, 0.0f},  {4, 0.2f}, {4, 0.4f},  {4, 0.6f}, {4, 0.7f},
                                 {4, 0.85f}, {5, 0.0f}, {5, 0.15f}, {5, 0.3f}, {5, 0.45f}, {5, 0.6f}, {5, 0.75f},
                                 {5, 0.95f}, {6, 0.0f}, {7, 0.0f},  {8, 0.0f}, {9, 0.0f}};
const sEquipment kGoggles[33] = {{1, 0.0f},  {1, 0.3f}, {1, 0.6f}, {1, 0.9f}, {2, 0.0f}, {2, 0.2f}, {2, 0.3f},
                                 {2, 0.5f},  {2, 0.6f}, {2, 0.8f}, {3, 0.0f}, {3, 0.2f}, {3, 0.4f}, {3, 0.5f},
                                 {3, 0.7f},  {3, 0.9f}, {4, 0.0f}, {4, 0.2f}, {4, 0.4f}, {4, 0.6f}, {4, 0.8f},
                                 {4, 0.95f}, {5, 0.0f}, {5, 0.1f}, {5, 0.3f}, {5, 0.5f}, {5, 0.7f}, {5, 0.8f},
                                 {5, 0.95f}, {6, 0.0f}, {7, 0.0f}, {8, 0.0f}, {9, 0.0f}};
const sEquipment kGloves[16] = {{1, 0.3f}, {1, 0.7f}, {2, 0.0f}, {2, 0.4f}, {2, 0.8f}, {3, 0.0f}, {3, 0.5f}, {3, 0.8f},
                                {4, 0.0f}, {4, 0.2f}, {4, 0.5f}, {4, 0.8f}, {5, 0.4f}, {5, 0.8f}, {6, 0.0f}, {7, 0.0f}};
const sEquipment kBoots[16] = {{1, 0.0f}, {1, 0.5f}, {2, 0.0f}, {2, 0.4f}, {2, 0.8f}, {3, 0.0f}, {3, 0.4f}, {3, 0.8f},
                               {4, 0.1f}, {4, 0.3f}, {4, 0.6f}, {4, 0.8f}, {5, 0.0f}, {6, 0.0f}, {7, 0.0f}, {8, 0.0f}};
const sEquipment kBindings[16] = {{1, 0.0f}, {1, 0.0f}, {2, 0.0f}, {2, 0.0f}, {2, 0.0f}, {3, 0.0f},
                                  {3, 0.0f}, {3, 0.0f}, {4, 0.0f}, {4, 0.0f}, {4, 0.0f}, {4, 0.0f},
                                  {5, 0.0f}, {5, 0.0f}, {6, 0.0f}, {7, 0.0f}};
const sEquipment kMasks[6] = {{1, 0.0f}, {1, 0.0f}, {2, 0.0f}, {2, 0.0f}, {2, 0.0f}, {3, 0.0f}};

// The equipment columns of a record, in file order.
struct sEquipmentKind {
  sInt attr;
  const sEquipment* table;
  // Upper limit for the id check, so it has to match the length of the table.
  sInt count;
  // Formatted with the file name, the id and the record number, so each message needs %s, %d, %d
  // in that order.
  const sChar* message;
};
const sEquipmentKind kEquipment[8] = {
    {ATTR_SUIT, kSuits, 33, "Datei %s: Anzug %d ist nicht definiert... lnr: %d"},
    {ATTR_SKI, kSkis, 33, "Datei %s: Ski %d ist nicht definiert... lnr: %d"},
    {ATTR_HELMET, kHelmets, 33, "Datei %s: Helm %d ist nicht definiert... lnr: %d"},
    {ATTR_GOGGLES, kGoggles, 33, "Datei %s: Brille %d ist nicht definiert... lnr: %d"},
    {ATTR_MASK, kMasks, 6, "Datei %s: Maske %d ist nicht definiert... lnr: %d"},
    {ATTR_GLOVES, kGloves, 16, "Datei %s: Handschuhe %d ist nicht definiert... lnr: %d"},
    {ATTR_BOOTS, kBoots, 16, "Datei %s: Schuhe %d ist nicht definiert... lnr: %d"},
    {ATTR_BINDING, kBindings, 16, "Datei %s: Bindung %d ist nicht definiert... lnr: %d"},
};

// The limit of 32 matches the name arrays that LoadJumperNames uses for the same fields.
void ReadName(sDataFile& f, sChar16* dst, sInt field, sInt record) {
  if (f.Next() != sTOK_STRING) sFatal("LOADJUMPER: %d name error; lnr:%d", field, record);
  sWStrCopy(dst, f.Tok.Text, 32);
}

sF32 ReadFloat(sDataFile& f, sInt field, sInt record) {
  // Only a float token is accepted; an integer token in a float column ends the program too.
  if (f.Next() != sTOK_FLOAT) sFatal("LOADJUMPER: %d float error; lnr:%d", field, record);
  return f.Tok.FloatValue;
}

}  // namespace

// The field number goes up only after a successful read, so the message names the column that
// failed.
sInt LoadJumperInt(sDataFile& file, sInt& field, sInt record) {
  if (file.Next() != sTOK_INT) sFatal("LOADJUMPER: %d int error; lnr:%d", field, record);
  field++;
  return file.Tok.IntValue;
}

// False means only that the file could not be opened; errors inside a record do not come back to
// the caller.
sBool LOADJUMPER(const sChar* name, sJumper* records, sInt count, sU8 boost, sU8 withCondition) {
  sDataFile f;
  if (!f.Open(name)) return false;
  f.SkipHeader();
  sReadJumpers(f, name, records, count, boost, withCondition);
  return true;
}

// The columns are read strictly in sequence: two names, height, body mass index, eight skills,
// face, eight equipment ids, age, nation and an optional experience. A column added in between
// shifts everything after it, including the field numbers in the messages.
void sReadJumpers(sDataFile& f, const sChar* name, sJumper* records, sInt count, sU8 boost, sU8 withCondition) {
  for (sInt r = 0; r < count; r++) {
    sJumper& j = records[r];
    // Clears what an earlier load left, since not every attribute is set on every path below.
    j.Clear();
    ReadName(f, j.FirstName, 0, r);
    ReadName(f, j.LastName, 1, r);
    sF32 height = ReadFloat(f, 2, r);
    j.SetFloat(ATTR_HEIGHT, height);
    sF32 bmi = ReadFloat(f, 3, r);
    sF32 metres = height * 0.01f;
    // The file gives a body mass index, not a weight: height 180 and index 20 give 1.8 * 1.8 * 20
    // = 64.8.
    sF32 weight = metres * metres * bmi;
    j.SetFloat(ATTR_WEIGHT, weight);
    for (sInt s = 0; s < 8; s++) {
      sF32 v = ReadFloat(f, 4 + s, r);
      // A boosted 95 becomes 105 and is held at 100. Values that are not boosted are stored as
      // read, without the limits.
      if (boost && r < 72) {
        v = v + 10.0f;
        v = v < 0.0f ? 0.0f : (v > 100.0f ? 100.0f : v);
      }
      // Relies on the eight skill attributes being numbered consecutively from ATTR_LANDING in the
      // order of the file.
      j.SetFloat(ATTR_LANDING + s, v);
    }
    // Fields 0 to 11 were read with fixed numbers, so the counted integers start at 12: the face
    // is 12, the equipment 13 to 20, age 21 and nation 22.
    sInt field = 12;
    j.SetInt(ATTR_FACE, LoadJumperInt(f, field, r));
    for (const sEquipmentKind& kind : kEquipment) {
      sInt id = LoadJumperInt(f, field, r);
      // Masks are optional: 0 or less means none and is stored as -1. The id has been read
      // already, so the next column still lines up.
      if (kind.attr == ATTR_MASK && id <= 0) {
        j.SetInt(ATTR_MASK, -1, 0);
        continue;
      }
      // Has to come before the lookup, which uses id - 1 as an index.
      if (id < 1 || id > kind.count) sFatal(kind.message, name, id, r);
      const sEquipment& e = kind.table[id - 1];
      // Index 0 of an equipment attribute holds the item, index 1 its condition.
      j.SetInt(kind.attr, e.item - 1, 0);
      j.SetFloat(kind.attr, withCondition ? e.condition : 0.0f, 1);
    }
    j.SetInt(ATTR_AGE, LoadJumperInt(f, field, r));
    j.SetInt(ATTR_NATION, LoadJumperInt(f, field, r));
    // The position in the file becomes the jumper's id and first ranking value, so reordering
    // records changes both.
    j.SetInt(ATTR_ID, r);
    j.SetInt(ATTR_RANKING_VALUE, r);
    // Experience may be absent: another kind of token is no error and leaves the attribute as
    // Clear set it.
    if (f.Next() == sTOK_INT) j.SetInt(ATTR_EXPERIENCE, f.Tok.IntValue);
    f.SkipRecord();
  }
}

// Works in two passes, reading into a temporary array and then copying, so a fault in the last
// record still leaves the first name untouched.
sBool LoadJumperNames(const sChar* name, sJumper* records, sInt count, sU8, sU8) {
  sDataFile f;
  if (!f.OpenDisk(name)) return false;
  // The file is the player's: read every pair first, and change nothing when it is malformed.
  struct sNames {
    sChar16 first[32];
    sChar16 last[32];
  };
  // Allocates at least one entry, so a count of 0 or less is no bad array size; both loops then do
  // nothing.
  sNames* names = new sNames[count > 0 ? count : 1];
  f.SkipHeader();
  sBool ok = true;
  for (sInt r = 0; r < count && ok; r++) {
    for (sInt field = 0; field < 2 && ok; field++) {
      if (f.Next() != sTOK_STRING) {
        sLog("LOADJUMPER: %d name error; lnr:%d\n", field, r);
        sLog("%s: names not used\n", name);
        // Ends both loops through their conditions. Unlike the readers above this only logs, and
        // the menu goes on with the names it had.
        ok = false;
        break;
      }
      sWStrCopy(field == 0 ? names[r].first : names[r].last, f.Tok.Text, 32);
    }
    if (ok) f.SkipRecord();
  }
  if (ok)
    for (sInt r = 0; r < count; r++) {
      sWStrCopy(records[r].FirstName, names[r].first, 32);
      sWStrCopy(records[r].LastName, names[r].last, 32);
    }
  // Reached on success and on failure alike, as the loops have no early return.
  delete[] names;
  return ok;
}
