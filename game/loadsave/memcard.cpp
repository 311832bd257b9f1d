// The memory-card file: check value, serialised save data, filler, scramble; an unreadable card is kept.
#include <memory>

#include "base/_file.hpp"
#include "base/_startpc.hpp"
#include "base/_util.hpp"
#include "game/loadsave.hpp"
#include "game/loadsave/cardkeys.hpp"

namespace {

// Moves the save data to and from the card file as one image: a 4-byte check value, then the
// serialised stream. Writing serialises, adds the check value and scrambles the whole; reading
// runs the same steps backwards and parses only when size and check value fit. The flag
// badCardUnkept joins the two directions: a failed read sets it when the card could not be copied
// aside, and writing then stays blocked until a copy succeeds.
constexpr sU8 kFiller = 0xAA;

// The first four bytes are skipped because the result itself is stored there. So the value comes
// out the same before and after storing, and size must be at least 4.
sU32 ImageCrc(const sU8* image, sInt size) { return sCrc32(image + 4, size - 4, sSAVE_CRC_START); }

sU32 LoadU32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

// Copies the card that failed to read to sMEMCARD_BAD_FILE, so that no later save loses it.
sBool KeepBadCard() {
  if (!sCopyFile(sMEMCARD_BAD_FILE, sMEMCARD_FILE)) {
    sLog("Could not keep the unreadable memory card as '%s'!\n", sMEMCARD_BAD_FILE);
    return false;
  }
  sLog("Unreadable memory card kept as '%s'\n", sMEMCARD_BAD_FILE);
  return true;
}

}  // namespace

// XOR with a repeating key, so a second run with the same key restores the buffer; saving and
// loading share this one routine. A key byte of 65 gives the mask 193, one of 200 wraps round to
// 72.
void ScrambleBuffer(sU8* buffer, sInt length, const sChar* key, sInt keyLength) {
  if (length < 1 || keyLength < 1) return;
  for (sInt i = 0, j = 0; i < length; i++) {
    buffer[i] ^= sU8(sU8(key[j]) + 128);
    if (++j == keyLength) j = 0;
  }
}

// Returns the image length, or -1 when serialising fails. The image is still unscrambled here.
sInt sSaveData::BuildMemcardImage(sU8* image, sInt bufferSize) const {
  sInt n = GetSize() + 4;
  sLog("save size: %d\n", n);
  sVERIFY(n % 4 == 0 && n <= sMEMCARD_BUFFER && n <= bufferSize);
  // Bytes the stream might leave unwritten get a fixed value, since the check value covers them
  // too.
  sMemSet(image, kFiller, n);
  sLog("Start writing Memory card data!\n");
  sStream s(static_cast<void*>(image + 4), n - 4);
  if (!Write(s)) return -1;
  sLog("Expected size: %d, actual size: %d\n", n, 4 + s.Pos());
  sLog("Calculating and storing Checksum\n");
  sU32 crc = ImageCrc(image, n);
  const sU8 head[4] = {sU8(crc), sU8(crc >> 8), sU8(crc >> 16), sU8(crc >> 24)};
  sMemCopy(image, head, 4);
  return n;
}

sBool sSaveData::ParseMemcardImage(const sU8* image, sInt size) {
  if (size < 4) return false;
  sStream s(static_cast<const void*>(image + 4), size - 4);
  return Read(s);
}

sInt sSaveData::WriteMemcard(sInt, sInt, sInt, sInt) {
  std::unique_ptr<sU8[]> buffer(new sU8[sMEMCARD_BUFFER]);
  sInt result = sMEMCARD_WRITE_FAILED;
  // Must come before the save: the copy is taken from the card file that the save replaces. A
  // failed attempt is repeated at the next write.
  if (badCardUnkept && KeepBadCard()) badCardUnkept = false;
  if (badCardUnkept) {
    sLog("Memory card not written: the unreadable card could not be kept.\n");
  } else {
    sInt n = BuildMemcardImage(buffer.get(), sMEMCARD_BUFFER);
    if (n > 0) {
      ScrambleBuffer(buffer.get(), n, sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
      result = sMemcardSave(buffer.get(), n) == sMEMCARD_OK ? 0 : sMEMCARD_WRITE_FAILED;
    }
  }
  if (result == 0) {
    sLog("Successfully finished writing data\n");
  } else {
    sLog("Error writing Memory card data! Error: ");
    sLog("Generic save error!\n");
  }
  return result;
}

sInt sSaveData::ReadMemcard(sInt) {
  sInt n = GetSize() + 4;
  // Strictly smaller than the buffer, because the load below asks for n + 1 bytes.
  sVERIFY(n % 4 == 0 && n < sMEMCARD_BUFFER);
  sLog("load size: %d\n", n);
  std::unique_ptr<sU8[]> image(new sU8[sMEMCARD_BUFFER]());
  std::unique_ptr<sU8[]> backup(new sU8[sMEMCARD_BUFFER]());
  sLog("Begin Memory card read\n");
  sStream keep(static_cast<void*>(backup.get()), sMEMCARD_BUFFER);
  // Read overwrites members as it goes, so the present state is serialised first to have something
  // to return to.
  Write(keep);
  // The career blocks the own jumpers link to: a parse may fill one that the stored state leaves out.
  std::unique_ptr<sJumperCareer[]> blocks(new sJumperCareer[sUserJumpers::Stored]);
  for (sInt i = 0; i < sUserJumpers::Stored; i++)
    if (const sJumperCareer* c = userJumpers.jumpers[i].Career) blocks[i] = *c;
  sLog("->Load:");
  // One byte more than a card holds, so that a longer file is seen too.
  sInt got = 0;
  sInt load = sMemcardLoad(image.get(), n + 1, &got);
  sLog("finished\n");
  ScrambleBuffer(image.get(), n, sMEMCARD_KEY, sMEMCARD_KEY_LENGTH);
  cardDamaged = false;
  // A missing card is not a damaged one: this path leaves before cardDamaged is set and before a
  // copy is tried.
  if (load == sMEMCARD_NOFILE) {
    sLog("Problems during memcard access!\n");
    return sMEMCARD_READ_FAILED;
  }
  sBool ok = false;
  sBool parsed = false;
  if (load != sMEMCARD_OK) {
    sLog("Problems during memcard access!\n");
  } else if (got != n) {
    sLog("Memory card has %d bytes, expected %d\n", got, n);
  } else {
    sLog("Finished reading");
    sLog("Begin read\n");
    sLog("Calculating Checksum and comparing with the stored one\n");
    if (ImageCrc(image.get(), n) == LoadU32(image.get())) {
      sLog("Checksum of saved data is correct\n");
      // Set before parsing, because from here on members may have changed. After a load, size or
      // check value failure nothing was touched and no restore is needed.
      parsed = true;
      ok = ParseMemcardImage(image.get(), n);
    } else {
      sLog("Checksum of saved data is INCORRECT\n");
    }
  }
  if (ok) {
    sLog("Successfully finished reading\n");
    return 0;
  }
  sLog("Reading failed\n");
  if (parsed) {
    sStream restore(static_cast<const void*>(backup.get()), sMEMCARD_BUFFER);
    Read(restore);
    // Comes after the restoring Read, which may itself write into these blocks.
    for (sInt i = 0; i < sUserJumpers::Stored; i++)
      if (sJumperCareer* c = userJumpers.jumpers[i].Career) *c = blocks[i];
  }
  cardDamaged = true;
  badCardUnkept = !KeepBadCard();
  return sMEMCARD_READ_FAILED;
}
