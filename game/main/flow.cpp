#include "game/main.hpp"

sMain sTheMain;
