// Handlers of screens and services the menu calls before their own code exists: the main menu draws nothing
// yet (the toolkit's background and the quit box still show), no tournament runs, no career event is shown.
#include "game/menu.hpp"

void sMenu::MainMenuTick() {}

sBool sMenu::TournamentNextHill() { return false; }

void sMenu::DrawEventOverlay() {}
