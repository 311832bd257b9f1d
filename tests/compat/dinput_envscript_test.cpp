// The script named by LARK_INPUT_SCRIPT is read by the first DirectInput8Create of the process (its own
// program, so that no other test has created DirectInput before).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "compat/dinput/dinput.hpp"
#include "tests/support/log_capture.hpp"

TEST(DInputEnvScript, TheNamedFileIsPlayed) {
  lark_test::ScratchDir dir("dinput_envscript");
  std::ofstream(dir.File("play.txt")) << "# one pad button\n0 pad 0 button 3 down\n";
  // Must be set before DirectInput8Create, because that call reads the script.
  setenv("LARK_INPUT_SCRIPT", dir.File("play.txt").c_str(), 1);
  void* out = nullptr;
  ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
  auto* di = static_cast<LPDIRECTINPUT8A>(out);
  // The event is due at time 0 but still counts as pending: it is played when the device is read,
  // after which the last check expects nothing pending.
  EXPECT_TRUE(lark_dinput::InputScriptPending());
  DIDEVICEINSTANCEA first = {};
  di->EnumDevices(
      DI8DEVCLASS_GAMECTRL,
      [](const DIDEVICEINSTANCEA* d, LPVOID out) -> BOOL {
        *static_cast<DIDEVICEINSTANCEA*>(out) = *d;
        // Stopping at the first device makes this also a check of the order: the scripted pad has
        // to be listed first.
        return DIENUM_STOP;
      },
      &first, DIEDFL_ATTACHEDONLY);
  EXPECT_STREQ(first.tszProductName, "Script Pad 0");
  LPDIRECTINPUTDEVICE8A pad = nullptr;
  ASSERT_EQ(di->CreateDevice(first.guidInstance, &pad, nullptr), DI_OK);
  ASSERT_EQ(pad->SetDataFormat(&c_dfDIJoystick2), DI_OK);
  ASSERT_EQ(pad->Acquire(), DI_OK);  // background by default: no window needed
  DIJOYSTATE2 s;
  ASSERT_EQ(pad->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.rgbButtons[3], 0x80);
  EXPECT_FALSE(lark_dinput::InputScriptPending());
  pad->Release();
  di->Release();
}

TEST(DInputEnvScript, ABrokenFileIsReportedAndIgnored) {
  lark_test::ScratchDir dir("dinput_envscript_bad");
  // The first line is valid and only the second is broken. That nothing is pending afterwards
  // shows the whole file is dropped, not just the faulty line.
  std::ofstream(dir.File("bad.txt")) << "0 key down A\n0 key smash B\n";
  setenv("LARK_INPUT_SCRIPT", dir.File("bad.txt").c_str(), 1);
  // Capturing has to surround the create call, since the fault is reported on stderr there while
  // the call itself still returns DI_OK.
  testing::internal::CaptureStderr();
  void* out = nullptr;
  ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad.txt: line 2: key needs 'down' or 'up'"), std::string::npos) << err;
  EXPECT_FALSE(lark_dinput::InputScriptPending());
  static_cast<LPDIRECTINPUT8A>(out)->Release();
}
