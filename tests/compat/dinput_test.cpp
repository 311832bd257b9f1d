// The DirectInput stand-in: SDL events into the keyboard buffer, acquisition and focus, properties, the pads'
// axis scaling and hats, the layout calls and the input script's format.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "compat/dinput/dinput.hpp"
#include "compat/dinput/keys.hpp"
#include "compat/dinput/script.hpp"
#include "compat/win32/window.hpp"
#include "tests/support/test_window.hpp"

namespace {

using lark_test::PumpMessages;
void Pump() { PumpMessages(); }

// Gives each test its own window and DirectInput object. The window matters because the foreground
// cooperative level ties acquisition to its focus.
class DInputTest : public ::testing::Test {
 protected:
  HWND window = nullptr;
  LPDIRECTINPUT8A di = nullptr;

  void SetUp() override {
    window = lark_test::OpenPlainWindow(200, 100);
    ASSERT_NE(window, nullptr);
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
    di = static_cast<LPDIRECTINPUT8A>(out);
  }
  void TearDown() override {
    // The script belongs to the process and not to the di object, so it is removed here to keep it
    // from feeding devices in the next test.
    lark_dinput::InputSetScript(nullptr);
    // di is still null if an assertion in SetUp failed, and TearDown runs in that case too.
    if (di) di->Release();
    DestroyWindow(window);
    Pump();
  }

  // Returns an acquired keyboard that the caller must release. The order counts: Acquire is
  // refused without a data format, and the buffer size can no longer be changed once the device is
  // acquired.
  LPDIRECTINPUTDEVICE8A Keyboard(DWORD buffer = 64) {
    LPDIRECTINPUTDEVICE8A k = nullptr;
    EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, &k, nullptr), DI_OK);
    EXPECT_EQ(k->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(k->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(SetDword(k, DIPROP_BUFFERSIZE, buffer), DI_OK);
    EXPECT_EQ(k->Acquire(), DI_OK);
    return k;
  }
  // DIPH_DEVICE with object 0 addresses the device as a whole. The result is returned unchecked,
  // so that tests can also expect a refusal.
  static HRESULT SetDword(LPDIRECTINPUTDEVICE8A d, REFGUID property, DWORD value) {
    DIPROPDWORD p = {{sizeof p, sizeof p.diph, 0, DIPH_DEVICE}, value};
    return d->SetProperty(property, &p.diph);
  }
  // Only queues the event. The tests read the device straight after pushing, without pumping, so
  // the read itself has to collect what is waiting in SDL's queue.
  static void PushKey(SDL_Scancode sc, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  }
  // n goes in as the capacity and comes back as the number of entries delivered. Flag 0 removes
  // them from the buffer, so a second call sees only newer events. The pairs hold the key index
  // and the data, 0x80 for down and 0 for up.
  static std::vector<std::pair<DWORD, DWORD>> Read(LPDIRECTINPUTDEVICE8A k, HRESULT* hr = nullptr) {
    DIDEVICEOBJECTDATA data[128];
    DWORD n = 128;
    HRESULT r = k->GetDeviceData(sizeof data[0], data, &n, 0);
    if (hr) *hr = r;
    std::vector<std::pair<DWORD, DWORD>> out;
    for (DWORD i = 0; i < n; i++) out.push_back({data[i].dwOfs, data[i].dwData});
    return out;
  }
  // The window ID is needed to match the event to this HWND. Pumping at once means the new focus
  // is in effect on return; callers check GetFocus or Acquire right away.
  void PushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    e.window.windowID = SDL_GetWindowID(lark_win32::WindowSDL(window));
    SDL_PushEvent(&e);
    Pump();
  }
};

using Events = std::vector<std::pair<DWORD, DWORD>>;

TEST_F(DInputTest, SdlKeyEventsBecomeBufferedKeyIndices) {
  LPDIRECTINPUTDEVICE8A k = Keyboard();
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_A, true, true);  // SDL's own repeat is not a DirectInput event
  PushKey(SDL_SCANCODE_RALT, true);
  PushKey(SDL_SCANCODE_PRINTSCREEN, true);
  PushKey(SDL_SCANCODE_KP_ENTER, true);
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_KBDILLUMTOGGLE, true);  // a key without an index
  BYTE state[256];
  // The state shows only how things stand now: A was pressed and released, so it reads 0, although
  // both of its events are still in the buffer.
  ASSERT_EQ(k->GetDeviceState(sizeof state, state), DI_OK);
  EXPECT_EQ(state[DIK_A], 0);
  EXPECT_EQ(state[DIK_RMENU], 0x80);
  // Seven events were pushed and five arrive, in order: the repeat and the key without an index
  // leave no entry. 0x9C is the keypad's Enter, distinct from the main one.
  EXPECT_EQ(Read(k), (Events{{DIK_A, 0x80}, {DIK_RMENU, 0x80}, {DIK_SYSRQ, 0x80}, {0x9C, 0x80}, {DIK_A, 0}}));
  EXPECT_EQ(Read(k), Events{});
  // Lets go of the three keys still held, so that they do not stay down beyond this test.
  for (SDL_Scancode sc : {SDL_SCANCODE_RALT, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_KP_ENTER})
    PushKey(sc, false);
  k->Release();
}

TEST_F(DInputTest, FullBufferDropsNewEventsAndReportsTheOverflowOnce) {
  LPDIRECTINPUTDEVICE8A k = Keyboard(4);
  // Three presses and three releases make six events for a buffer of four, so the last two do not
  // fit.
  for (int i = 0; i < 3; i++) {
    PushKey(SDL_SCANCODE_B, true);
    PushKey(SDL_SCANCODE_B, false);
  }
  DIDEVICEOBJECTDATA d[8];
  DWORD n = 8;
  // Peeking removes neither the entries nor the overflow report, which is why the Read below gets
  // the same four and DI_BUFFEROVERFLOW again.
  EXPECT_EQ(k->GetDeviceData(sizeof d[0], d, &n, DIGDD_PEEK), DI_BUFFEROVERFLOW);
  EXPECT_EQ(n, 4u);
  HRESULT hr;
  EXPECT_EQ(Read(k, &hr).size(), 4u);
  EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
  // The plain read cleared both. The two dropped events do not turn up later.
  EXPECT_EQ(Read(k, &hr).size(), 0u);
  EXPECT_EQ(hr, DI_OK);
  k->Release();
}

TEST_F(DInputTest, FocusLossLosesTheInputOnceAndAcquiringWaitsForTheFocus) {
  LPDIRECTINPUTDEVICE8A k = Keyboard();
  PushKey(SDL_SCANCODE_C, true);
  PushFocus(false);
  EXPECT_EQ(GetFocus(), nullptr);
  HRESULT hr;
  EXPECT_EQ(Read(k, &hr), Events{});  // the buffered press went with the focus
  EXPECT_EQ(hr, DIERR_INPUTLOST);
  // DIERR_INPUTLOST is given once, as the notice of the loss; from then on the device is simply
  // not acquired.
  Read(k, &hr);
  EXPECT_EQ(hr, DIERR_NOTACQUIRED);
  // The foreground level needs the window's focus, so acquiring fails until the focus event below
  // has been handled.
  EXPECT_EQ(k->Acquire(), DIERR_OTHERAPPHASPRIO);
  PushFocus(true);
  EXPECT_EQ(k->Acquire(), DI_OK);
  EXPECT_EQ(k->Acquire(), DI_NOEFFECT);
  // The release is delivered although its press was discarded. Code that pairs the two must cope
  // with a lone key-up; 0x2E is the index of C.
  PushKey(SDL_SCANCODE_C, false);
  EXPECT_EQ(Read(k), (Events{{0x2E, 0}}));
  k->Release();
}

// Walks one keyboard through its set-up from refused calls to an acquired device. Each call
// depends on the state the earlier ones left, so the steps cannot be reordered freely.
TEST_F(DInputTest, SetUpCallsCheckTheirArguments) {
  LPDIRECTINPUTDEVICE8A k = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &k, nullptr), DI_OK);
  EXPECT_EQ(k->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  // The mouse format does not fit a keyboard. A refused format does not count as set, and the
  // valid one is still accepted further down.
  EXPECT_EQ(k->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
  EXPECT_EQ(k->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  EXPECT_EQ(k->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(k->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  EXPECT_EQ(k->SetDataFormat(&c_dfDIKeyboard), DI_OK);
  HRESULT hr;
  Read(k, &hr);
  EXPECT_EQ(hr, DIERR_NOTACQUIRED);
  EXPECT_EQ(k->Acquire(), DI_OK);
  // No buffer size was set before Acquire, so the device has only immediate state and buffered
  // reads are refused.
  Read(k, &hr);
  EXPECT_EQ(hr, DIERR_NOTBUFFERED);
  EXPECT_EQ(SetDword(k, DIPROP_BUFFERSIZE, 64), DIERR_ACQUIRED);
  // Scan codes: the index itself, 0xE0 in front for the extended keys, none for a key no keyboard has.
  struct {
    // The upper half of the index range marks extended keys. DIK_RMENU is 0xB8: without the top
    // bit it is 0x38, and with 0xE0 in front 0xE038. DIK_SYSRQ, 0xB7, becomes 0xE037 in the same
    // way.
    DWORD index;
    HRESULT hr;
    DWORD code;
  } scans[] = {{DIK_A, DI_OK, 0x1E}, {DIK_RMENU, DI_OK, 0xE038}, {DIK_SYSRQ, DI_OK, 0xE037}, {0x00, DIERR_OBJECTNOTFOUND, 0}};
  for (const auto& s : scans) {
    // In the keyboard format a key's offset equals its index, so DIPH_BYOFFSET can take the index
    // directly. The data starts at 0 and must still be 0 after the failed lookup.
    DIPROPDWORD p = {{sizeof p, sizeof p.diph, s.index, DIPH_BYOFFSET}, 0};
    EXPECT_EQ(k->GetProperty(DIPROP_SCANCODE, &p.diph), s.hr) << s.index;
    EXPECT_EQ(p.dwData, s.code) << s.index;
  }
  LPDIRECTINPUTDEVICE8A none = nullptr;
  // GUID_Key names a kind of object on a device and not a device, so creation fails and the
  // pointer stays null.
  EXPECT_EQ(di->CreateDevice(GUID_Key, &none, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(none, nullptr);
  k->Release();
}

TEST_F(DInputTest, MouseAbsoluteAndRelativeAxes) {
  LPDIRECTINPUTDEVICE8A m = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &m, nullptr), DI_OK);
  ASSERT_EQ(m->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  ASSERT_EQ(m->SetDataFormat(&c_dfDIMouse), DI_OK);
  ASSERT_EQ(m->Acquire(), DI_OK);
  // Queues a relative movement only; no absolute position is set, so the totals below are sums of
  // xrel and yrel.
  auto move = [](int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
  };
  DIMOUSESTATE s;
  move(5, -3);
  move(1, 1);
  SDL_Event b{};
  b.type = SDL_MOUSEBUTTONDOWN;
  b.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&b);
  ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
  // Movements between two reads add up: 5 + 1 = 6 and -3 + 1 = -2. The right button is at index 1.
  EXPECT_EQ((std::vector<LONG>{s.lX, s.lY, s.lZ}), (std::vector<LONG>{6, -2, 0}));
  EXPECT_EQ((std::vector<int>{s.rgbButtons[0], s.rgbButtons[1]}), (std::vector<int>{0, 0x80}));
  ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
  EXPECT_EQ(s.lX, 0);  // relative: movement since the last read
  // The axis mode is a property and can only be changed while the device is not acquired.
  m->Unacquire();
  ASSERT_EQ(SetDword(m, DIPROP_AXISMODE, DIPROPAXISMODE_ABS), DI_OK);
  ASSERT_EQ(m->Acquire(), DI_OK);
  move(2, 2);
  ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
  move(2, 2);
  ASSERT_EQ(m->GetDeviceState(sizeof s, &s), DI_OK);
  // The sum is 5 + 1 + 2 + 2 = 10. Movement made in relative mode counts too, and neither reading
  // nor reacquiring sets the total back.
  EXPECT_EQ(s.lX, 10);  // absolute: everything since the device was made
  // b still describes the right button, so changing its type is enough to release it and not leave
  // it held.
  b.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&b);
  m->Release();
}

// The context must point to a vector of exactly this element type, since the cast is unchecked.
// Each description is copied, so the caller can use it after the enumeration.
BOOL Collect(const DIDEVICEOBJECTINSTANCEA* o, LPVOID context) {
  static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(context)->push_back(*o);
  return DIENUM_CONTINUE;
}
// The device counterpart of Collect, with the same demand on the context pointer.
BOOL CollectDevice(const DIDEVICEINSTANCEA* d, LPVOID context) {
  static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*d);
  return DIENUM_CONTINUE;
}

TEST_F(DInputTest, ScriptPadAxesScaleToTheRangeAndHatsGiveAngles) {
  // InputSetScript returns null for an accepted script and the error text otherwise. Every event
  // is at time 0, so all are due by the first poll.
  ASSERT_EQ(lark_dinput::InputSetScript("0 pad 2 axis 0 -32768\n0 pad 2 axis 1 32767\n0 pad 2 axis 2 0\n"
                               "0 pad 2 button 5 down\n0 pad 2 hat 0 down-left\n"),
            nullptr);
  std::vector<DIDEVICEINSTANCEA> pads;
  ASSERT_EQ(di->EnumDevices(DI8DEVCLASS_GAMECTRL, CollectDevice, &pads, DIEDFL_ATTACHEDONLY), DI_OK);
  // Real pads may be attached as well, so only a minimum is checked. The scripted pad is expected
  // in front of them.
  ASSERT_GE(pads.size(), 1u);
  EXPECT_STREQ(pads[0].tszProductName, "Script Pad 2");
  LPDIRECTINPUTDEVICE8A j = nullptr;
  ASSERT_EQ(di->CreateDevice(pads[0].guidInstance, &j, nullptr), DI_OK);
  ASSERT_EQ(j->SetDataFormat(&c_dfDIJoystick2), DI_OK);
  ASSERT_EQ(j->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
  DIDEVCAPS caps = {};
  caps.dwSize = sizeof caps;
  ASSERT_EQ(j->GetCapabilities(&caps), DI_OK);
  // The counts are fixed, whatever the script mentions: it moves only three axes, one button and
  // one hat.
  EXPECT_EQ((std::vector<DWORD>{caps.dwAxes, caps.dwButtons, caps.dwPOVs}), (std::vector<DWORD>{4, 32, 4}));
  std::vector<DIDEVICEOBJECTINSTANCEA> axes, buttons;
  ASSERT_EQ(j->EnumObjects(Collect, &axes, DIDFT_AXIS), DI_OK);
  ASSERT_EQ(j->EnumObjects(Collect, &buttons, DIDFT_BUTTON), DI_OK);
  ASSERT_EQ(axes.size(), 4u);
  EXPECT_EQ(buttons.size(), 32u);
  EXPECT_EQ(buttons[5].dwOfs, DIJOFS_BUTTON(5));
  std::vector<DWORD> offsets;
  for (const auto& a : axes) offsets.push_back(a.dwOfs);
  // The fourth axis reports as Rz and not Rx, so script axis 3 would end up in lRz.
  EXPECT_EQ(offsets, (std::vector<DWORD>{DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RZ}));
  // The range is set once by object ID and once by offset, to cover both ways of naming an axis.
  DIPROPRANGE r = {{sizeof r, sizeof r.diph, axes[0].dwType, DIPH_BYID}, 0, 65536};
  ASSERT_EQ(j->SetProperty(DIPROP_RANGE, &r.diph), DI_OK);
  r = {{sizeof r, sizeof r.diph, DIJOFS_Y, DIPH_BYOFFSET}, -1000, 1000};
  ASSERT_EQ(j->SetProperty(DIPROP_RANGE, &r.diph), DI_OK);
  // A range whose ends are equal is refused, and Z keeps the range it had.
  r = {{sizeof r, sizeof r.diph, DIJOFS_Z, DIPH_BYOFFSET}, 5, 5};
  EXPECT_EQ(j->SetProperty(DIPROP_RANGE, &r.diph), DIERR_INVALIDPARAM);
  DIJOYSTATE2 s;
  // Polling, like reading, needs an acquired device.
  EXPECT_EQ(j->Poll(), DIERR_NOTACQUIRED);
  ASSERT_EQ(j->Acquire(), DI_OK);
  ASSERT_EQ(j->Poll(), DI_OK);
  ASSERT_EQ(j->GetDeviceState(sizeof s, &s), DI_OK);
  // X at -32768 reads the low end of 0..65536, and Y at 32767 the high end of -1000..1000. Z is
  // centred by the script and Rz is never moved; both give 32768 in their default range.
  EXPECT_EQ((std::vector<LONG>{s.lX, s.lY, s.lZ, s.lRz}), (std::vector<LONG>{0, 1000, 32768, 32768}));
  EXPECT_EQ(s.rgbButtons[5], 0x80);
  EXPECT_EQ(s.rgbButtons[4], 0);
  // Hats are in hundredths of a degree clockwise from up: down-left is 225 degrees, so 22500. A
  // hat that is not pressed reads 0xFFFFFFFF.
  EXPECT_EQ((std::vector<DWORD>{s.rgdwPOV[0], s.rgdwPOV[1]}), (std::vector<DWORD>{22500, 0xFFFFFFFFu}));
  j->Release();
}

TEST(DInputKeys, ScancodesNamesAndTheFixedLayout) {
  using namespace lark_dinput;
  EXPECT_EQ(KeyIndexFromScancode(SDL_SCANCODE_PRINTSCREEN), 0xB7);
  EXPECT_EQ(KeyIndexFromScancode(SDL_SCANCODE_NONUSHASH), 0x2B);
  EXPECT_EQ(KeyIndexFromScancode(SDL_SCANCODE_KP_DIVIDE), 0xB5);
  // 0 stands for no key, which is why the loop below starts at 1.
  EXPECT_EQ(KeyIndexFromScancode(SDL_SCANCODE_UNKNOWN), 0);
  // Every key index has one scancode that maps back to it.
  for (int i = 1; i < 256; i++) {
    // 0 means that the index has no scancode, and it is skipped. The trip starts from the index,
    // so two scancodes sharing one index would not fail here.
    int sc = ScancodeFromKeyIndex(uint8_t(i));
    if (sc) {
      EXPECT_EQ(KeyIndexFromScancode(sc), i) << i;
    }
  }
  // Names match in either case, and a hexadecimal index is accepted as well. One that does not fit
  // a byte, such as 0x100, counts as unknown.
  EXPECT_EQ(KeyIndexFromName("lshift"), DIK_LSHIFT);
  EXPECT_EQ(KeyIndexFromName("ALTGR"), DIK_RMENU);
  EXPECT_EQ(KeyIndexFromName("0x1c"), DIK_RETURN);
  EXPECT_EQ(KeyIndexFromName("0x100"), 0);
  EXPECT_EQ(KeyIndexFromName("NOSUCHKEY"), 0);

  ASSERT_TRUE(lark_dinput::SetKeyboardLayout("fixed"));
  EXPECT_FALSE(lark_dinput::SetKeyboardLayout("klingon"));
  EXPECT_EQ(VkKeyScanA('a'), 'A');
  // The low byte is the virtual key and the high byte the modifiers: 1 for Shift, 2 for Ctrl, 4
  // for Alt. '@' needs Ctrl and Alt (AltGr) with Q, hence 0x600.
  EXPECT_EQ(VkKeyScanA('A'), 0x100 | 'A');
  EXPECT_EQ(VkKeyScanA('@'), 0x600 | 'Q');
  EXPECT_EQ(VkKeyScanA(char(0xDF)), 0xDB);  // sharp s
  EXPECT_EQ(VkKeyScanA('\x7F'), -1);
  EXPECT_EQ(MapVirtualKeyA('Q', MAPVK_VK_TO_VSC), 0x10u);
  EXPECT_EQ(MapVirtualKeyA('Z', MAPVK_VK_TO_VSC), 0x15u);  // QWERTZ
  // The reverse lookup must agree with the line above: scan code 0x15 is Z on this layout, where
  // QWERTY has Y.
  EXPECT_EQ(MapVirtualKeyA(0x15, MAPVK_VSC_TO_VK), UINT('Z'));
  EXPECT_EQ(MapVirtualKeyA(0x07, MAPVK_VK_TO_VSC), 0u);
  // The layout is shared by the process, so the test puts the system one back. The mask below
  // strips the modifier byte before the key is looked up.
  lark_dinput::SetKeyboardLayout("system");
  EXPECT_EQ(MapVirtualKeyA(VkKeyScanA('a') & 0xFF, MAPVK_VK_TO_VSC), 0x1Eu);
}

TEST(DInputScript, FaultsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"x key down A\n", "line 1: a line starts with its time in milliseconds"},
      {"# fine\n10 key down A\n5 key up A\n", "line 3: time goes back"},
      {"0 key down NOSUCH\n", "line 1: unknown key 'NOSUCH'"},
      {"0 key press A\n", "line 1: key needs 'down' or 'up'"},
      {"0 mouse move 1\n", "line 1: expected 3 words after the time"},
      {"0 mouse down thumb\n", "line 1: unknown mouse button 'thumb'"},
      {"0 pad 8 button 1 down\n", "line 1: pad index must be 0-7"},
      {"0 pad 0 axis 4 0\n", "line 1: pad axis must be 0-3"},
      {"0 pad 0 axis 0 40000\n", "line 1: pad axis value must be -32768..32767"},
      {"0 pad 0 hat 0 sideways\n", "line 1: unknown hat direction 'sideways'"},
      {"0 focus away\n", "line 1: focus needs 'lost' or 'gained'"},
      {"0 jump\n", "line 1: unknown event 'jump'"},
      {"0\n", "line 1: no event after the time"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left over from the previous one cannot satisfy the
    // comparison.
    std::vector<lark_dinput::ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(lark_dinput::ParseScript(c.text, &events, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::vector<lark_dinput::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(lark_dinput::ParseScript("  # a comment\n\n0 key down a # trailing\n0 mouse wheel -2\n"
                                       "7 pad 1 hat 2 up-left\n7 focus gained\n",
                                       &events, &error));
  // Six lines give four events: the comment line and the blank line add none. Line numbers in
  // errors still count them, as the "# fine" case above shows.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].a, int(DIK_A));
  EXPECT_EQ(events[1].a, -2);
  // For a hat, a is the pad, b the hat and c the angle in hundredths of a degree; up-left is 315
  // degrees, so 31500. Two events may share a time, as only going back is an error.
  EXPECT_EQ((std::vector<int>{int(events[2].time), events[2].a, events[2].b, events[2].c}),
            (std::vector<int>{7, 1, 2, 31500}));
  // A rejected script leaves the one in use.
  EXPECT_STREQ(lark_dinput::InputSetScript("0 key down A\n"), nullptr);
  // The script set just before stays active, so its unplayed key press is what is still pending
  // below.
  EXPECT_STREQ(lark_dinput::InputSetScript("0 bad\n"), "line 1: unknown event 'bad'");
  EXPECT_TRUE(lark_dinput::InputScriptPending());
  // Null removes the script together with its unplayed events.
  lark_dinput::InputSetScript(nullptr);
  EXPECT_FALSE(lark_dinput::InputScriptPending());
}

}  // namespace
