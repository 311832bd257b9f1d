// Object base, the broker (class registry, live objects, object files), the stream cursor, names and lists.
#pragma once

#include "base/_types.hpp"

class sObject;
class sBroker;

// ---- stream cursor ----
// A cursor over one memory buffer. Words are little-endian 32-bit; every record keeps the cursor 4-byte
// aligned. The cursor knows the end of its buffer: a read or write that would pass it does nothing, marks the
// cursor failed and reads as zero. The mark is sticky, so a reader may check it once at the end of a record.
class sStream {
 public:
  sStream() = default;
  sStream(const void* data, sInt bytes);  // read-only: writes fail
  sStream(void* data, sInt bytes);        // read and write

  sU32 ReadU32();
  sS32 ReadS32() { return sS32(ReadU32()); }
  sF32 ReadF32();
  sU32 PeekU32() const;                    // the next word without moving; 0 past the end
  void ReadBytes(void* dst, sInt bytes);   // exactly that many bytes (dst zero-filled on failure)
  void Skip(sInt bytes);
  void SkipPad();                          // forward to the next multiple of 4
  // A zero-terminated text stored at the cursor, padded to the next multiple of 4 bytes. Returns a pointer
  // into the buffer and moves past the text and its padding; null (and failed) when no terminator comes
  // before the end of the buffer.
  const sChar* ReadText();

  void WriteU32(sU32 v);
  void WriteS32(sS32 v) { WriteU32(sU32(v)); }
  void WriteF32(sF32 v);
  void WriteBytes(const void* src, sInt bytes);
  void WritePad();                         // zero bytes up to the next multiple of 4
  void PatchU32(sInt pos, sU32 v);         // overwrites a word written earlier at byte position pos

  sBool Failed() const { return failed_; }
  sBool Ok() const { return !failed_; }
  void Fail() { failed_ = true; }          // a reader marks a malformed record
  sBool Has(sInt bytes) const { return bytes >= 0 && bytes <= Left(); }
  sInt Pos() const { return pos_; }
  sInt Size() const { return size_; }
  sInt Left() const { return size_ - pos_; }
  const sU8* Data() const { return data_; }
  const sU8* Ptr() const { return data_ + pos_; }

 private:
  sBool Take(sInt bytes);  // checks room for a read
  sU8* Put(sInt bytes);    // checks room for a write; null when none

  const sU8* data_ = nullptr;
  sU8* wdata_ = nullptr;   // null for a read-only cursor
  sInt size_ = 0;
  sInt pos_ = 0;
  sBool failed_ = false;
};

// The padded text form: zero-terminated, zero bytes up to the next multiple of 4 (a text of length n takes
// ((n + 4) / 4) x 4 bytes).
void sWriteString(sStream& s, const sChar* text);
// Copies at most limit bytes including the terminator and always moves over the whole stored text. Returns
// false (dst empty, cursor failed) for a text without terminator before the end of the buffer.
sBool sReadString(sStream& s, sChar* dst, sInt limit);

// Guard block: 0x3C3C3C3C, id, count (1..max), payload length n in words, n payload words, 0x3E3E3E3E.
constexpr sU32 sGUARD_OPEN = 0x3C3C3C3C;
constexpr sU32 sGUARD_CLOSE = 0x3E3E3E3E;
// Returns the count word, or 0 when the block is not well formed (the cursor then does not move). On success
// the cursor stands at the first payload word.
sInt sCheckGuardBlock(sStream& s, sU32 id, sInt maxCount);
// Writing a guard block: Begin writes the head and returns a mark, End fills in the payload length and
// writes the closing word.
sInt sBeginGuardBlock(sStream& s, sU32 id, sInt count);
void sEndGuardBlock(sStream& s, sInt mark);

// ---- object references in records ----
// A reference is stored as the object's save index, -1 for none.
void sWriteRef(const sObject* obj, sStream& s);
// Reads a save index: -1 gives null; an index of the current load's table gives the object with one new
// reference. Any other index, or an object of another class than T, gives null and marks the cursor failed.
sObject* sReadRefObject(sStream& s);
template <class T>
void sReadRef(T*& ref, sStream& s);

// ---- field descriptions (the editing interface of slots 9 to 11) ----
// One 60-byte entry of a field-description list; a list ends with an entry of kind 0.
struct sFieldDesc {
  sInt Kind;             // 0 end of list, 5 text, 9 action
  sU32 Word1, Word2;     // 0
  const sChar* Label;
  sInt Size;             // text capacity for kind 5
  sU32 Word5;            // 0
  sU32 Word6;            // 1
  sF32 Float7;           // 0.0
  const sChar* Default;  // default text
  sU32 Words[6];         // 0
};
constexpr sInt sFIELD_END = 0;
constexpr sInt sFIELD_TEXT = 5;
constexpr sInt sFIELD_ACTION = 9;

// ---- object base ----
constexpr sU32 sCID_NULL = sMakeId("NULL");
constexpr sU32 sCID_NAME = sMakeId("NAME");
constexpr sU32 sCID_LIST = sMakeId("LIST");
constexpr sU32 sCID_BMAP = sMakeId("BMAP");

// Every persistent or shared object. Starts with one reference, held by its creator; Release at 0 deletes.
// Objects made with new are released, never deleted; an object on the stack or inside another is destroyed
// by its scope and must not be released to 0. The broker of the run enters every object in its list of live
// objects; an object made while there is no broker is not tracked.
class sObject {
 public:
  sObject();
  virtual ~sObject();                                       // slot 0
  virtual sU32 GetClassId() const;                          // slot 1: "NULL"
  virtual sObject* New() const;                             // slot 2: a new object of the same class
  virtual void Copy(sObject* source);                       // slot 3: nothing
  virtual void Register();                                  // slot 4: enters the save table once
  virtual sBool Read(sStream& s);                           // slot 5: version word, true when 1
  virtual sBool Write(sStream& s);                          // slot 6: version word 1
  virtual const sChar* GetName() const;                     // slot 7: null
  virtual sInt Compare(sObject* other) const;               // slot 8: 0
  virtual sInt GetFieldCount() const;                       // slot 9: 0
  virtual const sFieldDesc* GetField(sInt index) const;     // slot 10: null
  virtual sBool SetField(sInt index, const void* value);    // slot 11: false (text fields take a sChar*)

  void AddRef() { RefCount++; }
  void Release();  // asserts a count of at least 1; deletes at 0

  sObject(const sObject&) = delete;
  sObject& operator=(const sObject&) = delete;

  sInt RefCount = 1;
  sInt SaveIndex = -1;  // position in the save table during a save, else -1
  sInt BrokerSlot = -1; // position in the broker's Objects, -1 when not entered

  // Prints the four letters of a class id (lowest byte first) into buf[5].
  static const sChar* IdText(sU32 id, sChar* buf);
};

// Releases the object in the variable and clears it; nothing for null.
template <class T>
inline void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
// Releases the object without clearing the variable.
template <class T>
inline void sReleaseRef(T*& p) {
  p->Release();
}

// Shared empty bodies for default slots.
void sNoOp1(void*);
void sNoOp();
sInt sReturnZero();
void* sReturnNull();
sBool sReturnFalse();

// ---- broker ----
// The one registry of the run: live objects, class prototypes, and the save table of object files.
class sBroker {
 public:
  static constexpr sInt ObjectMax = 32768;
  static constexpr sInt ClassMax = 64;
  static constexpr sInt SavedMax = 32768;
  static constexpr sU32 FileMagic = 0xDEADBEEF;
  static constexpr sU32 FileEnd = 0xBADC0DED;
  static constexpr sU32 BareBitmapEnd = 0x70616D62;  // "bmap"

  // Makes this the broker of the run (sTheBroker) when there is none yet.
  sBroker();
  // Releases the prototypes and what is left in the save table, logs every object still alive.
  ~sBroker();
  sBroker(const sBroker&) = delete;
  sBroker& operator=(const sBroker&) = delete;

  void AddClass(sObject* prototype);       // the broker takes the creator's reference
  sObject* FindClass(sU32 id);             // fatal when unknown
  sObject* Create(sU32 id);                // fatal when unknown; one reference for the caller
  void AddObject(sObject* obj);
  void RemoveObject(sObject* obj);
  sInt AddSaved(sObject* obj);             // takes a reference, returns the index
  // One new reference; -1 gives null; other bad indices assert. While Load reads an object, a reference that
  // would close a cycle (an object holding itself, directly or through others, could never be freed) gives
  // null with a log line, and the file is refused.
  sObject* GetSaved(sInt index);
  void ResetSaveIndices();

  // Writes the root's tree as an object file image; true when every Write succeeded and it fitted.
  sBool Save(sStream& s, sObject* root);
  // Reads an object file image (or a bare "BMAP" image). With a root, object 0 is read into it. Returns the
  // root object, with one reference for the caller when the broker created it, or null.
  sObject* Load(sStream& s, sObject* root = nullptr);
  // Save into a buffer of bufferSize bytes (Scratch when big enough) and store it with sSaveFile.
  sBool SaveFile(const sChar* name, sObject* root, sInt bufferSize);
  // Load a file through sLoadFile (packfiles, or disk with a leading "$").
  sObject* LoadFile(const sChar* name, sObject* root = nullptr);

  // Writes the report of unreleased objects through sLog; returns how many there are (prototypes count).
  sInt ReportUnreleased() const;

  sObject** Objects = nullptr;
  sInt ObjectCount = 0;
  sObject** Classes = nullptr;
  sInt ClassCount = 0;
  sObject** Saved = nullptr;
  sInt SavedCount = 0;
  sU8* Scratch = nullptr;  // optional work buffer for SaveFile, owned; see SetScratch
  sInt ScratchSize = 0;

  // Gives the broker a work buffer of that size for SaveFile (0 frees it).
  void SetScratch(sInt size);

 private:
  struct LoadGraph;
  void ClearSaved();
  sBool AcceptReference(sInt index);
  LoadGraph* Graph = nullptr;  // references among the objects of the load in progress
};

// The broker of the run; null before start-up made one and after it is destroyed.
extern sBroker* sTheBroker;

// ---- named object ----
class sName : public sObject {
 public:
  sName();
  ~sName() override;
  void SetName(const sChar* text);

  sU32 GetClassId() const override;  // "NAME"
  sObject* New() const override;
  void Copy(sObject* source) override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;
  const sChar* GetName() const override;
  sInt Compare(sObject* other) const override;
  sInt GetFieldCount() const override;
  const sFieldDesc* GetField(sInt index) const override;
  sBool SetField(sInt index, const void* value) override;

  sChar* Name = nullptr;
  sInt NameCapacity = 0;
  sU32 Extra = 0;
};

// ---- object list ----
class sList : public sObject {
 public:
  static constexpr sInt IndexMax = 65536;

  sList();
  ~sList() override;

  sObject* Get(sInt index);               // one new reference; null for an empty slot
  void Set(sInt index, sObject* obj);     // grows as needed; obj may be null
  void Insert(sInt index, sObject* obj);  // 0..Count; obj not null
  void PushFront(sObject* obj) { Insert(0, obj); }
  void PushBack(sObject* obj) { Insert(Count, obj); }
  void RemoveAll(sObject* obj);
  sInt IndexOf(sObject* obj);
  void Clear();

  sU32 GetClassId() const override;  // "LIST"
  sObject* New() const override;
  void Copy(sObject* source) override;
  void Register() override;
  sBool Read(sStream& s) override;
  sBool Write(sStream& s) override;

  sInt Count = 0;
  sInt Capacity = 0;
  sObject** Items = nullptr;

 private:
  void Grow(sInt slots);
};

template <class T>
void sReadRef(T*& ref, sStream& s) {
  ref = nullptr;
  sObject* obj = sReadRefObject(s);
  if (!obj) return;
  ref = dynamic_cast<T*>(obj);
  if (!ref) {
    obj->Release();
    s.Fail();
  }
}
