// Services the menu calls before their own code exists: no tournament runs, no career event is shown.
#include "game/menu.hpp"

sBool sMenu::TournamentNextHill() { return false; }

void sMenu::DrawEventOverlay() {}
