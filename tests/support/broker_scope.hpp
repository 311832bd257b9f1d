// Test helper: a broker for one test, whose unreleased-objects report is the leak check.
#pragma once

#include <string>

#include "base/_object.hpp"

namespace lark_test {

// Makes a fresh broker the broker of the run and registers the prototypes of the base classes ("NULL",
// "LIST" and, for tests, "NAME"). When the scope ends the broker is destroyed, and a non-empty
// unreleased-objects report fails the current test. A broker that existed before is set aside meanwhile.
class BrokerScope {
 public:
  BrokerScope();
  ~BrokerScope();
  BrokerScope(const BrokerScope&) = delete;
  BrokerScope& operator=(const BrokerScope&) = delete;

  sBroker& Broker() { return *broker_; }
  // Registers one more prototype (the broker takes its reference).
  void AddClass(sObject* prototype) { broker_->AddClass(prototype); }
  // Live objects other than the prototypes.
  int Live() const { return broker_->ObjectCount - broker_->ClassCount; }
  // Destroys the broker now and returns its report ("" when nothing was left alive).
  std::string Finish();

 private:
  sBroker* broker_ = nullptr;
  sBroker* previous_ = nullptr;
  bool checked_ = false;
};

}  // namespace lark_test
