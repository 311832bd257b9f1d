// The command line: the memory-card switch "-m", the screen size from "res.sav", the quick jump "-r".
#include "base/_file.hpp"
#include "base/render/device.hpp"
#include "compat/win32/files.hpp"
#include "game/game.hpp"
#include "game/main.hpp"
#include "game/menu.hpp"

namespace {

// Prepares a run from the command line and "res.sav". For "-m" a player's own card takes the place
// of the standard card during the run: the start backs up the standard card and copies the
// player's over it, and the exit copies the result back and then restores the backup. A non-empty
// userCardName tells the exit that a switch took place. The other methods pick a listed screen
// mode and turn an "-r" value into a single jump that starts at once.
const sChar* const kCard = "memcard.raw";
const sChar* const kBackup = "memcard.bak";
const sChar* const kCardSuffix = "_memcard.raw";

// Looks the name up without opening the file, so a file locked by another program is found too.
sBool DiskFileExists(const sChar* name) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(name, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// The "-m" value, or null when it is absent or empty.
const sChar* CardSwitchValue() {
  const sChar* value = sGetShellParam("m", 0);
  return value && *value ? value : nullptr;
}

// A card name is a plain file name in the working folder: no folder part, no "..", room for the suffix.
sBool PlainCardName(const sChar* value) {
  sInt n = sStrLen(value);
  // The suffix has 12 characters and the terminator needs one, so the longest value accepted is
  // 247 characters.
  if (n + sStrLen(kCardSuffix) >= sCARD_NAME_SIZE) return false;
  // Refuses exactly "." and ".."; a longer name that begins with dots passes.
  if (value[0] == '.' && (value[1] == 0 || (value[1] == '.' && value[2] == 0))) return false;
  for (const sChar* p = value; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') return false;
  return true;
}

void LogWorkingDir() {
  static sChar dir[sCURRENT_DIR_SIZE];
  if (!sGetCurrentDir(dir)) dir[0] = 0;
  sLog("Working-directory: %s\n", dir);
}

// Brings a left-over backup back over the standard card (a previous run ended before restoring it).
void RestoreBackup(const sCardFiles& files, const sChar* deleteFailure, const sChar* doneLine) {
  // Copy takes the destination first: the backup goes over the standard card.
  if (!files.Copy(kCard, kBackup)) {
    sLog("failed!\n");
    sFatal("Could not restore 'memcard.bak' to 'memcard.raw'! Check if file is write-protected. Game will try "
           "again to restore standard game-card on next start.\n");
  }
  sLog("Done!\n");
  // Deleted only after the copy, so a failed copy leaves the backup for another try. A backup left
  // lying here would be taken for a crashed run at the next start with "-m" and copied over newer
  // progress.
  if (!files.Delete(kBackup)) sFatal("%s", deleteFailure);
  sLog("%s", doneLine);
}

}  // namespace

sCardFiles sDefaultCardFiles() { return {DiskFileExists, sCopyFile, sDeleteFile}; }

// Three copies in a fixed order: left-over backup to standard card, standard card to backup,
// player's card to standard card.
void sMain::CardSwitchAtStart() {
  const sChar* value = CardSwitchValue();
  if (value && !PlainCardName(value)) {
    sLog("\nCommand line switch '-m': '%s' is no plain file name, using standard 'memcard.raw'.\n\n", value);
    value = nullptr;
  }
  if (!value) {
    // The empty name makes CardSwitchAtExit do nothing.
    userCardName[0] = 0;
    sLog("\nCommand line switch '-m' not used, using standard 'memcard.raw'.\n\n");
    return;
  }
  const sCardFiles& files = cardFiles;
  sLog("\nCommand line switch '-m', loading user memory-card: '%s'\n", value);
  LogWorkingDir();
  // Has to come before the new backup is made. After an interrupted run 'memcard.raw' still holds
  // a player's card, and backing that up would overwrite the only copy of the standard one.
  if (files.Exists(kBackup)) {
    sLog("Backup of 'memcard.raw' found! Game crashed?\nTransfering 'memcard.bak' to 'memcard.raw'...");
    RestoreBackup(files,
                  "Could not delete backup of standard-memcard 'memcard.bak'! File must be deleted or it will "
                  "overwrite your game-progress in the future!\n",
                  "Backup 'memcard.bak' deleted.\n");
  }
  // The value "kid" gives "kid_memcard.raw".
  sSPrintF(userCardName, sizeof(userCardName), "%s%s", value, kCardSuffix);
  sLog("Looking for 'memcard.raw'...");
  if (files.Exists(kCard)) {
    sLog("found.\nTransfering 'memcard.raw' to 'memcard.bak'...");
    if (!files.Copy(kBackup, kCard)) {
      sLog("failed!\n");
      sFatal("Could not backup 'memcard.raw' to 'memcard.bak'! Make sure 'memcard.bak' is not write-protected.");
    }
    sLog("Done!\n");
  } else {
    sLog("not found. Copy of '%s' will become standard-memcard.\n", userCardName);
  }
  sLog("Looking for '%s'...", userCardName);
  // Without a card of their own the player goes on from the standard card, and the exit then
  // creates the player's file from it.
  if (files.Exists(userCardName)) {
    sLog("found.\nTransfering '%s' to 'memcard.raw'...", userCardName);
    if (!files.Copy(kCard, userCardName)) {
      sLog("failed!\n\n");
      sFatal("Could not copy '%s' over 'memcard.raw'! Check if files exist and disable write-protection.",
             userCardName);
    }
    sLog("done.\n\n");
  } else {
    sLog("not found. Copy of 'memcard.raw', saved data of last played game, is used.\n\n");
  }
}

void sMain::CardSwitchAtExit() {
  // Nothing is copied back if start-up did not get past the switch, as 'memcard.raw' may not hold
  // the player's card yet.
  if (cardSwitchPending || !userCardName[0]) return;
  const sCardFiles& files = cardFiles;
  sLog("\nCommand line switch '-m', saving user memory-card: '%s'\n", sGetShellParam("m", 0));
  LogWorkingDir();
  sLog("Looking for 'memcard.raw'...");
  if (!files.Exists(kCard)) {
    sLog("not found!\n");
    sFatal("'memcard.raw' not found. Your latest progress could not been copied to '%s'!", userCardName);
  }
  sLog("found.\nTransfering 'memcard.raw' to '%s'...", userCardName);
  // Must precede the restore below, which overwrites 'memcard.raw' and with it the progress of
  // this run.
  if (!files.Copy(userCardName, kCard))
    sFatal("Can't copy 'memcard.raw' to '%s'! Check if file already exists and whether it is write-protected.",
           userCardName);
  sLog("done.\n");
  sLog("Looking for 'memcard.bak'...");
  // The start makes no backup when it finds no standard card; the player's card then stays in its
  // place.
  if (!files.Exists(kBackup)) {
    sLog("not found.\nNo backup of standard-memory card found. Copy of '%s' will become standard-memcard.\n\n",
         userCardName);
    return;
  }
  sLog("found.\nTransfering 'memcard.bak' to 'memcard.raw'...");
  RestoreBackup(files,
                "Could not delete backup of standard-memcard 'memcard.bak'! File must be deleted of it will "
                "overwrite your game-progress in the future!\n",
                "Backup 'memcard.bak' deleted.\n\n");
}

// The three results are set only when a listed mode matches; modeIndex is its place in that list.
void sMain::ChooseScreenSize(sInt* width, sInt* height, sInt* modeIndex) {
  sInt wantW = 800, wantH = 600;
  sU8 bytes[8];
  sInt size = 0;
  // A missing, short or unreadable "res.sav" asks for 800 x 600.
  if (DiskFileExists("res.sav")) {
    sU8* data = sLoadFileDisk("res.sav", &size);
    if (data && size >= 8) {
      for (sInt i = 0; i < 8; i++) bytes[i] = data[i];
      // Width, then height, each low byte first: the bytes 0, 4, 0, 0 give 1024. Bytes after the
      // eighth are ignored.
      wantW = sInt(sU32(bytes[0]) | sU32(bytes[1]) << 8 | sU32(bytes[2]) << 16 | sU32(bytes[3]) << 24);
      wantH = sInt(sU32(bytes[4]) | sU32(bytes[5]) << 8 | sU32(bytes[6]) << 16 | sU32(bytes[7]) << 24);
    } else {
      sLog("res.sav: %d bytes, using 800 x 600\n", data ? size : 0);
    }
    sFreeFile(data);
  }
  sScreenMode modes[32];
  sInt count = 0;
  EnumScreenModes(modes, &count, nullptr, 0);
  // The first pass looks for the wanted size, the second for 800 x 600.
  for (sInt pass = 0; pass < 2; pass++) {
    for (sInt i = 0; i < count; i++) {
      if (modes[i].Width == wantW && modes[i].Height == wantH) {
        *width = wantW;
        *height = wantH;
        *modeIndex = i;
        return;
      }
    }
    wantW = 800;
    wantH = 600;
  }
  sFatal("Could not set usefull ScreenResolution!");
}

// A ".ral" value is kept whole, even if ".fin" occurs in it as well. A ".fin" value loses its
// ending and a platform mark: "hill_pch.fin" becomes "hill".
sBool sMain::QuickJumpHill(const sChar* value, sChar* hill, sInt size) {
  if (!value || size <= 0) return false;
  sInt ral = sStrFind(value, ".ral");
  sInt fin = sStrFind(value, ".fin");
  if (ral < 0 && fin < 0) return false;
  sInt n = sStrLen(value);
  if (ral < 0) {
    n = fin;
    static const sChar* const kCuts[] = {"_pch", "_pcl", "_ps2"};
    for (const sChar* cut : kCuts) {
      sInt at = sStrFind(value, cut);
      // A mark counts only in front of ".fin". The first one found in list order decides, not the
      // one furthest left.
      if (at >= 0 && at < n) {
        n = at;
        break;
      }
    }
  }
  // Too long a name is cut to leave room for the terminator.
  if (n >= size) n = size - 1;
  for (sInt i = 0; i < n; i++) hill[i] = value[i];
  hill[n] = 0;
  return true;
}

void sMain::StartQuickJump() {
  quickJump = 0;
  // Static, so that the name set in the menu's setup is still there after this call returns.
  static sChar hill[256];
  if (!QuickJumpHill(sGetShellParam("r", 0), hill, sizeof(hill))) return;
  quickJump = 1;
  // Without a menu there is no setup to fill, but the game flow is requested all the same.
  if (menu) {
    sCompetitionSetup& s = menu->setup;
    s.hill = 0;
    s.hillName = hill;
    s.word4 = 0;
    s.type = SETUP_SINGLE;
    s.jumperCount = 1;
    for (sF32& c : s.conditions) c = 0.0f;
    s.quickStart = 1;
    s.brokenOff = 0;
  }
  SetFlowState(FLOW_GAME);
  // SetFlowState only stores the request; this call carries it out at once instead of after the
  // next step or frame.
  ChangeFlowState();
}
