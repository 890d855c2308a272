// Tests run the platform layer on its headless backend: no window on screen,
// no sound device, the virtual clock; message boxes are answered at once.
#pragma once

#include <gtest/gtest.h>

#include "platform/internal/backend.h"
#include "platform/internal/env.h"

namespace kiv_test {

// Starts the layer headless with the given settings (the driver is forced to
// headless). The first start of a process wins; later calls change nothing.
inline bool StartHeadless(plat::DriverSettings settings = {}) {
  settings.driver = plat::Driver::Headless;
  plat::OverrideSettings(settings);
  return plat::StartPlatform();
}

// A gtest environment that starts the layer before the first test.
class HeadlessEnvironment : public ::testing::Environment {
 public:
  explicit HeadlessEnvironment(plat::DriverSettings settings = {}) : settings_(settings) {}
  void SetUp() override { ASSERT_TRUE(StartHeadless(settings_)); }

 private:
  plat::DriverSettings settings_;
};

}  // namespace kiv_test
