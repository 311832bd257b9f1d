// Object base, broker, stream cursor, names and lists.
#include "base/_object.hpp"

#include <vector>

#include "base/_file.hpp"

// Saves and loads a graph of reference-counted objects through a bounds-checked byte cursor.
// Saving starts with Register, which enters each reachable object in the saved table once; its
// SaveIndex then stands for the pointer in the image. Loading first creates the objects from a
// list of class words, then lets them read their records and turn indices back into references,
// refusing those that would close a cycle. Objects enter the table of sTheBroker when constructed
// and leave it when destroyed, so the broker should exist before them. A cursor failure sticks, so
// a record can be read through and checked once at its end.
sBroker* sTheBroker = nullptr;

// ---- stream cursor ----

sStream::sStream(const void* data, sInt bytes)
    : data_(static_cast<const sU8*>(data)), size_(data && bytes > 0 ? bytes : 0) {}

// Sets wdata_ as well, which Put needs before it hands out space. A null buffer or a size below 1
// counts as zero bytes.
sStream::sStream(void* data, sInt bytes)
    : data_(static_cast<const sU8*>(data)), wdata_(static_cast<sU8*>(data)), size_(data && bytes > 0 ? bytes : 0) {}

// Only checks; the caller moves pos_. Comparing with the bytes left avoids an overflow in pos_ +
// bytes. With size 10 and position 8, asking for 4 fails, and after that even a request for 1 byte
// is refused.
sBool sStream::Take(sInt bytes) {
  if (failed_ || bytes < 0 || bytes > size_ - pos_) {
    failed_ = true;
    return false;
  }
  return true;
}

// Unlike Take, this also advances the cursor and returns the start of the reserved bytes. A
// request for zero bytes still gives a non-null pointer when it succeeds.
sU8* sStream::Put(sInt bytes) {
  if (failed_ || !wdata_ || bytes < 0 || bytes > size_ - pos_) {
    failed_ = true;
    return nullptr;
  }
  sU8* p = wdata_ + pos_;
  pos_ += bytes;
  return p;
}

// Assembling single bytes keeps the result independent of host byte order and of alignment: 78 56
// 34 12 gives 0x12345678.
static sU32 GetLE32(const sU8* p) { return sU32(p[0]) | sU32(p[1]) << 8 | sU32(p[2]) << 16 | sU32(p[3]) << 24; }

static void PutLE32(sU8* p, sU32 v) {
  p[0] = sU8(v);
  p[1] = sU8(v >> 8);
  p[2] = sU8(v >> 16);
  p[3] = sU8(v >> 24);
}

// A failed read yields 0, which looks like real data, so callers must check the cursor before
// relying on the value.
sU32 sStream::ReadU32() {
  if (!Take(4)) return 0;
  sU32 v = GetLE32(data_ + pos_);
  pos_ += 4;
  return v;
}

sF32 sStream::ReadF32() {
  sU32 v = ReadU32();
  sF32 f;
  sMemCopy(&f, &v, 4);
  return f;
}

// Too few bytes give 0 without marking the cursor failed, so a format can be tested before
// choosing who reads it.
sU32 sStream::PeekU32() const {
  if (failed_ || size_ - pos_ < 4) return 0;
  return GetLE32(data_ + pos_);
}

// On failure the destination is zeroed, so the caller never works with uninitialised memory, and
// the cursor stays where it was.
void sStream::ReadBytes(void* dst, sInt bytes) {
  if (!Take(bytes)) {
    if (dst && bytes > 0) sMemSet(dst, 0, bytes);
    return;
  }
  if (bytes > 0) sMemCopy(dst, data_ + pos_, bytes);
  pos_ += bytes;
}

void sStream::Skip(sInt bytes) {
  if (Take(bytes)) pos_ += bytes;
}

// The outer mask turns a distance of 4 into 0: position 5 skips 3 bytes, position 8 skips none.
void sStream::SkipPad() { Skip((4 - (pos_ & 3)) & 3); }

// Returns a pointer into the buffer itself, not a copy, so the text must be copied if it is to
// outlive the buffer.
const sChar* sStream::ReadText() {
  if (failed_) return nullptr;
  for (sInt i = pos_; i < size_; i++) {
    if (data_[i] == 0) {
      const sChar* text = reinterpret_cast<const sChar*>(data_ + pos_);
      // Terminator included, the length is rounded up to a multiple of four: 3 characters take 4
      // bytes, 4 characters take 8. The padding counts from the start of the text, not from the
      // start of the buffer.
      sInt stored = ((i - pos_) + 4) / 4 * 4;
      if (stored > size_ - pos_) break;  // padding cut off by the end of the buffer
      pos_ += stored;
      return text;
    }
  }
  failed_ = true;
  return nullptr;
}

void sStream::WriteU32(sU32 v) {
  if (sU8* p = Put(4)) PutLE32(p, v);
}

void sStream::WriteF32(sF32 f) {
  sU32 v;
  sMemCopy(&v, &f, 4);
  WriteU32(v);
}

void sStream::WriteBytes(const void* src, sInt bytes) {
  if (sU8* p = Put(bytes)) {
    if (bytes > 0) sMemCopy(p, src, bytes);
  }
}

void sStream::WritePad() {
  sInt n = (4 - (pos_ & 3)) & 3;
  if (sU8* p = Put(n)) sMemSet(p, 0, n);
}

// Only words already written can be patched: with the cursor at 20, the last valid position is 16.
// The cursor itself does not move.
void sStream::PatchU32(sInt pos, sU32 v) {
  if (failed_ || !wdata_ || pos < 0 || pos > pos_ - 4) {
    failed_ = true;
    return;
  }
  PutLE32(wdata_ + pos, v);
}

// Writes the layout ReadText expects, with one to four zero bytes after the text. Five characters
// get 3 zeros; null is stored like an empty text, as 4 zeros.
void sWriteString(sStream& s, const sChar* text) {
  if (!text) text = "";
  sInt n = sStrLen(text);
  s.WriteBytes(text, n);
  sU8 zeros[4] = {0, 0, 0, 0};
  s.WriteBytes(zeros, (n + 4) / 4 * 4 - n);
}

// The cursor passes the whole stored text even when dst is null or limit is too small for it.
sBool sReadString(sStream& s, sChar* dst, sInt limit) {
  const sChar* text = s.ReadText();
  if (!text) {
    if (dst && limit > 0) dst[0] = 0;
    return false;
  }
  if (dst && limit > 0) sStrCopy(dst, text, limit);
  return true;
}

// Tests the whole frame before moving: opening word, id, count, payload length in words, payload,
// closing word. Success leaves the cursor on the payload, and the caller still has to consume the
// closing word; 0 leaves the cursor untouched.
sInt sCheckGuardBlock(sStream& s, sU32 id, sInt maxCount) {
  if (s.Failed() || s.Left() < 20) return 0;  // head and closing word at least
  const sU8* p = s.Ptr();
  if (GetLE32(p) != sGUARD_OPEN || GetLE32(p + 4) != id) return 0;
  sInt count = sS32(GetLE32(p + 8));
  if (count < 1 || count > maxCount) return 0;
  sU32 words = GetLE32(p + 12);
  // The payload and the closing word must lie inside the buffer.
  if (words > sU32(s.Left() - 20) / 4) return 0;
  if (GetLE32(p + 16 + words * 4) != sGUARD_CLOSE) return 0;
  s.Skip(16);
  return count;
}

// The returned mark is the position of the length word, written as 0 until sEndGuardBlock knows
// the payload size.
sInt sBeginGuardBlock(sStream& s, sU32 id, sInt count) {
  s.WriteU32(sGUARD_OPEN);
  s.WriteU32(id);
  s.WriteS32(count);
  sInt mark = s.Pos();
  s.WriteU32(0);
  return mark;
}

void sEndGuardBlock(sStream& s, sInt mark) {
  // The 4 is the length word itself: mark 12 and position 24 give 2 payload words. The payload
  // must be a multiple of four bytes, or the closing word will not be where sCheckGuardBlock looks
  // for it.
  sInt words = (s.Pos() - mark - 4) / 4;
  s.PatchU32(mark, sU32(words));
  s.WriteU32(sGUARD_CLOSE);
}

// ---- references ----

void sWriteRef(const sObject* obj, sStream& s) { s.WriteS32(obj ? obj->SaveIndex : -1); }

// Index -1 is a valid null and leaves the cursor good; any other index that yields no object fails
// the cursor, which lets callers tell the two apart. The caller owns the reference returned.
sObject* sReadRefObject(sStream& s) {
  sInt index = s.ReadS32();
  if (s.Failed() || index == -1) return nullptr;
  sObject* o = sTheBroker && index >= 0 && index < sTheBroker->SavedCount ? sTheBroker->GetSaved(index) : nullptr;
  if (!o) s.Fail();
  return o;
}

// ---- shared empty bodies ----

void sNoOp1(void*) {}
void sNoOp() {}
sInt sReturnZero() { return 0; }
void* sReturnNull() { return nullptr; }
sBool sReturnFalse() { return false; }

// ---- object base ----

sObject::sObject() {
  if (sTheBroker) sTheBroker->AddObject(this);
}

sObject::~sObject() {
  if (sTheBroker) sTheBroker->RemoveObject(this);
}

sU32 sObject::GetClassId() const { return sCID_NULL; }
sObject* sObject::New() const { return new sObject; }
void sObject::Copy(sObject*) {}

void sObject::Register() {
  sVERIFY(sTheBroker);
  // The index doubles as the visited mark, so an object reached by several paths is stored once.
  // Classes that hold references must override this to register what they refer to.
  if (SaveIndex == -1) SaveIndex = sTheBroker->AddSaved(this);
}

sBool sObject::Read(sStream& s) { return s.ReadU32() == 1; }

sBool sObject::Write(sStream& s) {
  s.WriteU32(1);
  return true;
}

const sChar* sObject::GetName() const { return nullptr; }
sInt sObject::Compare(sObject*) const { return 0; }
sInt sObject::GetFieldCount() const { return 0; }
const sFieldDesc* sObject::GetField(sInt) const { return nullptr; }
sBool sObject::SetField(sInt, const void*) { return false; }

void sObject::Release() {
  sVERIFY(RefCount >= 1);
  if (--RefCount == 0) delete this;
}

// Takes the low byte first; buf needs room for 5 characters.
const sChar* sObject::IdText(sU32 id, sChar* buf) {
  for (sInt i = 0; i < 4; i++) buf[i] = sChar(id >> (8 * i));
  buf[4] = 0;
  return buf;
}

// ---- broker ----

static sObject** NewTable(sInt n) {
  sObject** t = new sObject*[n];
  for (sInt i = 0; i < n; i++) t[i] = nullptr;
  return t;
}

sBroker::sBroker() {
  Objects = NewTable(ObjectMax);
  Classes = NewTable(ClassMax);
  Saved = NewTable(SavedMax);
  // The first broker becomes the global one; a later one does not replace it.
  if (!sTheBroker) sTheBroker = this;
}

// Objects are read in table order, so an object being read can close a cycle only through objects already
// read (whose references are all known) or by referring to itself.
struct sBroker::LoadGraph {
  // Also the switch for cycle checks: GetSaved applies them only while this is not negative.
  sInt Reading = -1;                       // index of the object being read, -1 outside Load
  // Edges are kept backwards, from an object to its holders, so a search can start at the object
  // being read and find what leads to it.
  std::vector<std::vector<sInt>> Holders;  // for each index, the objects read so far that refer to it
  // Because the mark depends on the object being read, marks from earlier searches expire without
  // clearing: reading object 3 writes 4, and 0 means never marked.
  std::vector<sInt> Mark;                  // Reading + 1 where the object reaches the one being read
  sInt MarkedFor = -1;
  // A refused reference only comes back as null, which a reader might accept, so this flag makes
  // Load reject the image anyway.
  sBool Refused = false;
};

sBroker::~sBroker() {
  delete Graph;
  Graph = nullptr;
  // Prototypes and saved references go first, so the report lists only objects still held
  // elsewhere. sTheBroker must stay set meanwhile, because the destructors use it to leave the
  // object table.
  for (sInt i = 0; i < ClassCount; i++) SafeRelease(Classes[i]);
  ClassCount = 0;
  ClearSaved();
  ReportUnreleased();
  // Objects that outlive the broker are no longer tracked.
  for (sInt i = 0; i < ObjectCount; i++) Objects[i]->BrokerSlot = -1;
  if (sTheBroker == this) sTheBroker = nullptr;
  delete[] Objects;
  delete[] Classes;
  delete[] Saved;
  delete[] Scratch;
}

sInt sBroker::ReportUnreleased() const {
  if (ObjectCount == 0) return 0;
  sLog("sBroker: unreleased objects:\n");
  for (sInt i = 0; i < ObjectCount; i++) {
    sObject* o = Objects[i];
    sChar id[5];
    const sChar* name = o->GetName();
    sLog("sBroker: %08x %s (%d)(%s)\n", sU32(reinterpret_cast<uintptr_t>(o)), sObject::IdText(o->GetClassId(), id),
         o->RefCount, name ? name : "");
  }
  return ObjectCount;
}

void sBroker::SetScratch(sInt size) {
  delete[] Scratch;
  Scratch = size > 0 ? new sU8[size] : nullptr;
  ScratchSize = size > 0 ? size : 0;
}

// Takes over the caller's reference without adding one; the destructor releases it. If two
// prototypes share an id, FindClass returns the one added first.
void sBroker::AddClass(sObject* prototype) {
  if (ClassCount >= ClassMax) sFatal("sBroker: too many Classes");
  Classes[ClassCount++] = prototype;
}

sObject* sBroker::FindClass(sU32 id) {
  for (sInt i = 0; i < ClassCount; i++)
    if (Classes[i]->GetClassId() == id) return Classes[i];
  sFatal("sBroker: Class %c%c%c%c not found", sInt(id & 0xff), sInt((id >> 8) & 0xff), sInt((id >> 16) & 0xff),
         sInt(id >> 24));
}

sObject* sBroker::Create(sU32 id) { return FindClass(id)->New(); }

void sBroker::AddObject(sObject* obj) {
  if (ObjectCount >= ObjectMax) sFatal("sBroker: too many Objects");
  obj->BrokerSlot = ObjectCount;
  Objects[ObjectCount++] = obj;
}

void sBroker::RemoveObject(sObject* obj) {
  sInt slot = obj->BrokerSlot;
  if (slot < 0 || slot >= ObjectCount || Objects[slot] != obj)
    sFatal("sBroker: Object %08x already freed", obj->sObject::GetClassId());
  // The last entry fills the gap, so removal needs no shifting but table order changes: with 5
  // objects, removing slot 1 moves slot 4 there. If obj is itself the last, it is written back to
  // its own slot, which is why the clearing must follow.
  sObject* last = Objects[--ObjectCount];
  Objects[slot] = last;
  last->BrokerSlot = slot;
  Objects[ObjectCount] = nullptr;
  obj->BrokerSlot = -1;
}

sInt sBroker::AddSaved(sObject* obj) {
  sVERIFY(SavedCount < SavedMax);
  obj->AddRef();
  Saved[SavedCount] = obj;
  return SavedCount++;
}

// Each successful call adds a reference that the caller must release. During a load, null can also
// mean that the reference would have closed a cycle.
sObject* sBroker::GetSaved(sInt index) {
  if (index == -1) return nullptr;
  sVERIFY(index >= 0 && index < SavedCount);
  if (Graph && Graph->Reading >= 0 && !AcceptReference(index)) return nullptr;
  Saved[index]->AddRef();
  return Saved[index];
}

// Counted references in a cycle would never reach zero. Suppose object 0 refers to 2: this is
// accepted and 0 joins the holders of 2. When 2 then refers to 0, the search from 2 marks 0 with
// 3, and the reference is refused.
sBool sBroker::AcceptReference(sInt index) {
  LoadGraph& g = *Graph;
  const sInt from = g.Reading;
  sBool cycle = index == from;
  // A higher index has not been read yet and has no known references of its own, so it cannot
  // close a cycle now.
  if (index < from) {
    // One search serves the whole record: references the object gains while being read change what
    // it reaches, not what reaches it.
    if (g.MarkedFor != from) {  // every object that reaches the one being read, found once per object
      std::vector<sInt> stack{from};
      while (!stack.empty()) {
        sInt n = stack.back();
        stack.pop_back();
        for (sInt holder : g.Holders[size_t(n)]) {
          // Skipping marked holders visits each object once, even when several paths lead to it.
          if (g.Mark[size_t(holder)] == from + 1) continue;
          g.Mark[size_t(holder)] = from + 1;
          stack.push_back(holder);
        }
      }
      g.MarkedFor = from;
    }
    cycle = g.Mark[size_t(index)] == from + 1;
  }
  if (cycle) {
    sLog("broker read error: object %d refers to object %d, which holds it\n", from, index);
    g.Refused = true;
    return false;
  }
  g.Holders[size_t(index)].push_back(from);
  return true;
}

// Must run before Register, which takes any index other than -1 to mean already saved.
void sBroker::ResetSaveIndices() {
  for (sInt i = 0; i < ObjectCount; i++) Objects[i]->SaveIndex = -1;
}

void sBroker::ClearSaved() {
  if (Graph) Graph->Reading = -1;
  // Release from a copy: a destroyed object may not touch the table while it is being emptied.
  sInt n = SavedCount;
  SavedCount = 0;
  for (sInt i = 0; i < n; i++) {
    sObject* o = Saved[i];
    Saved[i] = nullptr;
    o->Release();
  }
}

sBool sBroker::Save(sStream& s, sObject* root) {
  ClearSaved();
  ResetSaveIndices();
  if (!root) return false;
  root->Register();
  s.WriteU32(FileMagic);
  s.WriteU32(1);
  s.WriteS32(SavedCount);
  s.WriteU32(0);
  // Listing the classes ahead of the records lets Load create every object first, so a record may
  // refer to one stored after it.
  for (sInt i = 0; i < SavedCount; i++) s.WriteU32(Saved[i]->GetClassId());
  sBool ok = true;
  for (sInt i = 0; i < SavedCount && ok; i++) {
    s.WriteU32(Saved[i]->GetClassId());
    ok = Saved[i]->Write(s);
  }
  s.WriteU32(FileEnd);
  ClearSaved();
  return ok && s.Ok();
}

// With a root, the image is read into that object and no reference is added for the caller;
// without one, the caller receives a reference to a new object. Failure returns null, though a
// given root may already be partly overwritten.
sObject* sBroker::Load(sStream& s, sObject* root) {
  ClearSaved();
  sChar idText[5];

  if (s.PeekU32() == sCID_BMAP) {
    // A bare image: its Read takes the "BMAP" word itself.
    sObject* bmp = Create(sCID_BMAP);
    if (bmp->Read(s) && s.Ok()) return bmp;
    sLog("broker read error <%s>\n", sObject::IdText(sCID_BMAP, idText));
    bmp->Release();
    return nullptr;
  }

  sU32 magic = s.ReadU32();
  sU32 version = s.ReadU32();
  sU32 count = s.ReadU32();
  s.ReadU32();
  if (s.Failed() || magic != FileMagic || version != 1) return nullptr;
  // Each object takes at least its class word and its record's class word; the end word follows. A count
  // the image cannot hold is a broken file; one it can hold beyond the table's limit is fatal.
  if (count == 0 || count > sU32(s.Left() / 8)) return nullptr;
  sVERIFY(count <= sU32(SavedMax));
  if (!s.Has(sInt(count) * 8 + 4)) return nullptr;

  sObject* result = nullptr;
  sBool ok = true;
  if (!Graph) Graph = new LoadGraph;
  Graph->Reading = -1;
  // Sized for the full count, since a record can refer to objects that come later.
  Graph->Holders.assign(count, {});
  Graph->Mark.assign(count, 0);
  Graph->MarkedFor = -1;
  Graph->Refused = false;
  for (sInt i = 0; i < sInt(count) && ok; i++) {
    sU32 id = s.ReadU32();
    if (i == 0 && root) {
      if (id != root->GetClassId()) {
        ok = false;
        break;
      }
      // The caller keeps its own reference to root, so the table needs another; created objects
      // hand over the one they were born with.
      AddSaved(root);
    } else {
      Saved[SavedCount++] = Create(id);  // the table takes the creation reference
    }
  }
  for (sInt i = 0; i < SavedCount && ok; i++) {
    sObject* o = Saved[i];
    sU32 id = s.ReadU32();
    // The class word repeated before each record also exposes a previous Read that consumed too
    // many or too few bytes.
    if (id != o->GetClassId()) {
      sLog("<%c%c%c%c>broker type error \n", sInt(id & 0xff), sInt((id >> 8) & 0xff), sInt((id >> 16) & 0xff),
           sInt(id >> 24));
      ok = false;
    } else {
      Graph->Reading = i;
      sBool read = o->Read(s) && s.Ok() && !Graph->Refused;
      Graph->Reading = -1;
      if (!read) {
        sLog("broker read error <%s>\n", sObject::IdText(id, idText));
        ok = false;
      }
    }
  }
  if (ok && s.ReadU32() == FileEnd && s.Ok()) {
    result = Saved[0];
    // Must come before ClearSaved, which drops the table's reference and destroys whatever nothing
    // else holds.
    if (!root) result->AddRef();
  }
  ClearSaved();
  return result;
}

sBool sBroker::SaveFile(const sChar* name, sObject* root, sInt bufferSize) {
  sVERIFY(bufferSize > 0);
  // The scratch buffer is used when large enough, which saves an allocation; the comparison before
  // delete[] keeps it from being freed here.
  sU8* buffer = ScratchSize >= bufferSize ? Scratch : new sU8[bufferSize];
  sStream s(static_cast<void*>(buffer), bufferSize);
  sBool ok = Save(s, root);
  // The image must fit with room to spare; the cursor never wrote past the end.
  sVERIFY(s.Ok() && s.Pos() < bufferSize);
  sBool result = ok && sSaveFile(name, buffer, s.Pos());
  if (buffer != Scratch) delete[] buffer;
  return result;
}

sObject* sBroker::LoadFile(const sChar* name, sObject* root) {
  sInt size = 0;
  sU8* data = sLoadFile(name, &size);
  if (!data) return nullptr;
  sStream s(static_cast<const void*>(data), size);
  sObject* result = Load(s, root);
  // The image is gone after this, so a Read must not keep pointers from ReadText; sName copies its
  // text for that reason.
  delete[] data;
  return result;
}

// ---- named object ----

static const sFieldDesc sNameFields[3] = {
    {sFIELD_ACTION, 0, 0, "SetName", 0, 0, 1, 0.0f, nullptr, {0, 0, 0, 0, 0, 0}},
    {sFIELD_TEXT, 0, 0, "Name", 128, 0, 1, 0.0f, "<< no name >>", {0, 0, 0, 0, 0, 0}},
    {sFIELD_END, 0, 0, nullptr, 0, 0, 0, 0.0f, nullptr, {0, 0, 0, 0, 0, 0}},
};

sName::sName() {
  NameCapacity = 32;
  Name = new sChar[NameCapacity];
  sStrCopy(Name, "new item", NameCapacity);
}

sName::~sName() { delete[] Name; }

// Null becomes an empty name. The buffer grows to the exact size needed and never shrinks; passing
// the current name itself changes nothing.
void sName::SetName(const sChar* text) {
  if (!text) text = "";
  sInt need = sStrLen(text) + 1;
  if (need > NameCapacity) {
    sChar* grown = new sChar[need];
    grown[0] = 0;
    // The text may live in the old buffer; copy before freeing it.
    sStrCopy(grown, text, need);
    delete[] Name;
    Name = grown;
    NameCapacity = need;
    return;
  }
  if (text != Name) sStrCopy(Name, text, NameCapacity);
}

sU32 sName::GetClassId() const { return sCID_NAME; }
sObject* sName::New() const { return new sName; }

// Any object can supply the name, but Extra is copied only from another sName. A source whose
// GetName gives null leaves this name empty.
void sName::Copy(sObject* source) {
  if (!source) return;
  SetName(source->GetName());
  if (sName* n = dynamic_cast<sName*>(source)) Extra = n->Extra;
}

sBool sName::Read(sStream& s) {
  if (s.ReadU32() != 1) return false;
  Extra = s.ReadU32();
  const sChar* text = s.ReadText();
  if (!text) return false;
  SetName(text);
  return true;
}

sBool sName::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteU32(Extra);
  sWriteString(s, Name);
  return true;
}

const sChar* sName::GetName() const { return Name; }

sInt sName::Compare(sObject* other) const {
  const sChar* b = other ? other->GetName() : nullptr;
  return sStrICmp(Name, b ? b : "");
}

sInt sName::GetFieldCount() const { return sObject::GetFieldCount() + 1; }

// Base class fields come first in the numbering. The one field added here is the whole descriptor
// array, up to its end entry.
const sFieldDesc* sName::GetField(sInt index) const {
  sInt base = sObject::GetFieldCount();
  if (index < base) return sObject::GetField(index);
  return index == base ? sNameFields : nullptr;
}

sBool sName::SetField(sInt index, const void* value) {
  sInt base = sObject::GetFieldCount();
  if (index < base) return sObject::SetField(index, value);
  if (index != base) return false;
  SetName(static_cast<const sChar*>(value));
  return true;
}

// ---- object list ----

sList::sList() {
  Capacity = 16;
  Items = new sObject*[Capacity];
  for (sInt i = 0; i < Capacity; i++) Items[i] = nullptr;
}

sList::~sList() {
  Clear();
  delete[] Items;
}

// Slots must not be below Count, or items would be lost. References move with the pointers, so no
// counts change.
void sList::Grow(sInt slots) {
  sObject** grown = new sObject*[slots];
  for (sInt i = 0; i < slots; i++) grown[i] = i < Count ? Items[i] : nullptr;
  delete[] Items;
  Items = grown;
  Capacity = slots;
}

// Adds a reference for the caller to release; an empty slot gives null.
sObject* sList::Get(sInt index) {
  sVERIFY(index >= 0 && index < Count);
  sObject* o = Items[index];
  if (o) o->AddRef();
  return o;
}

void sList::Set(sInt index, sObject* obj) {
  sVERIFY(index >= 0 && index < IndexMax);
  if (index >= Count) {
    // Doubling keeps repeated appends cheap, and index + 16 covers far jumps: from capacity 16,
    // index 16 gives 32 slots and index 100 gives 116.
    if (index >= Capacity) Grow(sMax(2 * Capacity, index + 16));
    for (sInt i = Count; i <= index; i++) Items[i] = nullptr;
    Count = index + 1;
  }
  // The new reference is taken before the old one is dropped, so storing the object already in the
  // slot cannot destroy it.
  if (obj) obj->AddRef();
  sObject* old = Items[index];
  Items[index] = obj;
  if (old) old->Release();
}

void sList::Insert(sInt index, sObject* obj) {
  sVERIFY(index >= 0 && index <= Count);
  sVERIFY(obj);
  // Appends an empty slot, growing the table if needed; the loop then shifts from the end so that
  // no item is overwritten before it has moved.
  Set(Count, nullptr);
  for (sInt i = Count - 1; i > index; i--) Items[i] = Items[i - 1];
  Items[index] = obj;
  obj->AddRef();
}

void sList::RemoveAll(sObject* obj) {
  for (;;) {
    sInt i = IndexOf(obj);
    if (i < 0) return;
    for (sInt j = i; j < Count - 1; j++) Items[j] = Items[j + 1];
    Items[--Count] = nullptr;
    // Each entry held its own reference, so one is released per removed slot.
    if (obj) obj->Release();  // null removes the empty slots
  }
}

sInt sList::IndexOf(sObject* obj) {
  for (sInt i = 0; i < Count; i++)
    if (Items[i] == obj) return i;
  return -1;
}

void sList::Clear() {
  // Items are taken out before release: a destroyed item may reach back into the list.
  while (Count > 0) {
    sObject* o = Items[--Count];
    Items[Count] = nullptr;
    if (o) o->Release();
  }
}

sU32 sList::GetClassId() const { return sCID_LIST; }
sObject* sList::New() const { return new sList; }

// Appends to the current items rather than replacing them; both lists then share the same objects.
void sList::Copy(sObject* source) {
  sList* src = dynamic_cast<sList*>(source);
  if (!src) return;
  sInt n = src->Count;  // a list copied onto itself doubles once
  for (sInt i = 0; i < n; i++) {
    if (src->Items[i])
      PushBack(src->Items[i]);
    else
      Set(Count, nullptr);  // an empty slot stays empty
  }
}

void sList::Register() {
  if (SaveIndex != -1) return;
  // The list takes its index before its items register, so an item that leads back to this list
  // ends the recursion at the test above.
  sObject::Register();
  for (sInt i = 0; i < Count; i++)
    if (Items[i]) Items[i]->Register();
}

sBool sList::Read(sStream& s) {
  Clear();
  if (s.ReadU32() != 1) return false;
  sU32 count = s.ReadU32();
  // The limit is tested before the multiplication, so a huge count can neither overflow it nor
  // start a long loop.
  if (s.Failed() || count > sU32(IndexMax) || !s.Has(sInt(count) * 4)) return false;
  for (sU32 i = 0; i < count; i++) {
    sInt index = s.ReadS32();
    // An empty slot reads back as an empty slot; an index outside the table rejects the file.
    if (index == -1) {
      Set(Count, nullptr);
      continue;
    }
    if (!sTheBroker || index < 0 || index >= sTheBroker->SavedCount) return false;
    sObject* o = sTheBroker->GetSaved(index);
    if (!o) return false;
    PushBack(o);
    // Drops the reference GetSaved added, leaving the one the list holds.
    o->Release();
  }
  return true;
}

sBool sList::Write(sStream& s) {
  s.WriteU32(1);
  s.WriteS32(Count);
  // Items must be registered by now: one without an index is written as -1 and reads back as an
  // empty slot.
  for (sInt i = 0; i < Count; i++) s.WriteS32(Items[i] ? Items[i]->SaveIndex : -1);
  return true;
}
