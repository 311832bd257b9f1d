// The menu scene: its part chains, and the anchor materials whose textures the career's scene drawing swaps.
#include "base/_effect.hpp"
#include "base/render/material.hpp"
#include "base/render/texture.hpp"
#include "game/menu.hpp"

const sU32 sMenuSceneChainIds[sMENU_SCENE_CHAINS] = {0xB001, 0xB002, 0xB003, 0xB004, 0xB011, 0xB012,
                                                     0xB013, 0xB014, 0xB022, 0xB023, 0xB024, 0xB025,
                                                     0xB026, 0xB027, 0xB021, 0xB101, 0xB104};

namespace {

// The scene's draw layers. A material's layer is its draw-order band among the menu's sprites, so the scene
// keeps layer 0: its parts are drawn in the band just above the background picture (sMenuElem's scene
// drawing), behind every widget; the groups and the rest of the scene share it (they are depth-tested).
constexpr sInt kSceneLayer = 0;

sBool IsAnchor(const GSMultiMtrl* m) { return m && m->WordA >= 2000 && m->WordA <= 2003; }

}  // namespace

void sMenu::BindSceneObjects(sPartTable* table) {
  sVERIFY(table);
  table->AddRef();
  if (scene) scene->Release();
  scene = table;
  for (sInt i = 0; i < table->PartCount; i++)
    if (table->Parts[i].Material) table->Parts[i].Material->Layer = kSceneLayer;
  for (sInt c = 0; c < sMENU_SCENE_CHAINS; c++) sceneChains[c] = table->Select(sMenuSceneChainIds[c], 0xFFFFFFFF);
  sceneShown[0] = sceneShown[1] = -1;
  for (sInt g = 0; g < sMENU_SCENE_GROUPS; g++) {
    sInt k = 0;
    for (sTexture*& t : sceneAnchorTextures[g]) {
      if (t) t->Release();
      t = nullptr;
    }
    for (sPart* p = sceneChains[g]; p && k < sMENU_SCENE_ANCHORS; p = p->Next) {
      if (!IsAnchor(p->Material)) continue;
      sTexture* t = p->Material->Tex[0];
      if (t) t->AddRef();
      sceneAnchorTextures[g][k++] = t;
    }
  }
  for (GSMultiMtrl*& m : sceneSwapMaterials) m = nullptr;
  // The last of each id in chain order.
  for (sPart* p = sceneChains[sMENU_SCENE_CHAINS - 1]; p; p = p->Next)
    if (p->Material && p->Material->WordA >= 2001 && p->Material->WordA <= 2003)
      sceneSwapMaterials[p->Material->WordA - 2001] = p->Material;
}
