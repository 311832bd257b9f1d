/*
 * Swaps a fresh broker in for a test and deletes it while the log sink appends to a local string,
 * so what is logged during the deletion becomes the report.
 */
#include "tests/support/broker_scope.hpp"

#include <gtest/gtest.h>

namespace lark_test {
namespace {

std::string* gReport = nullptr;

void ReportSink(const char* text) {
  if (gReport) *gReport += text;
}

}  // namespace

BrokerScope::BrokerScope() {
  previous_ = sTheBroker;
  sTheBroker = nullptr;
  broker_ = new sBroker;
  broker_->AddClass(new sObject);
  broker_->AddClass(new sList);
  broker_->AddClass(new sName);
}

std::string BrokerScope::Finish() {
  std::string report;
  // A second call ends here, which lets the destructor call Finish even when the test already did.
  if (!broker_) return report;
  gReport = &report;
  sLogSinkFn old = sSetLogSink(ReportSink);
  delete broker_;
  sSetLogSink(old);
  gReport = nullptr;
  broker_ = nullptr;
  sTheBroker = previous_;
  checked_ = true;
  return report;
}

BrokerScope::~BrokerScope() {
  bool wasChecked = checked_;
  std::string report = Finish();
  if (!wasChecked) {
    EXPECT_EQ(report, "") << "objects left alive at the end of the test";
  }
}

}  // namespace lark_test
