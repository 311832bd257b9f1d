// Scripted input: timed key, mouse, pad and focus events read from a text file (LARK_INPUT_SCRIPT) and played
// into the DirectInput stand-in as if a person used the devices. The format is described in the README.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lark_dinput {

enum class ScriptKind { kKey, kMouseMove, kMouseButton, kMouseWheel, kPadButton, kPadAxis, kPadHat, kFocus };

struct ScriptEvent {
  uint32_t time;  // ms after the script started
  ScriptKind kind;
  // key: index, down | move: dx, dy | button: button, down | wheel: notches | pad button: pad, button, down |
  // pad axis: pad, axis, value | pad hat: pad, hat, angle (-1 centred) | focus: gained
  int a, b, c;
};

constexpr int kScriptPads = 8;
constexpr int kScriptPadAxes = 4;
constexpr int kScriptPadButtons = 32;
constexpr int kScriptPadHats = 4;

// Parses a whole script. On an error nothing is returned and *error names the line and the fault.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error);

}  // namespace lark_dinput
