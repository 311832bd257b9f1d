// Files and packfiles: whole-file loading from the open packfiles or from disk, text loading with the Polish
// letter mapping, atomic whole-file saving, thin file wrappers, folder listing, the current folder and the
// installation folder from the registry.
//
// Every buffer these calls allocate (file data, texts, folder listings) is freed with sFreeFile.
#pragma once

#include "base/_types.hpp"

using sFileHandle = void*;  // 0 is no file

// Frees a buffer that sLoadFile, sLoadFileDisk, LoadSaveFile, the text loaders or sReadDir allocated; null is
// ignored.
void sFreeFile(void* data);

// ---- packfiles ----

constexpr sInt sMAX_PAKFILES = 16;

// One directory entry of a packfile, as stored (24 bytes).
struct sPakEntry {
  sU32 PackedSize;
  sU32 UnpackedSize;
  sU32 Offset;      // of the stored data, from the start of the file
  sU32 NameOffset;  // of the zero-terminated name, from the start of the directory
  sU32 Reserved;
  sU32 Method;  // low byte '0' stored, 'b' or 'k' packed
};

// Opens a packfile into the first free slot. All failures are fatal: "to many pakfiles", "could not read
// packfile", "not a packfile", "wrong packfile version", "could not read packfile directory" (also for a
// directory whose entries or names lie outside it).
sBool sOpenPakFile(const sChar* name);
// Closes every packfile.
void sClosePakFiles();
// Looks a name up in the open packfiles in the order they were opened (sStrICmp: "a"-"z" fold, "\" and "/"
// differ). Logs "file <%s> not found!\n" and returns false when no packfile holds it.
sBool sFindPakEntry(const sChar* name, sInt* slot, sPakEntry* entry);
// Reads an entry's data, unpacked, into dest (UnpackedSize bytes). False when the seek or the read fails, or
// the packed data are cut short or corrupt. A 'k' stream that ends at its end marker before UnpackedSize
// bytes stores the size it produced in entry.UnpackedSize (the loaders keep it in the directory in memory
// and report it). An unknown method is fatal "unknown pack format".
sBool sReadPakEntry(sFileHandle file, sPakEntry& entry, sU8* dest);

// Loads a whole file: from disk when the name begins with "$" (sLoadFileDisk), else from the packfiles (null
// with the lookup's log line when it is not there; a failed read is fatal "error reading <%s>\n"). Fills the
// given buffer, or a new one of the file's size; *size gets the size. A buffer given with bufferSize >= 0 is
// never written past bufferSize bytes: a larger file counts as a failed read.
sU8* sLoadFile(const sChar* name, sInt* size = nullptr, sU8* buffer = nullptr, sInt bufferSize = -1);
// An entry of the packfiles in a new buffer followed by a 16-bit zero terminator; null when not found.
sChar16* sLoadTextRaw(const sChar* name);
// sLoadTextRaw, then the text conversion: the first unit (the byte-order mark) is dropped and the Polish
// letters are mapped to the codes the fonts use.
sChar16* sLoadText(const sChar* name);
// Whether a name is in the open packfiles (the lookup, with its log line when it is not).
sBool sFileExists(const sChar* name);

// The text conversion in place over a buffer of UTF-16 little-endian units that ends with a zero unit.
void sConvertText(sChar16* text);
// The Polish mapping of one 16-bit value.
sChar16 sMapPolish(sChar16 c);

// ---- disk files ----

// Reads a disk file whole (a leading "$" is skipped). Logs "*** Loading %s\n"; null with "Load %s Failed\n"
// when it cannot be opened, with "Read Failed with %d (%x)\n" when the read fails.
sU8* sLoadFileDisk(const sChar* name, sInt* size = nullptr, sU8* buffer = nullptr, sInt bufferSize = -1);
// The same for the game's save files, without the "$" rule, logging "*** LoadSaveFile %s\n" first.
sU8* LoadSaveFile(const sChar* name, sInt* size = nullptr, sU8* buffer = nullptr, sInt bufferSize = -1);
// A UTF-16 disk file with its terminator, converted like sLoadText; null on failure.
sChar16* sLoadTextDisk(const sChar* name);
// Writes a whole file in pieces of at most 16 MB. The data go to a temporary file beside it that replaces the
// old file only when every piece was written, so a failed save keeps the previous file. Logs
// "saved file %s, result %d\n" unless the file cannot be created.
sBool sSaveFile(const sChar* name, const void* data, sInt length);
constexpr sInt sSAVE_PIECE = 16777216;

sBool sDeleteFile(const sChar* name);
sBool sCopyFile(const sChar* dest, const sChar* source);  // an existing destination is replaced
sBool sSetCurrentDir(const sChar* path);
constexpr sInt sCURRENT_DIR_SIZE = 4096;
sBool sGetCurrentDir(sChar* buffer);  // buffer of sCURRENT_DIR_SIZE bytes

// Opens for reading (logs "*** opening file for read %s\n"; "File %s open Failed\n" and 0 on failure).
sFileHandle sFileOpen(const sChar* name);
void sFileClose(sFileHandle file);  // 0 is ignored
sBool sFileRead(sFileHandle file, void* buffer, sInt count);  // true only when count bytes were read
sBool sFileSeek(sFileHandle file, sU32 offset);  // absolute; a null handle is an assertion

// One record of a folder listing (268 bytes).
struct sDirEntry {
  sChar Name[256];
  sU32 Size;   // 0xFFFFFFFF for 4 GB or more
  sU32 IsDir;  // 1 for a folder
  sChar Ext[4];  // up to three characters after the last ".", lower case; else empty
};
constexpr sInt sMAX_DIR_ENTRIES = 65536;
// The entries of a folder ("." and ".." skipped), ended by an all-zero record; null when the folder cannot be
// searched. More than 65536 entries is an assertion.
sDirEntry* sReadDir(const sChar* folder);

// ---- configuration ----

// A string value of a key under HKEY_LOCAL_MACHINE, in one static buffer of 256 bytes; null when missing.
const sChar* sGetRegString(const sChar* key, const sChar* value);
// Changes to the folder named by the value "pfad" of "Software\Larkfell"; stays when the value is missing.
void sSetInstallDir();
// Changes to the developer's project folder "C:/ZuV/<name>/CheckOut" or "C:/ZuV/<name>", tried on the drives
// C: to F: (drive folders are configured in compat/win32/files.hpp).
void sFindProject(const sChar* project);
