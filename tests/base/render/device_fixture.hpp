// Shared fixture of the device and texture tests: the renderer's device over the recording fake.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/render/device.hpp"
#include "base/_start.hpp"
#include "compat/d3d9/fake.hpp"
#include "tests/support/log_capture.hpp"

namespace lark_test {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sDX = sDeviceState{};
    sRenderStats = sRenderCounters{};
    sDXHooks = sDeviceHooks{};
    sShellVars = sShellState{};
    sApp = nullptr;
    DeviceLostState = 0;
    WindowFlags = sWF_D3D | sWF_FULLSCREEN;
    Screen(1024, 768);
  }

  void TearDown() override {
    if (sDX.Device) DXExit();
    sDX = sDeviceState{};
    sDXHooks = sDeviceHooks{};
    sShellVars = sShellState{};
    sApp = nullptr;
  }

  static void Screen(sInt w, sInt h) {
    sShellVars.DevWidth = sShellVars.ReqWidth = w;
    sShellVars.DevHeight = sShellVars.ReqHeight = h;
  }

  // Accepts every format the fake knows except the listed ones for the given usage bits (0: any usage).
  void Refuse(std::vector<D3DFORMAT> formats, DWORD usage = 0) {
    auto previous = fake.checkFormat;
    fake.checkFormat = [previous, formats, usage](DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) -> HRESULT {
      for (D3DFORMAT x : formats)
        if (x == f && (usage == 0 || (u & usage))) return D3DERR_NOTAVAILABLE;
      return previous(u, r, f);
    };
  }

  std::vector<std::string> LogLines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : log.Lines())
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }

  lark_d3d9::FakeDirect3D9 fake;
  LogCapture log;
};

}  // namespace lark_test
