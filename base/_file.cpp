// Files and packfiles.
#include "base/_file.hpp"

#include "base/_pack.hpp"
#include "compat/win32/files.hpp"
#include "compat/win32/registry.hpp"

namespace {

// Opening a packfile keeps its file handle and its whole directory in a slot; a load looks the
// name up in the slots, checks the entry against the file, then reads or unpacks it into the
// caller's buffer or a new one. The disk functions, and sLoadFile for names starting with '$', go
// to the file system instead. Slots and the static buffers are shared without a lock, so calls
// must not overlap. A directory begins with this 16-byte header (magic, version, entry count,
// directory size), followed by the 24-byte entries.
constexpr sInt kHeaderSize = 16;
constexpr sInt kEntrySize = 24;
constexpr sU32 kPackMagic = 0x4B434150;  // "PACK"
constexpr sU32 kPackVersion = 2;

struct PakSlot {
  sFileHandle File;
  // Owned copy of the file's first DirectorySize bytes. The header is included, so name offsets
  // count from the start of the file.
  sU8* Directory;
  sU32 DirectorySize;
  sU32 Count;
  sBool InUse;
};

PakSlot gSlots[sMAX_PAKFILES];
// sGetRegString returns a pointer to this buffer, so the next call overwrites the string a caller
// still holds.
sChar gRegBuffer[256];
sChar gDirPath[4096];
sChar gProjectPath[128];

// All buffers handed to callers come from here and go back through sFreeFile.
sU8* AllocFile(sU32 bytes) { return new sU8[bytes ? bytes : 1]; }

sU32 ReadU32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

sPakEntry EntryAt(const PakSlot& s, sU32 index) {
  // No range check here: index must be below Count. Entry 2 starts at byte 16 + 2 * 24 = 64.
  const sU8* p = s.Directory + kHeaderSize + index * kEntrySize;
  return {ReadU32(p), ReadU32(p + 4), ReadU32(p + 8), ReadU32(p + 12), ReadU32(p + 16), ReadU32(p + 20)};
}

// Every entry's name must start inside the directory and end there.
sBool NamesInside(const PakSlot& s) {
  for (sU32 i = 0; i < s.Count; i++) {
    sU32 at = EntryAt(s, i).NameOffset;
    if (at >= s.DirectorySize) return false;
    while (at < s.DirectorySize && s.Directory[at]) at++;
    // The scan met no zero byte. Accepting such a name would let the string compare in FindEntry
    // run past the block.
    if (at == s.DirectorySize) return false;
  }
  return true;
}

// Opens a disk file for reading and gets its size (at most `limit`); logs "Load %s Failed\n" and gives
// null when it cannot be opened or is larger.
HANDLE OpenDisk(const sChar* name, sU32 limit, sU32& length) {
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    sLog("Load %s Failed\n", name);
    return nullptr;
  }
  DWORD high = 0;
  length = GetFileSize(h, &high);
  // A nonzero high word means 4 GB or more. A failed GetFileSize gives 0xFFFFFFFF, which is above
  // both limits used here and so is refused as well.
  if (high || length > limit) {
    CloseHandle(h);
    sLog("Load %s Failed\n", name);
    return nullptr;
  }
  return h;
}

// Reads length bytes and closes the file; on failure gives false with the system's error number.
sBool ReadDisk(HANDLE h, void* dest, sU32 length, DWORD& err) {
  DWORD got = 0;
  BOOL ok = ReadFile(h, dest, length, &got, nullptr);
  // ReadFile reports success even when the file ends early, so a short read is turned into an
  // error with a number of its own.
  if (ok && got != length) {
    ok = FALSE;
    SetLastError(ERROR_HANDLE_EOF);
  }
  // Fetched before CloseHandle, which may change the last error.
  err = GetLastError();
  CloseHandle(h);
  return ok != FALSE;
}

sU8* LoadDisk(const sChar* name, sInt* size, sU8* buffer, sInt bufferSize) {
  sU32 length = 0;
  HANDLE h = OpenDisk(name, 0x7FFFFFFFu, length);
  if (!h) return nullptr;
  DWORD err = ERROR_MORE_DATA;
  // A negative bufferSize switches this check off; the caller then vouches for the room.
  if (buffer && bufferSize >= 0 && length > sU32(bufferSize)) {  // never past the caller's buffer
    CloseHandle(h);
    sLog("Read Failed with %d (%x)\n", sInt(err), sInt(err));
    return nullptr;
  }
  sU8* dest = buffer ? buffer : AllocFile(length);
  if (!ReadDisk(h, dest, length, err)) {
    sLog("Read Failed with %d (%x)\n", sInt(err), sInt(err));
    // Frees only what was allocated here; a caller's buffer stays the caller's.
    if (!buffer) sFreeFile(dest);
    return nullptr;
  }
  if (size) *size = sInt(length);
  return dest;
}

// A zeroed buffer of `bytes` bytes plus a 16-bit terminator (and a zero pad byte for odd sizes). Zeroed
// whole, so a text that comes out shorter than its directory size still ends at its last byte.
sChar16* NewTextBuffer(sU32 bytes) {
  // Rounds up to whole 16-bit units plus one for the terminator: 4 bytes give 3 units, 5 bytes
  // give 4. Callers cap bytes at 0x7FFFFFF0 so that units * 2 still fits the sInt passed to
  // sMemSet.
  sU32 units = (bytes + 3) / 2;
  sU8* buffer = AllocFile(units * 2);
  sMemSet(buffer, 0, sInt(units * 2));
  return reinterpret_cast<sChar16*>(buffer);
}

}  // namespace

// Must mirror AllocFile's new sU8[]. Texts and sReadDir lists are freed here too, whatever their
// pointer type; null is allowed.
void sFreeFile(void* data) { delete[] static_cast<sU8*>(data); }

// ---- packfiles ----

sBool sOpenPakFile(const sChar* name) {
  sInt slot = 0;
  while (slot < sMAX_PAKFILES && gSlots[slot].InUse) slot++;
  if (slot == sMAX_PAKFILES) sFatal("to many pakfiles");
  sFileHandle file = sFileOpen(name);
  if (!file) sFatal("could not read packfile");
  // Nothing of a refused packfile stays behind.
  auto refuse = [&](const sChar* message) {
    // InUse is still false at this point, but the slot may already hold a directory, so it is
    // freed before the reset drops the pointer. sFatal comes last, after the file is closed.
    delete[] gSlots[slot].Directory;
    gSlots[slot] = PakSlot{};
    sFileClose(file);
    sFatal(message);
  };
  sU8 header[kHeaderSize];
  if (!sFileRead(file, header, kHeaderSize) || ReadU32(header) != kPackMagic) refuse("not a packfile");
  if (ReadU32(header + 4) != kPackVersion) refuse("wrong packfile version");
  PakSlot& s = gSlots[slot];
  s.Count = ReadU32(header + 8);
  s.DirectorySize = ReadU32(header + 12);
  DWORD high = 0;
  DWORD fileSize = GetFileSize(file, &high);
  // Divides rather than multiplying Count by 24, which could wrap in 32 bits: a count of
  // 0x10000000 would come out as 0x80000000. A DirectorySize of 64 leaves room for (64 - 16) / 24
  // = 2 entries. The size is also held against the file before memory is allocated for it.
  if (s.DirectorySize < kHeaderSize || (s.DirectorySize - kHeaderSize) / kEntrySize < s.Count ||
      (!high && s.DirectorySize > fileSize))
    refuse("could not read packfile directory");
  s.Directory = new sU8[s.DirectorySize];
  // Reads again from offset 0, so that the header lands in the block and the offsets fit.
  if (!sFileSeek(file, 0) || !sFileRead(file, s.Directory, sInt(s.DirectorySize)) || !NamesInside(s))
    refuse("could not read packfile directory");
  s.File = file;
  // Set last: FindEntry skips the slot until its directory has been read and checked.
  s.InUse = true;
  return true;
}

void sClosePakFiles() {
  for (PakSlot& s : gSlots) {
    if (!s.InUse) continue;
    sFileClose(s.File);
    delete[] s.Directory;
    s = PakSlot{};
  }
}

namespace {

// The first entry of that name in slot order; logs "file <%s> not found!\n" when there is none.
sBool FindEntry(const sChar* name, sInt& slot, sU32& index) {
  // sOpenPakFile takes the lowest free slot, so of two packfiles opened in turn from the start,
  // the earlier one wins when both hold the name.
  for (sInt i = 0; i < sMAX_PAKFILES; i++) {
    const PakSlot& s = gSlots[i];
    if (!s.InUse) continue;
    for (sU32 e = 0; e < s.Count; e++) {
      if (sStrICmp(name, reinterpret_cast<const sChar*>(s.Directory + EntryAt(s, e).NameOffset)) == 0) {
        slot = i;
        index = e;
        return true;
      }
    }
  }
  // sFileExists comes through here as well, so a plain existence test that fails leaves this line
  // in the log.
  sLog("file <%s> not found!\n", name);
  return false;
}

// A stored entry's data must lie inside its file; a packed entry's unpacked size must be a plausible one for
// its packed size. Checked before anything is allocated for the entry, so a small file cannot claim gigabytes.

// Fatal "unknown pack format" for a method other than '0', 'b' and 'k'.
void KnownMethod(const sPakEntry& entry) {
  // Only the low byte selects the method. This has to run before EntryFits, which treats whatever
  // is not '0' as packed.
  sU8 method = sU8(entry.Method & 0xFF);
  if (method != '0' && method != 'b' && method != 'k') sFatal("unknown pack format");
}

sBool EntryFits(sFileHandle file, const sPakEntry& entry) {
  // Both sizes are later passed on as sInt, where larger values would turn negative.
  if (entry.UnpackedSize > 0x7FFFFFFFu || entry.PackedSize > 0x7FFFFFFFu) return false;
  sU8 method = sU8(entry.Method & 0xFF);
  // An entry stored with '0' is read by its unpacked size; its packed size plays no part.
  sU32 stored = method == '0' ? entry.UnpackedSize : entry.PackedSize;
  DWORD high = 0;
  DWORD fileSize = GetFileSize(file, &high);
  // Subtracts instead of adding, as Offset + stored could wrap; the first test keeps the
  // difference from going below zero. In a file of 1000 bytes, offset 900 allows up to 100. From 4
  // GB up the test is skipped and a short read fails in sFileRead.
  if (!high && (entry.Offset > fileSize || stored > fileSize - entry.Offset)) return false;
  return method == '0' || sPackedSizePlausible(entry.UnpackedSize, entry.PackedSize);
}

// Reads a found entry into dest (fatal "error reading <%s>\n" when that fails); a 'k' entry that ended early
// at its end marker keeps its produced size in the directory in memory. Returns the size.
sU32 ReadFound(const sChar* name, sInt slot, sU32 index, sU8* dest, sU8* allocated) {
  PakSlot& s = gSlots[slot];
  sPakEntry entry = EntryAt(s, index);
  if (!sReadPakEntry(s.File, entry, dest)) {
    // Null when the data goes into the caller's buffer, so that buffer is not freed.
    sFreeFile(allocated);
    sFatal("error reading <%s>\n", name);
  }
  // Byte 4 of an entry is its unpacked size, written low byte first to match ReadU32. Later loads
  // and sFindPakEntry then see the size really produced.
  sU8* field = s.Directory + kHeaderSize + index * kEntrySize + 4;
  for (sInt i = 0; i < 4; i++) field[i] = sU8(entry.UnpackedSize >> (8 * i));
  return entry.UnpackedSize;
}

}  // namespace

sBool sFindPakEntry(const sChar* name, sInt* slot, sPakEntry* entry) {
  sInt s;
  sU32 index;
  if (!FindEntry(name, s, index)) return false;
  if (slot) *slot = s;
  // Hands out a copy, so changes to it do not reach the directory.
  if (entry) *entry = EntryAt(gSlots[s], index);
  return true;
}

sBool sReadPakEntry(sFileHandle file, sPakEntry& entry, sU8* dest) {
  KnownMethod(entry);
  sU8 method = sU8(entry.Method & 0xFF);
  // dest must already have room for entry.UnpackedSize bytes; this function cannot check that.
  if (!EntryFits(file, entry) || !sFileSeek(file, entry.Offset)) return false;
  if (method == '0') return sFileRead(file, dest, sInt(entry.UnpackedSize));
  sInt packedSize = sInt(entry.PackedSize);
  sU8* packed = new sU8[packedSize > 0 ? packedSize : 1];
  sBool ok = sFileRead(file, packed, packedSize);
  if (ok && method == 'b') {
    sInt size = sInt(entry.UnpackedSize);
    ok = sUnpackBits(packed, dest, packedSize, &size);
  } else if (ok) {
    sRangeUnpacker k(packedSize, sInt(entry.UnpackedSize));
    sInt produced = k.Run(dest, packed);
    // Stopping at the end marker before dest is full counts as success, and the smaller size goes
    // back through entry. Other results are failures.
    ok = k.Result() == sRangeUnpacker::OUTPUT_FULL || k.Result() == sRangeUnpacker::END_MARKER;
    if (ok) entry.UnpackedSize = sU32(produced);
  }
  delete[] packed;
  return ok;
}

sU8* sLoadFile(const sChar* name, sInt* size, sU8* buffer, sInt bufferSize) {
  // Bypasses the packfiles; sLoadFileDisk strips the '$' itself.
  if (name[0] == '$') return sLoadFileDisk(name, size, buffer, bufferSize);
  sInt slot;
  sU32 index;
  if (!FindEntry(name, slot, index)) return nullptr;
  sPakEntry entry = EntryAt(gSlots[slot], index);
  KnownMethod(entry);
  // Checked here although sReadPakEntry checks again, because the buffer is allocated in between.
  // A buffer that is too small is fatal here, whereas the disk path returns null.
  if (!EntryFits(gSlots[slot].File, entry) || (buffer && bufferSize >= 0 && entry.UnpackedSize > sU32(bufferSize)))
    sFatal("error reading <%s>\n", name);
  sU8* dest = buffer ? buffer : AllocFile(entry.UnpackedSize);
  sU32 length = ReadFound(name, slot, index, dest, buffer ? nullptr : dest);
  if (size) *size = sInt(length);
  return dest;
}

sChar16* sLoadTextRaw(const sChar* name) {
  sInt slot;
  sU32 index;
  if (!FindEntry(name, slot, index)) return nullptr;
  sPakEntry entry = EntryAt(gSlots[slot], index);
  KnownMethod(entry);
  if (entry.UnpackedSize > 0x7FFFFFF0u || !EntryFits(gSlots[slot].File, entry)) sFatal("error reading <%s>\n", name);
  sChar16* text = NewTextBuffer(entry.UnpackedSize);
  sU8* bytes = reinterpret_cast<sU8*>(text);
  sU32 length = ReadFound(name, slot, index, bytes, bytes);
  // Ends the text at the size really read. After an odd length such as 5, bytes 5 and 6 are
  // cleared: one fills up the last unit, the other starts the terminator, whose second half is
  // zero from NewTextBuffer.
  bytes[length] = 0;
  bytes[length + 1] = 0;
  return text;
}

sChar16* sLoadText(const sChar* name) {
  sChar16* text = sLoadTextRaw(name);
  if (text) sConvertText(text);
  return text;
}

sBool sFileExists(const sChar* name) { return sFindPakEntry(name, nullptr, nullptr); }

sChar16 sMapPolish(sChar16 c) {
  // Turns Unicode values into single-byte ones: 0x0104 becomes 165, its place in code page 1250.
  // 0x00D3 and 0x00F3 keep their values, and characters not listed pass through.
  switch (c) {
    case 0x0104: return 165;
    case 0x0105: return 185;
    case 0x0106: return 198;
    case 0x0107: return 230;
    case 0x0118: return 202;
    case 0x0119: return 234;
    case 0x0141: return 163;
    case 0x0142: return 179;
    case 0x0143: return 209;
    case 0x0144: return 241;
    case 0x00D3: return 211;
    case 0x00F3: return 243;
    case 0x015A: return 140;
    case 0x015B: return 156;
    case 0x0179: return 175;  // the reverse of code page 1250 for the two capital Z letters
    case 0x017A: return 159;
    case 0x017B: return 143;
    case 0x017C: return 191;
    default: return c;
  }
}

void sConvertText(sChar16* text) {
  const sU8* bytes = reinterpret_cast<const sU8*>(text);
  // Reads units low byte first, whatever the machine's byte order.
  auto unit = [&](sInt i) { return sChar16(bytes[2 * i] | bytes[2 * i + 1] << 8); };
  if (unit(0) == 0) return;  // empty: nothing after the terminator to move
  for (sInt i = 0;; i++) {
    // Drops the first unit, the place of the byte-order mark, without looking at its value: FF FE
    // 41 00 00 00 becomes "A". Converting the same text twice would therefore lose a real
    // character. Reading one unit ahead of the write lets the move run in place.
    sChar16 c = unit(i + 1);
    text[i] = sMapPolish(c);
    if (!c) break;
  }
}

// ---- disk files ----

sU8* sLoadFileDisk(const sChar* name, sInt* size, sU8* buffer, sInt bufferSize) {
  if (name[0] == '$') name++;
  sLog("*** Loading %s\n", name);
  return LoadDisk(name, size, buffer, bufferSize);
}

sU8* LoadSaveFile(const sChar* name, sInt* size, sU8* buffer, sInt bufferSize) {
  // Unlike sLoadFileDisk, a leading '$' stays part of the name.
  sLog("*** LoadSaveFile %s\n", name);
  return LoadDisk(name, size, buffer, bufferSize);
}

sChar16* sLoadTextDisk(const sChar* name) {
  sLog("*** Loading %s\n", name);
  sU32 length = 0;
  HANDLE h = OpenDisk(name, 0x7FFFFFF0u, length);
  if (!h) return nullptr;
  sChar16* text = NewTextBuffer(length);
  sU8* bytes = reinterpret_cast<sU8*>(text);
  DWORD err = 0;
  if (!ReadDisk(h, bytes, length, err)) {
    sLog("Read %s Failed with %d (%x)\n", name, sInt(err), sInt(err));
    sFreeFile(text);
    return nullptr;
  }
  bytes[length] = 0;
  bytes[length + 1] = 0;
  sConvertText(text);
  return text;
}

sBool sSaveFile(const sChar* name, const void* data, sInt length) {
  sChar temp[4096];
  // Writes to a neighbouring "~save" file first, so an existing file under the real name stays
  // whole if the write fails halfway.
  if (!sSPrintF(temp, sizeof(temp), "%s~save", name)) return false;
  HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const sU8* p = static_cast<const sU8*>(data);
  // A negative length skips the loop and ends as a failure, with the temporary file removed.
  sBool ok = length >= 0;
  for (sInt done = 0; ok && done < length;) {
    DWORD piece = DWORD(sMin(length - done, sSAVE_PIECE));
    DWORD written = 0;
    ok = WriteFile(h, p + done, piece, &written, nullptr) && written == piece;
    done += sInt(piece);
  }
  // Forces the data to disk before the rename; otherwise the name could point to a file whose
  // contents had not arrived yet.
  ok = ok && FlushFileBuffers(h);
  CloseHandle(h);
  ok = ok && MoveFileExA(temp, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temp);
  sLog("saved file %s, result %d\n", name, ok ? 1 : 0);
  return ok;
}

sBool sDeleteFile(const sChar* name) { return DeleteFileA(name) != FALSE; }

// The destination comes first here but second in CopyFileA; FALSE lets it overwrite an existing
// file.
sBool sCopyFile(const sChar* dest, const sChar* source) { return CopyFileA(source, dest, FALSE) != FALSE; }

sBool sSetCurrentDir(const sChar* path) { return SetCurrentDirectoryA(path) != FALSE; }

sBool sGetCurrentDir(sChar* buffer) {
  DWORD n = GetCurrentDirectoryA(sCURRENT_DIR_SIZE, buffer);
  // GetCurrentDirectoryA returns 0 on failure and the size it needs when the buffer is too small,
  // so a result at or above the buffer size is a failure too.
  return n > 0 && n < DWORD(sCURRENT_DIR_SIZE);
}

sFileHandle sFileOpen(const sChar* name) {
  sLog("*** opening file for read %s\n", name);
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    sLog("File %s open Failed\n", name);
    // Null instead of INVALID_HANDLE_VALUE, so callers can test with !file and sFileClose can
    // ignore it.
    return nullptr;
  }
  return h;
}

void sFileClose(sFileHandle file) {
  if (file) CloseHandle(file);
}

sBool sFileRead(sFileHandle file, void* buffer, sInt count) {
  if (count < 0) return false;
  DWORD got = 0;
  return ReadFile(file, buffer, DWORD(count), &got, nullptr) && got == DWORD(count);
}

sBool sFileSeek(sFileHandle file, sU32 offset) {
  sVERIFY(file);
  LONG high = 0;
  // 0xFFFFFFFF is both the error value and a possible low half of a position, so the last error is
  // cleared first and decides between them.
  SetLastError(ERROR_SUCCESS);
  // Passing the high word makes the low one count as unsigned; without it, offsets from 2 GB up
  // would be taken as negative.
  DWORD pos = SetFilePointer(file, LONG(offset), &high, FILE_BEGIN);
  return !(pos == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS);
}

sDirEntry* sReadDir(const sChar* folder) {
  sInt len = sStrLen(folder);
  if (len + 5 > sInt(sizeof(gDirPath))) return nullptr;
  sStrCopy(gDirPath, folder, sizeof(gDirPath));
  if (len > 0 && (gDirPath[len - 1] == '/' || gDirPath[len - 1] == '\\')) gDirPath[len - 1] = 0;
  sStrCat(gDirPath, "/*.*", sizeof(gDirPath));
  WIN32_FIND_DATAA fd;
  HANDLE find = FindFirstFileA(gDirPath, &fd);
  if (find == INVALID_HANDLE_VALUE) return nullptr;
  sInt capacity = 64, count = 0;
  auto newList = [](sInt n) {
    // One entry more than n, all zeroed, so the list always ends with an entry whose name is
    // empty. Callers release it with sFreeFile.
    sU8* bytes = AllocFile(sU32(n + 1) * sU32(sizeof(sDirEntry)));
    sMemSet(bytes, 0, sInt(sizeof(sDirEntry)) * (n + 1));
    return reinterpret_cast<sDirEntry*>(bytes);
  };
  sDirEntry* list = newList(capacity);
  do {
    // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on.
    if (sStrCmp(fd.cFileName, ".") == 0 || sStrCmp(fd.cFileName, "..") == 0) continue;
    sVERIFY(count < sMAX_DIR_ENTRIES);
    if (count == capacity) {
      sDirEntry* bigger = newList(capacity * 2);
      for (sInt i = 0; i < count; i++) bigger[i] = list[i];
      sFreeFile(list);
      list = bigger;
      capacity *= 2;
    }
    sDirEntry& e = list[count++];
    sStrCopy(e.Name, fd.cFileName, sizeof(e.Name));
    // Sizes of 4 GB and more do not fit and are reported as 0xFFFFFFFF.
    e.Size = fd.nFileSizeHigh ? 0xFFFFFFFFu : fd.nFileSizeLow;
    e.IsDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
    // Keeps the last dot: "a.tar.gz" yields "gz".
    sInt dot = -1;
    for (sInt i = 0; e.Name[i]; i++)
      if (e.Name[i] == '.') dot = i;
    const sChar* ext = dot >= 0 ? e.Name + dot + 1 : "";
    // Longer extensions such as "jpeg" leave Ext empty rather than cut short; shorter ones are
    // stored in lower case.
    if (sStrLen(ext) <= 3) {
      for (sInt i = 0; i < 3 && ext[i]; i++)
        e.Ext[i] = (ext[i] >= 'A' && ext[i] <= 'Z') ? sChar(ext[i] - 'A' + 'a') : ext[i];
    }
  } while (FindNextFileA(find, &fd));
  FindClose(find);
  return list;
}

// ---- configuration ----

const sChar* sGetRegString(const sChar* key, const sChar* value) {
  HKEY hk;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &hk) != LONG(ERROR_SUCCESS)) return nullptr;
  DWORD type = 0;
  // Holds back one byte for the zero written below, as registry strings may be stored without a
  // terminator.
  DWORD size = sizeof(gRegBuffer) - 1;
  LONG err = RegQueryValueExA(hk, value, nullptr, &type, reinterpret_cast<BYTE*>(gRegBuffer), &size);
  RegCloseKey(hk);
  if (err != LONG(ERROR_SUCCESS)) return nullptr;
  gRegBuffer[size] = 0;
  return gRegBuffer;
}

void sSetInstallDir() {
  const sChar* dir = sGetRegString("Software\\Larkfell", "pfad");
  // A missing key or value leaves the current directory as it is, without a log line.
  if (dir && !sSetCurrentDir(dir)) sLog("can't change to install folder <%s>\n", dir);
}

void sFindProject(const sChar* project) {
  static const sChar* const kForms[] = {"%c:/ZuV/%s/CheckOut", "%c:/ZuV/%s"};
  sBool found = false;
  for (sInt drive = 'C'; drive <= 'F' && !found; drive++) {
    for (const sChar* form : kForms) {
      sSPrintF(gProjectPath, sizeof(gProjectPath), form, drive, project);
      // Changing into the folder is itself the test for its existence. Both forms are tried on a
      // drive before the next one, C to F, and the first that works stays current.
      if (sSetCurrentDir(gProjectPath)) {
        found = true;
        break;
      }
    }
  }
  if (!found) sLog("can't find project <%s>", project);
  sLog("Changing to directory <%s>\n", gProjectPath);
}
