// Object base, broker, object files, names, lists and the stream cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/_bitmap.hpp"
#include "base/_object.hpp"
#include "tests/support/broker_scope.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Bytes = std::vector<sU8>;

// An object file runs: kMagic, version 1, object count, a zero word, one class id per object, the
// records in the same order, kEnd.
constexpr sU32 kMagic = 0xDEADBEEF, kEnd = 0xBADC0DED;
// These must stand ahead of kListWithName, whose initialiser uses them: globals of one file are
// initialised in the order of their definition.
const sU32 LIST = sMakeId("LIST"), NAME = sMakeId("NAME"), BMAP = sMakeId("BMAP");

// Writes each word lowest byte first, so 0x00636261 becomes the bytes 'a', 'b', 'c', 0, a
// terminated text in one word.
Bytes Words(std::initializer_list<sU32> words) {
  Bytes b;
  for (sU32 w : words)
    for (int i = 0; i < 4; i++) b.push_back(sU8(w >> (8 * i)));
  return b;
}

// A list holding one name "abc", as the broker writes it.
const Bytes kListWithName = Words({kMagic, 1, 2, 0, LIST, NAME,   // header, class table
                                   LIST, 1, 1, 1,                 // list: version, count, index 1
                                   NAME, 1, 0, 0x00636261,        // name: version, extra, "abc"
                                   kEnd});

// Loads from a heap copy of exactly the file's size, so that any read past the end is caught.
sObject* LoadBytes(const Bytes& file, sObject* root = nullptr) {
  std::unique_ptr<sU8[]> copy(new sU8[file.size()]);
  for (size_t i = 0; i < file.size(); i++) copy[i] = file[i];
  // The cast to const void* selects the read-only stream; SaveBytes passes a plain void* to get a
  // writable one.
  sStream s(static_cast<const void*>(copy.get()), sInt(file.size()));
  // The copy is freed on return, so loaded objects must not keep pointers into the file's bytes.
  return sTheBroker->Load(s, root);
}

Bytes SaveBytes(sObject* root, bool* ok = nullptr) {
  Bytes buf(4096);
  sStream s(static_cast<void*>(buf.data()), sInt(buf.size()));
  bool result = sTheBroker->Save(s, root);
  if (ok) *ok = result;
  // Cuts the buffer to what was written, also after a failed Save, so that a test can inspect the
  // partial output.
  buf.resize(size_t(s.Pos()));
  return buf;
}

// The caller owns the one reference of the new name and must release it, even after putting it
// into a list, which takes its own.
sName* NewName(const char* text, sU32 extra = 0) {
  sName* n = new sName;
  n->SetName(text);
  n->Extra = extra;
  return n;
}

std::string NameAt(sList* list, sInt i) {
  sObject* o = list->Get(i);
  std::string s = o && o->GetName() ? o->GetName() : "";
  // Get hands out a reference of its own, so it is given back here. An empty slot and an object
  // without a name both end up as "".
  SafeRelease(o);
  return s;
}

// ---- object base and reference counting ----

TEST(Object, ReferenceCountingAndLiveObjects) {
  // The scope comes first because objects enter themselves with the current broker when created;
  // Live counts those entries.
  lark_test::BrokerScope scope;
  sObject* o = new sObject;
  EXPECT_EQ(o->RefCount, 1);
  // -1 marks an object that has no place in the broker's save table.
  EXPECT_EQ(o->SaveIndex, -1);
  EXPECT_EQ(o->GetClassId(), sMakeId("NULL"));
  EXPECT_EQ(scope.Live(), 1);
  o->AddRef();
  o->Release();
  EXPECT_EQ(scope.Live(), 1);
  SafeRelease(o);
  // SafeRelease clears the caller's pointer as well, which is what makes the second call harmless.
  EXPECT_EQ(o, nullptr);
  SafeRelease(o);  // null: nothing
  EXPECT_EQ(scope.Live(), 0);
  {
    sName onStack;  // entered and removed by its scope
    EXPECT_EQ(scope.Live(), 1);
  }
  EXPECT_EQ(scope.Live(), 0);
}

TEST(Object, CreateFindsPrototypesByClassId) {
  lark_test::BrokerScope scope;
  sObject* list = scope.Broker().Create(LIST);
  EXPECT_EQ(list->GetClassId(), LIST);
  EXPECT_EQ(list->RefCount, 1);
  // FindClass gives the registered prototype itself, and no release follows. Create gives a new
  // object whose single reference belongs to the caller.
  EXPECT_EQ(scope.Broker().FindClass(NAME)->GetClassId(), NAME);
  list->Release();
}

TEST(Object, UnreleasedObjectsAreReported) {
  lark_test::BrokerScope scope;
  sName* leak = NewName("hill");
  leak->AddRef();
  sList* alsoLeaked = new sList;
  // Finish ends the broker early and returns its report. A line holds class id, reference count
  // and name; the list has no name, hence the empty brackets.
  std::string report = scope.Finish();
  EXPECT_EQ(report.find("sBroker: unreleased objects:\n"), 0u);
  EXPECT_NE(report.find(" NAME (2)(hill)\n"), std::string::npos) << report;
  EXPECT_NE(report.find(" LIST (1)()\n"), std::string::npos) << report;
  // The objects outlive the broker untracked; free them without one.
  leak->Release();
  leak->Release();
  alsoLeaked->Release();
}

TEST(ObjectDeathTest, BrokerLimitsAndMisuseAreFatal) {
  // The scope already holds classes such as LIST and NAME, so adding ClassMax more must run over
  // the limit.
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        for (int i = 0; i < sBroker::ClassMax; i++) scope.AddClass(new sObject);
      },
      testing::ExitedWithCode(1), "sBroker: too many Classes");
  // The <= creates ObjectMax + 1 objects, so the limit is passed even if nothing else is
  // registered.
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        for (int i = 0; i <= sBroker::ObjectMax; i++) new sObject;
      },
      testing::ExitedWithCode(1), "sBroker: too many Objects");
  // This message prints the class id as a hex number: 4c4c554e is "NULL" with its first letter in
  // the lowest byte.
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        sObject* o = new sObject;
        scope.Broker().RemoveObject(o);
        scope.Broker().RemoveObject(o);
      },
      testing::ExitedWithCode(1), "sBroker: Object 4c4c554e already freed");
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        scope.Broker().Create(sMakeId("ABCD"));
      },
      testing::ExitedWithCode(1), "sBroker: Class ABCD not found");
  // Releasing at a count of 0 must stop the program instead of letting the count go below zero.
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        sObject o;
        o.RefCount = 0;
        o.Release();
      },
      testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        scope.Broker().GetSaved(0);
      },
      testing::ExitedWithCode(1), "Assertion");
}

// ---- object files ----

TEST(ObjectFile, GoldenListWithNameLoadsAndSavesByteForByte) {
  lark_test::BrokerScope scope;
  sObject* root = LoadBytes(kListWithName);
  ASSERT_NE(root, nullptr);
  sList* list = dynamic_cast<sList*>(root);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->RefCount, 1);
  ASSERT_EQ(list->Count, 1);
  EXPECT_EQ(list->Items[0]->RefCount, 1);  // held by the list only
  EXPECT_EQ(NameAt(list, 0), "abc");
  EXPECT_EQ(scope.Live(), 2);
  // Load fills the save table to resolve indices and must empty it again. References left in it
  // would keep the counts above 1.
  EXPECT_EQ(scope.Broker().SavedCount, 0);

  bool ok = false;
  EXPECT_EQ(SaveBytes(list, &ok), kListWithName);
  EXPECT_TRUE(ok);
  EXPECT_EQ(list->RefCount, 1);
  EXPECT_EQ(scope.Broker().SavedCount, 0);
  list->Release();
}

TEST(ObjectFile, TreeRoundTripKeepsSharedObjectsAndOrder) {
  lark_test::BrokerScope scope;
  sList* root = new sList;
  sList* inner = new sList;
  sName* shared = NewName("shared", 7);
  sName* other = NewName("a name longer than thirty-two characters", 0xCAFE);
  inner->PushBack(other);
  // "shared" is referred to three times in the tree, twice from root and once from inner, while
  // the file should store it once.
  inner->PushBack(shared);
  root->PushBack(shared);
  root->PushBack(inner);
  root->PushBack(shared);
  SafeRelease(shared);
  SafeRelease(other);
  SafeRelease(inner);

  Bytes file = SaveBytes(root);
  // Register order: root, shared, inner, other.
  ASSERT_GE(file.size(), 32u);
  // Bytes 8 to 32 are the words after magic and version: count 4, the zero, and four class ids.
  // "shared" has a single entry despite its three slots.
  EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 32), Words({4, 0, LIST, NAME, LIST, NAME}));
  // Frees the whole tree, as the test has already given back its own references, so what is loaded
  // next can only come from the file.
  root->Release();
  EXPECT_EQ(scope.Live(), 0);

  sList* back = dynamic_cast<sList*>(LoadBytes(file));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Count, 3);
  EXPECT_EQ(back->Items[0], back->Items[2]);
  // Two slots of the root and one of the inner list; the save table's own reference must be gone
  // by now.
  EXPECT_EQ(back->Items[0]->RefCount, 3);
  sList* in = dynamic_cast<sList*>(back->Items[1]);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(in->Count, 2);
  EXPECT_EQ(in->Items[1], back->Items[0]);
  EXPECT_EQ(NameAt(in, 0), "a name longer than thirty-two characters");
  EXPECT_EQ(static_cast<sName*>(in->Items[0])->Extra, 0xCAFEu);
  EXPECT_EQ(static_cast<sName*>(back->Items[0])->Extra, 7u);
  EXPECT_EQ(scope.Live(), 4);
  back->Release();
}

TEST(ObjectFile, LoadIntoAGivenRootKeepsTheCallersObject) {
  lark_test::BrokerScope scope;
  sList* mine = new sList;
  mine->AddRef();  // two references of the caller
  // Load fills the caller's object and returns the same pointer without adding a reference, so the
  // count stays at 2 and the result needs no extra release.
  EXPECT_EQ(LoadBytes(kListWithName, mine), mine);
  EXPECT_EQ(mine->RefCount, 2);
  EXPECT_EQ(NameAt(mine, 0), "abc");

  // A root of another class fails silently and leaves the root untouched.
  sName* wrong = NewName("keep");
  lark_test::LogCapture log;
  EXPECT_EQ(LoadBytes(kListWithName, wrong), nullptr);
  EXPECT_EQ(wrong->RefCount, 1);
  EXPECT_STREQ(wrong->GetName(), "keep");
  // A wrong root class is reported by the null result alone, with no message in the log.
  EXPECT_EQ(log.Text(), "");
  wrong->Release();
  mine->Release();
  mine->Release();
}

TEST(ObjectFile, RejectedFilesLeaveNothingAlive) {
  struct Case {
    const char* what;
    Bytes file;
    // The complete expected log text; "" means that the file is refused without a message.
    const char* log;
  };
  Bytes badEnd = kListWithName;
  // The last byte is the top byte of the end word, so this turns 0xBADC0DED into 0xBBDC0DED and
  // leaves the records intact.
  badEnd[badEnd.size() - 1] ^= 1;
  // Indices may point forward to objects whose records come later, so a cycle shows only at the
  // reference that closes it. With three lists, object 0 names 1, 1 names 2, and 2 names 0; the
  // error appears while object 2 is read.
  const Case cases[] = {
      {"bad end word", badEnd, ""},
      {"bad magic", Words({0xDEADBEEE, 1, 1, 0, NAME, NAME, 1, 0, 0, kEnd}), ""},
      {"bad version", Words({kMagic, 2, 1, 0, NAME, NAME, 1, 0, 0, kEnd}), ""},
      {"record of another class", Words({kMagic, 1, 2, 0, LIST, NAME, LIST, 1, 1, 1, LIST, 1, 0, kEnd}),
       "<LIST>broker type error \n"},
      {"record version", Words({kMagic, 1, 1, 0, NAME, NAME, 2, 0, 0, kEnd}), "broker read error <NAME>\n"},
      {"list index past the table", Words({kMagic, 1, 1, 0, LIST, LIST, 1, 1, 5, kEnd}),
       "broker read error <LIST>\n"},
      {"list count past the end", Words({kMagic, 1, 1, 0, LIST, LIST, 1, 0x7fffffff, kEnd}),
       "broker read error <LIST>\n"},
      {"unterminated name", Words({kMagic, 1, 1, 0, NAME, NAME, 1, 0, 0x61616161, 0x61616161}),
       "broker read error <NAME>\n"},
      {"object count past the end", Words({kMagic, 1, 1000, 0, LIST, LIST, 1, 0, kEnd}), ""},
      {"object count past the table's limit", Words({kMagic, 1, 40000, 0, LIST, LIST, 1, 0, kEnd}), ""},
      {"no objects", Words({kMagic, 1, 0, 0, kEnd}), ""},
      // A reference cycle could never be freed.
      {"list holding itself", Words({kMagic, 1, 1, 0, LIST, LIST, 1, 1, 0, kEnd}),
       "broker read error: object 0 refers to object 0, which holds it\nbroker read error <LIST>\n"},
      {"two lists holding each other", Words({kMagic, 1, 2, 0, LIST, LIST, LIST, 1, 1, 1, LIST, 1, 1, 0, kEnd}),
       "broker read error: object 1 refers to object 0, which holds it\nbroker read error <LIST>\n"},
      {"cycle through three lists",
       Words({kMagic, 1, 3, 0, LIST, LIST, LIST, LIST, 1, 1, 1, LIST, 1, 1, 2, LIST, 1, 2, sU32(-1), 0, kEnd}),
       "broker read error: object 2 refers to object 0, which holds it\nbroker read error <LIST>\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new broker for each file, so objects left over from one case cannot hide in the counts of
    // the next.
    lark_test::BrokerScope scope;
    lark_test::LogCapture log;
    EXPECT_EQ(LoadBytes(c.file), nullptr);
    EXPECT_EQ(log.Text(), c.log);
    // Objects created before the error was found must be freed as well, including those already
    // held by a half-read list.
    EXPECT_EQ(scope.Live(), 0);
    EXPECT_EQ(scope.Broker().SavedCount, 0);
  }
}

TEST(ObjectFile, EveryTruncationIsRejectedInsideTheBuffer) {
  lark_test::BrokerScope scope;
  lark_test::LogCapture log;
  // Tries lengths 0 to 59 of the 60-byte file, so cuts fall inside words as well as between them.
  for (size_t n = 0; n < kListWithName.size(); n++) {
    Bytes cut(kListWithName.begin(), kListWithName.begin() + long(n));
    EXPECT_EQ(LoadBytes(cut), nullptr) << n << " bytes";
    EXPECT_EQ(scope.Live(), 0);
  }
}

TEST(ObjectFileDeathTest, UnknownClassAndHugeCountAreFatal) {
  // An unknown class id ends the program, unlike the damaged files above, for which Load returns
  // null.
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        LoadBytes(Words({kMagic, 1, 1, 0, sMakeId("MO3D"), sMakeId("MO3D"), 1, kEnd}));
      },
      testing::ExitedWithCode(1), "sBroker: Class MO3D not found");
  // The padding gives 8 bytes per object plus an end word, so the count of 32769 is not refused as
  // too large for the file, and loading gets as far as the fatal check. The count of 40000 among
  // the rejected files comes without such padding.
  EXPECT_EXIT(
      {
        lark_test::BrokerScope scope;
        Bytes big = Words({kMagic, 1, 32769, 0});
        big.resize(big.size() + 32769 * 8 + 4);
        LoadBytes(big);
      },
      testing::ExitedWithCode(1), "Assertion");
}

// A stand-in image class: reads the bare form "BMAP", version 1, zero, width, height, pitch, format, zero,
// pixels, "bmap".
class FakeBitmap : public sObject {
 public:
  sU32 GetClassId() const override { return sMakeId("BMAP"); }
  sObject* New() const override { return new FakeBitmap; }
  sBool Read(sStream& s) override {
    // Looks at the id without moving, so the cursor stays at the start of the record when the
    // class does not match.
    if (s.PeekU32() != sMakeId("BMAP")) return false;
    s.Skip(4);
    // The || keeps the order of the two reads: the version first, then the zero word. A wrong
    // version ends the read before the second word is taken.
    if (s.ReadU32() != 1 || s.ReadU32() != 0) return false;
    Width = s.ReadS32();
    Height = s.ReadS32();
    sInt pitch = s.ReadS32();
    // These two words, format and zero, are read only to move past them.
    s.ReadU32();
    s.ReadU32();
    if (pitch < 0 || Height < 0 || !s.Has(pitch * Height)) return false;
    // In the test file a pitch of 8 and a height of 2 skip 16 bytes, the four pixel words.
    s.Skip(pitch * Height);
    // The closing word is part of the image. Reading past the end of a stream gives 0, so a file
    // cut off here fails too.
    return s.ReadU32() == sBroker::BareBitmapEnd;
  }
  sInt Width = 0, Height = 0;
};

TEST(ObjectFile, BareBitmapFileLoadsAsOneImage) {
  lark_test::BrokerScope scope;
  scope.AddClass(new FakeBitmap);
  const Bytes bare = Words({BMAP, 1, 0, 2, 2, 8, 5, 0, 0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff,
                            sBroker::BareBitmapEnd});
  // The bytes have no kMagic header and no class table; Load has to recognise the form by its
  // first word, BMAP.
  sObject* img = LoadBytes(bare);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->RefCount, 1);
  EXPECT_EQ(static_cast<FakeBitmap*>(img)->Width, 2);
  img->Release();

  // A broken image is not handed out as a loaded one.
  Bytes broken = bare;
  // Removes just the closing word. Width, height and pixels are still complete, so only the result
  // of Read tells that the image is broken.
  broken.resize(bare.size() - 4);
  lark_test::LogCapture log;
  EXPECT_EQ(LoadBytes(broken), nullptr);
  EXPECT_EQ(log.Text(), "broker read error <BMAP>\n");
}

TEST(ObjectFile, BareBitmapFileLoadsIntoTheImageClass) {
  lark_test::BrokerScope scope;
  scope.AddClass(new sBitmap);
  const Bytes bare = Words({BMAP, 1, 0, 2, 2, 8, 5, 0, 0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff,
                            sBroker::BareBitmapEnd});
  // Runs the same bytes through sBitmap. The dynamic_cast turns both a failed load and an object
  // of another class into null for the check below.
  sBitmap* img = dynamic_cast<sBitmap*>(LoadBytes(bare));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->Width, 2);
  EXPECT_EQ(img->RefCount, 1);
  img->Release();
}

// An object whose Write fails.
class FailingWriter : public sObject {
 public:
  sObject* New() const override { return new FailingWriter; }
  // Writes one recognisable word before failing, so the test can see how far Save got. The class
  // keeps the base's id "NULL", and Save puts that id in front of this word.
  sBool Write(sStream& s) override {
    s.WriteU32(0x11111111);
    return false;
  }
};

TEST(ObjectFile, SaveStopsAtAFailedWriteAndWhenTheBufferIsFull) {
  lark_test::BrokerScope scope;
  sList* root = new sList;
  sObject* bad = new FailingWriter;
  sName* after = NewName("after");
  root->PushBack(bad);
  root->PushBack(after);
  bool ok = true;
  Bytes file = SaveBytes(root, &ok);
  EXPECT_FALSE(ok);
  // Header, 3 class words, the list's record, the failed object's word, then the end word at once.
  EXPECT_EQ(Bytes(file.end() - 12, file.end()), Words({sMakeId("NULL"), 0x11111111, kEnd}));
  // Takes the failing object out of the list, so that the next Save gives a complete image for the
  // size loop to measure against.
  root->RemoveAll(bad);
  bad->Release();

  // Every buffer too small for the image reports failure and writes nothing past its end.
  Bytes full = SaveBytes(root);
  // Covers each size from 0 up to one byte short of the full image, so the end is met in the
  // header, the table and the records.
  for (size_t n = 0; n < full.size(); n++) {
    Bytes buf(n);
    sStream s(static_cast<void*>(buf.data()), sInt(n));
    EXPECT_FALSE(sTheBroker->Save(s, root)) << n;
    EXPECT_LE(s.Pos(), sInt(n));
  }
  // The failed saves must have given back their references too, or root could not be freed below.
  EXPECT_EQ(root->RefCount, 1);
  EXPECT_EQ(scope.Broker().SavedCount, 0);
  after->Release();
  root->Release();
}

TEST(ObjectFile, SaveFileAndLoadFileOnDisk) {
  lark_test::BrokerScope scope;
  lark_test::ScratchDir dir("objfile");
  std::string path = dir.File("names.scl");
  std::string disk = "$" + path;  // loads from disk, not the packfiles
  sList* root = new sList;
  sName* n = NewName("abc");
  root->PushBack(n);
  n->Release();
  EXPECT_TRUE(scope.Broker().SaveFile(path.c_str(), root, 4096));
  scope.Broker().SetScratch(64);  // big enough: the work buffer is used
  // The list with one name takes 60 bytes, so 64 leaves the spare room that SaveFile asks for.
  EXPECT_TRUE(scope.Broker().SaveFile(path.c_str(), root, 64));

  sObject* back = scope.Broker().LoadFile(disk.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(NameAt(static_cast<sList*>(back), 0), "abc");
  back->Release();

  // A failed Write stores nothing and keeps the previous file.
  sObject* bad = new FailingWriter;
  root->PushBack(bad);
  bad->Release();
  // The root now holds two entries, so the Count of 1 read back below proves that the file on disk
  // is still the earlier one.
  EXPECT_FALSE(scope.Broker().SaveFile(path.c_str(), root, 4096));
  back = scope.Broker().LoadFile(disk.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(static_cast<sList*>(back)->Count, 1);
  back->Release();
  root->Release();

  lark_test::LogCapture log;
  EXPECT_EQ(scope.Broker().LoadFile(("$" + dir.File("missing.scl")).c_str()), nullptr);
}

// The name alone takes ten words: four of header, one class id, four of record and the end word.
// At 40 bytes the buffer is exactly full, which SaveFile treats as too small; 44 is the next whole
// word.
TEST(ObjectFileDeathTest, SaveFileBufferMustHaveRoomToSpare) {
  lark_test::BrokerScope scope;
  lark_test::ScratchDir dir("objfile-small");
  std::string path = dir.File("x.scl");
  sName* n = NewName("abc");
  // The image is 40 bytes: a buffer of exactly that size is too small.
  EXPECT_EXIT(scope.Broker().SaveFile(path.c_str(), n, 40), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(scope.Broker().SaveFile(path.c_str(), n, 20), testing::ExitedWithCode(1), "Assertion");
  EXPECT_TRUE(scope.Broker().SaveFile(path.c_str(), n, 44));
  n->Release();
}

// ---- lists ----

TEST(List, SetGrowsAndLeavesEmptySlots) {
  lark_test::BrokerScope scope;
  sList* list = new sList;
  EXPECT_EQ(list->Capacity, 16);
  sName* x = NewName("x");
  list->Set(40, x);
  // The new capacity is the index 40 plus 16, while Count becomes 41, just enough to include the
  // slot.
  EXPECT_EQ(list->Capacity, 56);
  EXPECT_EQ(list->Count, 41);
  for (int i = 0; i < 40; i++) EXPECT_EQ(list->Get(i), nullptr);
  EXPECT_EQ(x->RefCount, 2);
  // The old entry and the new one are the same object here, so the exchange must not let its count
  // drop to 0 on the way.
  list->Set(40, x);  // same object again keeps one reference for the slot
  EXPECT_EQ(x->RefCount, 2);
  // Storing null past the end still lengthens the list, giving 42 slots of which 41 are empty.
  // RemoveAll(nullptr) then moves x down to index 0.
  list->Set(41, nullptr);
  list->RemoveAll(nullptr);  // drops the empty slots only
  EXPECT_EQ(list->Count, 1);
  EXPECT_EQ(list->Items[0], x);
  EXPECT_EQ(x->RefCount, 2);
  list->Set(0, nullptr);
  EXPECT_EQ(x->RefCount, 1);
  x->Release();
  list->Release();
}

TEST(List, InsertRemoveIndexOfCopyAndClear) {
  lark_test::BrokerScope scope;
  sList* list = new sList;
  sName* a = NewName("a");
  sName* b = NewName("b");
  sName* c = NewName("c");
  list->PushBack(a);
  list->PushBack(b);
  list->PushFront(c);
  // The list goes from a b to c a b by PushFront, and Insert at 2 pushes b back by one.
  list->Insert(2, a);
  // c a a b
  EXPECT_EQ(NameAt(list, 0) + NameAt(list, 1) + NameAt(list, 2) + NameAt(list, 3), "caab");
  EXPECT_EQ(list->IndexOf(a), 1);
  EXPECT_EQ(list->IndexOf(list), -1);
  EXPECT_EQ(a->RefCount, 3);
  list->RemoveAll(a);
  EXPECT_EQ(list->Count, 2);
  // Both slots holding a gave back their references, so the test's own remains and a can still be
  // used below.
  EXPECT_EQ(a->RefCount, 1);
  EXPECT_EQ(NameAt(list, 1), "b");

  sList* copy = new sList;
  copy->PushBack(a);
  // The copy goes from a to a c b. The entries are shared, not duplicated, so b is now held by the
  // test, list and copy.
  copy->Copy(list);  // appends
  EXPECT_EQ(copy->Count, 3);
  EXPECT_EQ(NameAt(copy, 2), "b");
  EXPECT_EQ(b->RefCount, 3);
  copy->Set(4, nullptr);
  // Slots 3 and 4 are empty, so Count is 5 and becomes 10. The length has to be taken before
  // appending, or the loop would chase its own end. Slot 8 repeats slot 3, and slot 7 repeats slot
  // 2, which holds b.
  copy->Copy(copy);  // onto itself: doubles once, empty slots included
  EXPECT_EQ(copy->Count, 10);
  EXPECT_EQ(copy->Items[8], nullptr);
  EXPECT_EQ(NameAt(copy, 7), "b");
  copy->Clear();
  EXPECT_EQ(copy->Count, 0);
  // Clear also goes back to the starting capacity, besides releasing the entries.
  EXPECT_EQ(copy->Capacity, 16);
  EXPECT_EQ(b->RefCount, 2);
  // The casts give the braces one common element type, without which the loop does not compile.
  for (sObject* o : {static_cast<sObject*>(a), static_cast<sObject*>(b), static_cast<sObject*>(c),
                     static_cast<sObject*>(list), static_cast<sObject*>(copy)})
    o->Release();
}

TEST(List, AnEmptySlotIsWrittenAsMinusOneAndReadsBackEmpty) {
  lark_test::BrokerScope scope;
  sList* list = new sList;
  sName* n = NewName("abc");
  list->Set(1, n);
  n->Release();
  // The empty slot is the index -1 and gets no entry in the class table, so the object count is 2
  // although the list has two slots and is itself an object.
  const Bytes golden = Words({kMagic, 1, 2, 0, LIST, NAME, LIST, 1, 2, sU32(-1), 1, NAME, 1, 0, 0x00636261, kEnd});
  EXPECT_EQ(SaveBytes(list), golden);
  list->Release();

  sList* back = dynamic_cast<sList*>(LoadBytes(golden));
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->Count, 2);
  EXPECT_EQ(back->Items[0], nullptr);
  EXPECT_EQ(NameAt(back, 1), "abc");
  back->Release();
}

TEST(ListDeathTest, IndexChecksAreFatal) {
  lark_test::BrokerScope scope;
  sList list;
  EXPECT_EXIT(list.Get(0), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(list.Set(65536, nullptr), testing::ExitedWithCode(1), "Assertion");
  EXPECT_EXIT(list.Set(-1, nullptr), testing::ExitedWithCode(1), "Assertion");
  // On an empty list, position 1 would leave a gap. Insert refuses that, while Set fills such gaps
  // with empty slots.
  EXPECT_EXIT(list.Insert(1, &list), testing::ExitedWithCode(1), "Assertion");
  // Null is refused by Insert, whereas Set accepts it to make a slot empty.
  EXPECT_EXIT(list.Insert(0, nullptr), testing::ExitedWithCode(1), "Assertion");
}

// ---- names ----

TEST(Name, BufferGrowsOnlyForLongerNames) {
  lark_test::BrokerScope scope;
  sName n;
  EXPECT_STREQ(n.GetName(), "new item");
  EXPECT_EQ(n.NameCapacity, 32);
  std::string hundred(100, 'n');
  n.SetName(hundred.c_str());
  // A hundred characters and the terminator.
  EXPECT_EQ(n.NameCapacity, 101);
  EXPECT_EQ(n.GetName(), hundred);
  n.SetName("short");
  EXPECT_EQ(n.NameCapacity, 101);
  EXPECT_STREQ(n.GetName(), "short");
  // Source and destination are the same buffer here, so SetName must not free or clear it before
  // copying.
  n.SetName(n.GetName());  // its own text
  EXPECT_STREQ(n.GetName(), "short");
}

TEST(Name, RecordPadsTheTextToWholeWords) {
  lark_test::BrokerScope scope;
  struct Case {
    const char* text;
    // Size of the text with its terminator, rounded up to whole words: "abc" fits 4 bytes, while
    // "abcd" needs 5 and so takes 8.
    size_t bytes;
  };
  for (const Case& c : {Case{"", 4}, Case{"abc", 4}, Case{"abcd", 8}, Case{"abcdefg", 8}}) {
    sName n;
    n.SetName(c.text);
    // Filled with 0xee so that zeros found after the text must have been written as padding.
    Bytes buf(64, 0xee);
    sStream s(static_cast<void*>(buf.data()), 64);
    EXPECT_TRUE(n.Write(s));
    // The 8 bytes are the version and the extra word. Save writes the class id in front of a
    // record, so it is not counted here.
    EXPECT_EQ(size_t(s.Pos()), 8 + c.bytes) << c.text;
    for (size_t i = 8 + strlen(c.text); i < 8 + c.bytes; i++) EXPECT_EQ(buf[i], 0) << c.text;
  }
}

TEST(Name, CopyCompareAndFields) {
  lark_test::BrokerScope scope;
  sName a, b;
  a.SetName("Oberstdorf");
  a.Extra = 5;
  b.Copy(&a);
  EXPECT_STREQ(b.GetName(), "Oberstdorf");
  EXPECT_EQ(b.Extra, 5u);
  b.SetName("OBERSTDORF");
  // The comparison ignores the case of letters.
  EXPECT_EQ(a.Compare(&b), 0);
  b.SetName("Planica");
  EXPECT_LT(a.Compare(&b), 0);

  // One field is a group of descriptors: GetField(0) points to the action, followed by its text
  // argument and an end mark.
  EXPECT_EQ(a.GetFieldCount(), 1);
  const sFieldDesc* f = a.GetField(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f[0].Kind, sFIELD_ACTION);
  EXPECT_STREQ(f[0].Label, "SetName");
  EXPECT_EQ(f[1].Kind, sFIELD_TEXT);
  EXPECT_STREQ(f[1].Label, "Name");
  EXPECT_EQ(f[1].Size, 128);
  EXPECT_STREQ(f[1].Default, "<< no name >>");
  EXPECT_EQ(f[1].Word6, 1u);
  EXPECT_EQ(f[2].Kind, sFIELD_END);
  EXPECT_EQ(a.GetField(1), nullptr);
  EXPECT_TRUE(a.SetField(0, "Zakopane"));
  EXPECT_STREQ(a.GetName(), "Zakopane");
  EXPECT_FALSE(a.SetField(1, "x"));
}

// ---- stream cursor, texts, references, guard blocks ----

TEST(Stream, WordsAreLittleEndianAndTheEndIsKept) {
  sU8 buf[8] = {};
  sStream w(static_cast<void*>(buf), 8);
  w.WriteU32(0x50414D42);
  w.WriteF32(1.0f);
  EXPECT_TRUE(w.Ok());
  // The buffer is full after two words, so this write is refused, the position stays at 8 and the
  // stream counts as failed.
  w.WriteU32(7);
  EXPECT_TRUE(w.Failed());
  EXPECT_EQ(w.Pos(), 8);
  EXPECT_EQ(buf[0], 'B');
  EXPECT_EQ(buf[3], 'P');
  sStream r(static_cast<const void*>(buf), 8);
  EXPECT_EQ(r.ReadU32(), sMakeId("BMAP"));
  EXPECT_EQ(r.ReadF32(), 1.0f);
  // Reading past the end gives 0 and does not move the cursor; only Failed tells this from a
  // stored 0.
  EXPECT_EQ(r.ReadU32(), 0u);
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(r.Pos(), 8);

  sStream ro(static_cast<const void*>(buf), 8);
  ro.WriteU32(1);
  EXPECT_TRUE(ro.Failed());
  EXPECT_EQ(buf[0], 'B');

  sU8 bytes[3] = {1, 2, 3};
  ro = sStream(static_cast<const void*>(buf), 8);
  ro.Skip(6);
  // Two bytes are left and three are asked for. The target is zeroed rather than partly filled: a
  // partial copy would have put 0x80, a byte of 1.0f, into bytes[0].
  ro.ReadBytes(bytes, 3);
  EXPECT_TRUE(ro.Failed());
  EXPECT_EQ(bytes[0], 0);
}

TEST(Stream, StringsAreBoundedByLimitAndBuffer) {
  Bytes buf(16);
  sStream w(static_cast<void*>(buf.data()), 16);
  sWriteString(w, "abcdefgh");  // 12 bytes
  w.WriteU32(42);
  EXPECT_TRUE(w.Ok());
  EXPECT_EQ(w.Pos(), 16);

  sStream r(static_cast<const void*>(buf.data()), 16);
  char small[4];
  // The text is cut to three characters plus terminator and the call still succeeds, because only
  // the target was too small and not the data.
  EXPECT_TRUE(sReadString(r, small, 4));
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(r.ReadU32(), 42u);  // moved over the whole text

  // No terminator before the end of the buffer: nothing copied, cursor failed.
  Bytes open = Words({0x61616161, 0x61616161});
  sStream r2(static_cast<const void*>(open.data()), 8);
  char dst[16] = "old";
  EXPECT_FALSE(sReadString(r2, dst, 16));
  // The old contents must be gone, so that a caller who misses the false result does not go on
  // with a stale text.
  EXPECT_STREQ(dst, "");
  EXPECT_TRUE(r2.Failed());
  // A terminator whose padding is cut off by the end.
  Bytes cut = {'a', 'b', 0};
  sStream r3(static_cast<const void*>(cut.data()), 3);
  // The text "ab" ends properly, but padded to whole words it needs a fourth byte, which this
  // stream does not have.
  EXPECT_EQ(r3.ReadText(), nullptr);
}

TEST(Stream, ReferencesResolveThroughTheSaveTable) {
  lark_test::BrokerScope scope;
  sName* n = NewName("ref");
  sObject* plain = new sObject;
  scope.Broker().AddSaved(n);
  scope.Broker().AddSaved(plain);
  // The references to be read in turn: entry 0, the empty reference, entry 1, and an index past
  // the two entries.
  Bytes buf = Words({0, sU32(-1), 1, 2});
  sStream s(static_cast<const void*>(buf.data()), sInt(buf.size()));
  sName* got = nullptr;
  sReadRef(got, s);
  EXPECT_EQ(got, n);
  // One reference is the test's, one the save table's, and one came with got.
  EXPECT_EQ(n->RefCount, 3);
  SafeRelease(got);
  sReadRef(got, s);
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(s.Ok());
  sReadRef(got, s);  // an object of another class
  EXPECT_EQ(got, nullptr);
  EXPECT_TRUE(s.Failed());
  // The test's and the table's; a reference taken before the class turned out wrong must have been
  // given back.
  EXPECT_EQ(plain->RefCount, 2);
  // Starts a new stream at the fourth word, since the failure of the first one would hide the
  // result of this read.
  sStream s2(static_cast<const void*>(buf.data() + 12), 4);
  EXPECT_EQ(sReadRefObject(s2), nullptr);  // index 2 is past the table
  EXPECT_TRUE(s2.Failed());

  // Saved index -1 for an unregistered object, the index otherwise.
  Bytes out(8);
  sStream w(static_cast<void*>(out.data()), 8);
  // sWriteRef writes the object's SaveIndex, which is set by hand here because no Save is running
  // to assign it.
  n->SaveIndex = 0;
  sWriteRef(n, w);
  sWriteRef(nullptr, w);
  EXPECT_EQ(out, Words({0, sU32(-1)}));
  n->SaveIndex = -1;
  scope.Broker().ResetSaveIndices();
  n->Release();
  plain->Release();
  // The table is cleared by the next Save or Load; the broker's destruction releases it too.
}

TEST(Stream, GuardBlocks) {
  constexpr sU32 id = 0x58444E49;
  struct Case {
    const char* what;
    Bytes block;
    sInt max;
    // The block's count on success and 0 on refusal, so a block with count 0 cannot be told from a
    // bad one.
    sInt result;
  };
  // A block is an opening word, an id, a count, the payload length in words, the payload and a
  // closing word. The length 0x40000000 stands for 2^32 bytes, which would wrap to 0 in 32 bits
  // and seem to fit.
  const Case cases[] = {
      {"well formed", Words({0x3C3C3C3C, id, 2, 1, 99, 0x3E3E3E3E}), 4, 2},
      {"count at the maximum", Words({0x3C3C3C3C, id, 1, 0, 0x3E3E3E3E}), 1, 1},
      {"count 0", Words({0x3C3C3C3C, id, 0, 1, 99, 0x3E3E3E3E}), 4, 0},
      {"count above the maximum", Words({0x3C3C3C3C, id, 5, 1, 99, 0x3E3E3E3E}), 4, 0},
      {"other id", Words({0x3C3C3C3C, id + 1, 2, 1, 99, 0x3E3E3E3E}), 4, 0},
      {"no opening word", Words({0x3C3C3C3D, id, 2, 1, 99, 0x3E3E3E3E}), 4, 0},
      {"no closing word", Words({0x3C3C3C3C, id, 2, 1, 99, 0x3E3E3E3F}), 4, 0},
      {"payload past the end", Words({0x3C3C3C3C, id, 2, 0x40000000, 0x3E3E3E3E}), 4, 0},
      {"cut short", Words({0x3C3C3C3C, id, 2}), 4, 0},
      {"no closing word after the head", Words({0x3C3C3C3C, id, 2, 0}), 4, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<sU8[]> copy(new sU8[c.block.size()]);
    for (size_t i = 0; i < c.block.size(); i++) copy[i] = c.block[i];
    sStream s(static_cast<const void*>(copy.get()), sInt(c.block.size()));
    EXPECT_EQ(sCheckGuardBlock(s, id, c.max), c.result) << c.what;
    // A valid block leaves the cursor on its payload, after the four head words; a refused one
    // puts it back to the start.
    EXPECT_EQ(s.Pos(), c.result ? 16 : 0) << c.what;
  }

  Bytes buf(64);
  sStream w(static_cast<void*>(buf.data()), 64);
  sInt mark = sBeginGuardBlock(w, id, 3);
  w.WriteU32(7);
  w.WriteU32(8);
  // The payload length is known only now, so the mark from sBeginGuardBlock is needed to fill in
  // the 2 in the head before the closing word ends the block.
  sEndGuardBlock(w, mark);
  buf.resize(size_t(w.Pos()));
  EXPECT_EQ(buf, Words({0x3C3C3C3C, id, 3, 2, 7, 8, 0x3E3E3E3E}));
}

}  // namespace
