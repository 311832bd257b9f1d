// The screen table: the enter, tick and leave handlers of the 120 menu screens. A screen whose handlers do not
// exist yet has no tick here, which the dispatcher ends with "unknown menuscreen!".
#include "game/menu.hpp"

// No tick: fatal in the dispatcher.
#define FATAL \
  { nullptr, nullptr, nullptr }
#define EMPTY \
  { nullptr, &sMenu::EmptyTick, nullptr }

const sMenu::ScreenRow sMenu::screenTable[sMENU_SCREEN_COUNT] = {
    EMPTY,  // 0: idle (no screen)
    {nullptr, &sMenu::BootTick, nullptr},  // 1: start: pad check, then memory-card check
    {&sMenu::LanguageEnter, &sMenu::LanguageTick, &sMenu::LanguageLeave},  // 2: language choice
    {nullptr, &sMenu::MemcardResetTick, nullptr},  // 3: memory-card reading
    {&sMenu::MainMenuEnter, &sMenu::MainMenuTick, nullptr},  // 4: main menu
    {&sMenu::SingleEventEnter, &sMenu::SingleEventTick, nullptr},  // 5: single-event hub
    FATAL,  // 6: no screen
    FATAL,  // 7: no screen
    FATAL,  // 8: no screen
    FATAL,  // 9: no screen
    {&sMenu::MemcardCheckEnter, &sMenu::MemcardCheckTick, nullptr},  // 10: memory-card check (career entry)
    {nullptr, &sMenu::MemcardLoadTick, nullptr},  // 11: memory-card load
    {nullptr, &sMenu::MemcardSaveTick, nullptr},  // 12: memory-card save
    {&sMenu::QuickCompetitionEnter, &sMenu::QuickCompetitionTick, nullptr},  // 13: quick competition
    {&sMenu::JumpStartEnter, nullptr, nullptr},  // 14: jump start (its enter leaves the screen at once)
    {nullptr, &sMenu::SingleJumpStartTick, nullptr},  // 15: start of the single event's jump
    {&sMenu::HillPickEnter, &sMenu::HillPickTick, &sMenu::HillPickLeave},  // 16: hill pick
    {nullptr, &sMenu::JumperPickTick17, nullptr},  // 17: jumper pick
    {nullptr, &sMenu::Screen18Tick, nullptr},  // 18: single-event weather settings
    FATAL,  // 19: wax help page of the preparation
    FATAL,  // 20: preparation
    FATAL,  // 21: fun mode choice
    FATAL,  // 22: fair-mode budgets
    FATAL,  // 23: participants
    FATAL,  // 24: fun-mode page 24
    FATAL,  // 25: tournament start
    FATAL,  // 26: next tournament hill
    FATAL,  // 27: podium
    FATAL,  // 28: humans below the podium
    FATAL,  // 29: participant pick
    FATAL,  // 30: creation hub of the edited jumper
    FATAL,  // 31: forename entry
    FATAL,  // 32: surname entry
    FATAL,  // 33: nation page
    FATAL,  // 34: shop
    FATAL,  // 35: shop purchase
    FATAL,  // 36: physique page
    FATAL,  // 37: skills page
    FATAL,  // 38: career menu
    FATAL,  // 39: new-career choice
    FATAL,  // 40: save init (new career)
    FATAL,  // 41: new-career choice
    FATAL,  // 42: new career
    FATAL,  // 43: new career
    FATAL,  // 44: career hub
    FATAL,  // 45: league day
    FATAL,  // 46: career day
    FATAL,  // 47: career quiz
    FATAL,  // 48: no screen
    FATAL,  // 49: career shop
    FATAL,  // 50: career shop purchase
    FATAL,  // 51: wax technician offers
    FATAL,  // 52: wax technician hiring
    FATAL,  // 53: preparation (career)
    FATAL,  // 54: bet choice
    FATAL,  // 55: bet detail
    FATAL,  // 56: bet jumper
    FATAL,  // 57: bet odds and stake
    FATAL,  // 58: trainer list
    FATAL,  // 59: training
    FATAL,  // 60: season calendar
    FATAL,  // 61: development
    FATAL,  // 62: standings
    FATAL,  // 63: status
    FATAL,  // 64: level-up points (attribute 35)
    FATAL,  // 65: level-up points (attribute 36)
    FATAL,  // 66: season end
    FATAL,  // 67: career save
    {&sMenu::WeatherEnter, &sMenu::WeatherTick, nullptr},  // 68: career training jump
    {nullptr, &sMenu::WeatherStartTick, nullptr},  // 69: start of the career training jump
    FATAL,  // 70: training history
    FATAL,  // 71: pair history
    FATAL,  // 72: sponsor talk
    FATAL,  // 73: own jumpers
    FATAL,  // 74: own jumper edit
    FATAL,  // 75: own jumper card
    FATAL,  // 76: jumper pick
    FATAL,  // 77: new jumper
    FATAL,  // 78: new jumper statistics
    FATAL,  // 79: new jumper nation and face
    FATAL,  // 80: new jumper shop
    FATAL,  // 81: new jumper shop purchase
    FATAL,  // 82: new jumper physique
    FATAL,  // 83: new jumper skills
    FATAL,  // 84: text entry
    FATAL,  // 85: text entry
    FATAL,  // 86: text entry
    FATAL,  // 87: text entry
    FATAL,  // 88: opponent card
    FATAL,  // 89: opponent picker
    FATAL,  // 90: text entry
    FATAL,  // 91: text entry
    FATAL,  // 92: no screen
    FATAL,  // 93: trophies
    FATAL,  // 94: options menu
    FATAL,  // 95: video options
    FATAL,  // 96: sound options
    FATAL,  // 97: game options
    FATAL,  // 98: pad button set-up
    FATAL,  // 99: key set-up
    FATAL,  // 100: hill information menu
    FATAL,  // 101: quiz highscores (requested by no screen)
    FATAL,  // 102: record page
    FATAL,  // 103: record page
    FATAL,  // 104: record page
    FATAL,  // 105: record page
    FATAL,  // 106: main-menu quiz start
    FATAL,  // 107: main-menu quiz
    FATAL,  // 108: text page
    FATAL,  // 109: jumper details
    FATAL,  // 110: challenges
    FATAL,  // 111: network: player names
    FATAL,  // 112: network: host set-up
    FATAL,  // 113: network: row edit
    FATAL,  // 114: network: copy a cup
    FATAL,  // 115: network: server start
    FATAL,  // 116: network: game list
    EMPTY,  // 117: network: no tick
    FATAL,  // 118: network: lobby
    FATAL,  // 119: network: jumper pick
};

#undef FATAL
#undef EMPTY
