// The menu's shared on-screen table: screens fill it during their tick, the toolkit's frame draws it with the
// fade's alpha. It is made on first use from the application's table sprites and released with the menu.
#include "game/menuelem.hpp"
#include "game/table.hpp"

namespace {

sTable* sharedTable = nullptr;

}  // namespace

sTable* sMenuSharedTable() {
  if (!sharedTable) sharedTable = new sTable;
  return sharedTable;
}

void sMenuReleaseSharedTable() {
  delete sharedTable;
  sharedTable = nullptr;
}

void sMenuDrawSharedTable(sF32 alpha) {
  if (!sharedTable || sharedTable->rows < 0) return;
  sharedTable->SetAlpha(alpha);
  sharedTable->DrawFrame(0xFFFFFFFFu, 0x7F1D9CF0u);
}
