// The jumper look: the shop catalogue (items of eleven kinds read from the catalogue files) and the
// equipment now shown.
#pragma once

#include <memory>
#include <vector>

#include "base/_object.hpp"
#include "base/_tokenizer.hpp"
#include "game/skijumper.hpp"

class sBitmap;
class sTexture;
class sTexPuzzle;
class sBonePainter;
struct sView;
struct sMatrix;

// Shop kinds, the index of a kind's table and of its record in sSkiJumper::Current.
enum sShopKind : sInt {
  sSHOP_SUIT = 0,
  sSHOP_SKI = 1,
  sSHOP_HELMET = 2,
  sSHOP_GOGGLES = 3,
  sSHOP_GLOVES = 4,
  sSHOP_BOOTS = 5,
  sSHOP_BINDING = 6,
  sSHOP_PLACE = 7,
  sSHOP_FACE = 8,
  sSHOP_MASK = 9,
  sSHOP_NUMBER = 10,
  sSHOP_KINDS = 11,
};

constexpr sInt sSHOP_NAME = 40;   // characters of a name with its terminator
constexpr sInt sSHOP_PARTS = 4;   // image parts of an item
constexpr sInt sSHOP_SEMICOLON = 10;  // the keyword id of ";" in the catalogue files

struct sShopItem {
  sInt Number = -1;
  sChar16 Name[sSHOP_NAME] = {};
  sF32 Value[3] = {-1.0f, -1.0f, 0.0f};
  sInt Price = 0, Price2 = 0;
  sInt Challenge = 0;    // challenge needed, 0 none
  sInt CareerLevel = 0;  // career level needed
  sInt PartOffset = 0;   // which variant of the kind's model part is drawn
  sChar16 PartName[sSHOP_PARTS][sSHOP_NAME] = {};
  sTexture* Image[sSHOP_PARTS] = {};     // shared, one reference each
  sBitmap* Composed[sSHOP_PARTS] = {};   // the current records' own copies
  sInt Kind = 0;

  sShopItem() { Reset(); }
  sShopItem(const sShopItem&) = delete;
  sShopItem& operator=(const sShopItem&) = delete;
  ~sShopItem() { Release(); }

  void Reset();    // the empty record (no references are dropped)
  void Release();  // drops the images' references, then Reset
};

class sSkiJumper : public sObject {
 public:
  // Maximum items per kind.
  static const sInt Maximum[sSHOP_KINDS];
  // The catalogue files under "gamedata/shop/" with their kinds, in reading order.
  struct ItemFile {
    const sChar* Name;
    sInt Kind;
  };
  static const ItemFile ItemFiles[sSHOP_KINDS];

  // Variant 1 the menu, 2 the game in winter, 3 in summer; 0 loads nothing (the catalogue stays empty).
  explicit sSkiJumper(sInt variant = 0);
  ~sSkiJumper() override;

  // Loads the shop sprite set of the variant, its name list and the eleven catalogue files. A look made
  // while another with the same catalogue (same files, sprite set and faces folder) is alive shares its
  // reading.
  void LoadShop(sInt variant);
  static const sChar* SpriteSetName(sInt variant);
  // The fingerprint of what a reading of the catalogue comes from.
  static sU64 CatalogueKey(sInt variant);
  // Reads one catalogue file from the packfiles into a table; returns the items read.
  sInt LoadItemFile(const sChar* name, sShopItem* table, sInt maximum, sInt kind);
  // The same over a text in memory (without byte-order mark).
  sInt ReadItems(const sChar16* text, sShopItem* table, sInt maximum, sInt kind);
  void FreeItems();

  // Copies (colour 0) or recolours one item image into the current record of its kind.
  void SetSlotTexture(sInt kind, sInt item, sInt part, sF32 colour);
  // Puts the jumper's equipment, face, mask and start number into the current records and hands them to
  // the puzzle; the puzzle's answer. Body mode 1 shapes the body by the jumper's weight and height, 2
  // always (even when the value is unchanged).
  sBool ApplyLook(sTexPuzzle* puzzle, sJumper& jumper, sBool force, sInt bodyMode = 0, sBool high = false);
  // The bib: the venue place of hill h and number n (0: place item 29 alone; -1 shows 1).
  sBool SetPlaceAndNumber(sTexPuzzle* puzzle, sInt hill, sInt number);
  static sInt VenueOfHill(sInt hill);

  // The model's part ids: 0xA100 for the high part set (asked for, or the options' graphics word 24 set),
  // else 0xA000.
  static sU32 PartBase(sBool high);
  // Copies position and normal of every vertex of the parts base+0, +1, +2 (normal, heavy, thin body).
  void CopyModelKeys(sBool high);
  // Blends the body between thin (10), normal (20) and heavy (35) by the value (weight / height^2).
  void SetBodyShape(sF32 value, sBool high);

  // Attaches the puzzle to the texture of the body part (base 0xA000); the texture attached.
  sTexture* AttachBodyTexture(sTexPuzzle* puzzle);
  // The model's animation at a time (sBonePainter::EvalAnimation's arguments).
  struct Pose {
    sInt Time = 0;
    sF32 PosScale = 1.0f;
    sInt SecondTime = 0;
    const sMatrix* Matrices = nullptr;
  };
  // Evaluates the animation, then draws the chosen parts of the look: the body with the face, the headgear
  // (goggles and helmet), the helmet alone, the mask (when one is worn).
  void DrawBody(sView* view, const Pose& pose, sBool body, sBool headgear, sBool helmetAlone, sBool mask,
                sBool high = false);
  // Draws the two skis (left and right view) and, unless withoutBindings, their bindings; the skis of the
  // set without bindings lie 16 ids above the others.
  void DrawSkis(sView* left, sView* right, sBool withoutBindings, sBool high = false);
  // The model part offset of the item worn of a kind (0 when none is worn or the index is out of range).
  sInt WornOffset(sInt kind) const;

  sJumper LookJumper;  // the jumper whose look is shown now
  sBonePainter* Model = nullptr;  // the jumper's skinned model, set by the owner (not owned)
  std::vector<sF32> BodyKeys[3];
  sF32 BodyValue = 0.0f;

  // The catalogue.
  std::unique_ptr<sShopItem[]> Items[sSHOP_KINDS];
  sInt ItemCount[sSHOP_KINDS] = {};
  sShopItem Current[sSHOP_KINDS];
  sInt LastVenue = -1;
  sInt CustomFaceCount = 0;

  // While the catalogue files are read: the shop sprite names ("gfx/shopsprite.txt", one a line) and the
  // texture of each sprite material (index = line), references held by the sprite set.
  const sChar* SpriteNames = nullptr;
  std::vector<sTexture*> SpriteTextures;

 private:
  sTexture* SpriteTexture(const sChar16* name);
  sBool ReadCustomFace(sShopItem& item, sInt part, const sShopItem& first);
  void ExpectToken(sInt type);

  sTokenizerW Tok;
  std::shared_ptr<struct sShopCatalogue> Catalogue;  // the reading shared with other looks
  struct sDirEntry* FaceList = nullptr;
  sInt FacePos = 0;
  const sChar* FileName = "";
};
