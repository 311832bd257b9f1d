// Class registration at start-up: the broker and the base library's prototypes in their fixed order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/_object.hpp"
#include "base/_start.hpp"

namespace {

// Checks the fixed class order against a written list, then runs sInitClasses with no broker
// present and compares what it registered. Only classes that sBaseClassBuilt reports are expected
// in the broker, in the same relative order. Creating a LIST object shows that the prototypes can
// be used.
TEST(InitClasses, RegistersThePrototypesInOrder) {
  const char* order[] = {"NULL", "LIST", "EMAT", "BMAP", "ETEX", "EGEO", "SPRH", "UFNT", "USTP", "UBOP",
                         "FXCT", "WFNT", "UPNT", "FC3D", "HM3D", "MO3D", "MAMB", "MLIG", "FXST"};
  std::vector<std::string> built;
  for (sInt i = 0; i < sBASECLASS_COUNT; i++) {
    sChar id[5];
    EXPECT_STREQ(sObject::IdText(sBaseClassId(i), id), order[i]);
    if (sBaseClassBuilt(i)) built.push_back(order[i]);
  }

  // The global broker is set aside and put back at the end, so that other tests in the process
  // keep theirs.
  sBroker* previous = sTheBroker;
  sTheBroker = nullptr;
  sInitClasses();
  ASSERT_NE(sTheBroker, nullptr);
  ASSERT_EQ(sTheBroker->ClassCount, sInt(built.size()));
  for (sInt i = 0; i < sTheBroker->ClassCount; i++) {
    sChar id[5];
    EXPECT_EQ(sObject::IdText(sTheBroker->Classes[i]->GetClassId(), id), built[i]);
  }
  sObject* list = sTheBroker->Create(sMakeId("LIST"));
  EXPECT_EQ(list->GetClassId(), sMakeId("LIST"));
  list->Release();
  delete sTheBroker;
  sTheBroker = previous;
}

}  // namespace
