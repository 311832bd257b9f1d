// The scene data of one hill: ground profile, distance marks, lights and fogs, point sets for the effects,
// key records, camera paths, and the hill's scene model.
#pragma once

#include "base/_math.hpp"
#include "base/_object.hpp"
#include "game/curvetrack.hpp"

struct sViewParams;

constexpr sInt sLEVEL_MAXPOINTS = 1000;
constexpr sInt sLEVEL_NAME = 64;
constexpr sInt sLEVEL_SCENEVALUES = 22;
constexpr sInt sLEVEL_SCENEWORDS = 9;
constexpr sInt sLEVEL_BLOCKBYTES = 1412;
constexpr sU32 sLEVEL_ENDTAG = 0xDEADBEEF;

struct sLevelPointSet {
  sInt Count = 0;
  sVec3* Pos = nullptr;
};

struct sLevelTrees {
  sInt Count = 0;
  sU32 Word = 0;
  sVec3* Pos = nullptr;
  sU32* Values = nullptr;
};

struct sLevelKeyRecord {
  sVec3 Pos;
  sVec3 Vec;
  sU32 Key;
};

struct sLevelLights {
  sU32 Kind;
  sVec3 A, B, C, D, E, F;
};

struct sLevelFog {
  sVec3 Color;
  sF32 Start, End;
};

class sLevelData : public sObject {
 public:
  sLevelData();
  ~sLevelData() override;

  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  void SetDefaultLights();
  // Reads the data file and, unless menu is set, the scene model of the variant (0 "pcl", 1 "pch", 2 "ps2").
  sBool Load(const sChar* hill, sInt variant, sBool menu);
  // False for a file that cannot be loaded (nothing changed) and for a damaged one; a log line says what
  // was wrong.
  sBool ReadDataFile(const sChar* name);
  // The same over a file image in memory.
  sBool ReadData(const sU8* data, sInt size);
  void Clear();
  void Free() { Clear(); }

  // Draws the scene model with a view made from the parameters; the session says whether a career jumper
  // is at the jump.
  void DrawObjects(const sViewParams& params, sU32 pass, sBool careerJumperTurn = false);

  sInt CountObjects(sU32 key) const;
  const sLevelKeyRecord* FindNextObject(sU32 key, sInt& index) const;
  sInt CountPaths(sU32 key) const;
  sCameraPath* FindNextPath(sU32 key, sInt& index) const;

  sF32 KPoint() const { return SceneValues[21]; }
  // Values the camera places its TV cameras by: the hill's width, the x of the landing area, the bar
  // orbit's scale (scene values 4 to 6).
  sF32 HillWidth() const { return SceneValues[4]; }
  sF32 LandingX() const { return SceneValues[5]; }
  sF32 BarOrbitScale() const { return SceneValues[6]; }

  sU8 MenuFlag = 0;
  sChar16 Name[sLEVEL_NAME] = {};
  sInt HillMode = 1;
  sObject* SceneModel = nullptr;  // an sPartTable ("USTP"); a model file of another class is dropped
  sInt MarkCount = 0;
  sInt ProfileCount = 0;
  sVec3 Marks[sLEVEL_MAXPOINTS] = {};
  sVec3 Profile[sLEVEL_MAXPOINTS] = {};
  sU8 Shades[sLEVEL_MAXPOINTS + 4] = {};
  sInt Set1Count = 0;
  sVec3* Set1Pos = nullptr;
  sU32* Set1Values = nullptr;
  sLevelPointSet Set2, Set3;
  sLevelTrees Trees[3];
  sLevelPointSet Set4, Set6, Set7, Set5;
  sInt KeyCount = 0;
  sLevelKeyRecord* Keys = nullptr;
  sInt PathCount = 0;
  sCameraPath* Paths = nullptr;
  sVec3 ScenePoint = {0, 0, 0};
  sLevelLights Lights = {};
  sF32 SceneValues[sLEVEL_SCENEVALUES] = {};
  sU32 SceneWords[sLEVEL_SCENEWORDS] = {};
  sInt BarSide = 0;
  sVec3 LightDir = {0, 0, 0};
  sVec4 LightColor1 = {0, 0, 0, 0};
  sVec4 LightColor2 = {0, 0, 0, 0};
  sLevelFog Fog1 = {}, Fog2 = {};
  sInt BlockCount = 0;
  sU8* Blocks = nullptr;
  sU32* BlockKeys = nullptr;

 private:
  sBool Parse(sStream& s);
};
