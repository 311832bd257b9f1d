// The start crew: the people standing by the start, read from "gamedata/startcrew.txt" (crew models,
// objects of a model and a render variant, animations) and placed on the hill's spots nearest the start.
#pragma once

#include "base/_math.hpp"
#include "base/_types.hpp"

class sObject;

constexpr sInt sCREW_MODELS = 8;
constexpr sInt sCREW_OBJECTS = 8;
constexpr sInt sCREW_ANIMS = 64;
constexpr sInt sCREW_MEMBERS = 8;
constexpr sInt sCREW_SPOTS = 64;
constexpr sInt sCREW_FILE_MAX = 2047;  // bytes

struct sCrewObject {
  sInt model = 0, variant = 0;
};

struct sCrewAnim {
  sInt model = 0, variant = 0;
  sInt chance = 0;          // 0 always, else out of 1000
  sInt start = 0, end = 0;  // ms
};

struct sCrewMember {
  sInt variant = 0;
  sVec3 pos = {0, 0, 0};
  sMatrix3 rot;
  sInt clock = 0, end = 0;  // ms
  sInt anim = 0;
  sU8 kind = 1;  // which spot list the spot came from
};

struct sStartCrew {
  sObject* models[sCREW_MODELS] = {};
  sInt modelCount = 0;
  sCrewObject objects[sCREW_OBJECTS];
  sInt objectCount = 0;
  sCrewAnim anims[sCREW_ANIMS];
  sInt animCount = 0;
  sCrewMember members[sCREW_MEMBERS];
  sInt memberCount = 0;
  sInt clock = 0;

  sStartCrew();
  void ResetMembers();
  void ReleaseModels();
};

// Loads the model of a "file" record by its name ("_pch.fin" or "_pch_sommer.fin" appended); null: missing.
using sCrewModelLoader = sObject* (*)(const sChar* name, sBool summer);
sObject* sLoadCrewModel(const sChar* name, sBool summer);

// Reads the crew file's text: a wrong token is fatal with "error reading startcrew.txt", the limits are
// assertions.
void sParseStartCrew(const sChar* text, sStartCrew& crew, sBool summer, sCrewModelLoader load);
// Places 3 to 5 members on the spots (kind 0 from the first list, 1 from the second) nearest the start.
void sPlaceStartCrew(sStartCrew& crew, const sVec3* spots0, sInt count0, const sVec3* spots1, sInt count1,
                     const sVec3& start);
// The animation a member of a render variant plays next (-1: none of that variant): the default entry
// (chance 0) unless a weighted entry wins its draw of 1000.
sInt sChooseCrewAnim(const sStartCrew& crew, sInt variant);
// Advances a member's clock by ms; past its animation's end it starts the next one chosen.
void sStepCrewMember(const sStartCrew& crew, sCrewMember& m, sInt ms);
