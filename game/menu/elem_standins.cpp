// Stand-ins for the toolkit's pieces that the menu object's own files provide (the jumper preview, the menu
// samples and text input) and for the frame's neighbours that do not exist yet (quiz music, shared table,
// quiz stage). Each one is replaced where its owner lands; until then they do nothing, and PlaySample only
// reports the id to the observer.
#include "game/menuelem.hpp"

void sMenuQuizMusicStep() {}
void sMenuDrawSharedTable(sF32) {}
void sMenuDrawStage(sMenuElem*) {}

void sMenuElem::CreatePreviewLights() {}
void sMenuElem::LoadPreviewModel() {}
void sMenuElem::UpdatePreviewCamera(sInt) {}
void sMenuElem::StepPreviewPose() {}
void sMenuElem::StepPreviewAnimation(sInt) {}
void sMenuElem::PreparePreviewLights() {}
void sMenuElem::DrawPreview() { previewJumper = nullptr; }
void sMenuElem::DrawModelInBox(sF32, sF32, sF32, sInt, sU32) {}

void sMenuElem::PlaySample(sInt id) {
  if (id < 0 || id > 20) return;
  if (sMenuElemSampleObserver) sMenuElemSampleObserver(id);
}
void sMenuElem::ReleaseSamples() {}
void sMenuElem::OnTextKey(sU32) {}
