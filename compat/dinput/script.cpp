/*
 * Turns the text of an input script into a list of timed events, one per line. ParseScript strips
 * comments, splits each line into words and checks the time, then hands the remaining words to
 * ParseEvent, which picks the event kind and fills its numbers through small word parsers. Those
 * parsers just report success, and ParseEvent words the reason. The first fault ends the parse,
 * with the line number put before the reason.
 */
#include "compat/dinput/script.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "compat/dinput/keys.hpp"

namespace lark_dinput {
namespace {

// Accepts a decimal number only if it uses up the whole string and lies in lo to hi, so "12x"
// fails. errno is cleared first because strtol sets it on overflow but does not reset it.
bool ToInt(const std::string& s, long lo, long hi, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
  *out = int(v);
  return true;
}

bool UpDown(const std::string& s, int* down) {
  if (s == "down") *down = 1;
  else if (s == "up") *down = 0;
  else return false;
  return true;
}

// Hat directions as angles in 1/100 degree, clockwise from up.
bool HatAngle(const std::string& s, int* angle) {
  static const struct {
    const char* name;
    int angle;
  } kHats[] = {{"centre", -1},        {"center", -1},    {"up", 0},           {"up-right", 4500},
               {"right", 9000},       {"down-right", 13500}, {"down", 18000}, {"down-left", 22500},
               {"left", 27000},       {"up-left", 31500}};
  for (const auto& h : kHats)
    if (s == h.name) {
      *angle = h.angle;
      return true;
    }
  // Other directions are given as a number, so "4500" equals "up-right". The centred value -1 is
  // outside this range and has to be written by name.
  return ToInt(s, 0, 35999, angle);
}

bool MouseButton(const std::string& s, int* button) {
  // The position in this list is the button number stored in the event.
  static const char* const kNames[] = {"left", "right", "middle", "x1"};
  for (int i = 0; i < 4; i++)
    if (s == kNames[i]) {
      *button = i;
      return true;
    }
  return false;
}

// One line's words after the time; false with a reason on a fault.
bool ParseEvent(const std::vector<std::string>& w, ScriptEvent* e, std::string* why) {
  auto need = [&](size_t n) {
    if (w.size() == n) return true;
    *why = "expected " + std::to_string(n - 1) + " words after the time";
    return false;
  };
  const std::string& what = w[0];
  if (what == "key") {
    if (!need(3)) return false;
    e->kind = ScriptKind::kKey;
    e->a = KeyIndexFromName(w[2].c_str());
    // The comma operator sets the reason and then returns false. ParseScript detects a fault by
    // the reason, so each failing path has to set one.
    if (!e->a) return *why = "unknown key '" + w[2] + "'", false;
    if (!UpDown(w[1], &e->b)) return *why = "key needs 'down' or 'up'", false;
    return true;
  }
  if (what == "mouse") {
    if (w.size() < 2) return *why = "mouse needs move, down, up or wheel", false;
    if (w[1] == "move") {
      if (!need(4)) return false;
      e->kind = ScriptKind::kMouseMove;
      if (!ToInt(w[2], -100000, 100000, &e->a) || !ToInt(w[3], -100000, 100000, &e->b))
        return *why = "bad mouse movement", false;
      return true;
    }
    if (w[1] == "wheel") {
      if (!need(3)) return false;
      e->kind = ScriptKind::kMouseWheel;
      if (!ToInt(w[2], -1000, 1000, &e->a)) return *why = "bad wheel notches", false;
      return true;
    }
    if (!need(3)) return false;
    e->kind = ScriptKind::kMouseButton;
    if (!UpDown(w[1], &e->b)) return *why = "mouse needs move, down, up or wheel", false;
    if (!MouseButton(w[2], &e->a)) return *why = "unknown mouse button '" + w[2] + "'", false;
    return true;
  }
  if (what == "pad") {
    // Ensures that w[1] to w[3] exist before they are read; the exact count is checked per control
    // below.
    if (w.size() < 4) return *why = "pad needs an index, 'button', 'axis' or 'hat', and a number", false;
    // The limits in these messages are fixed text and must be changed along with the kScriptPad
    // constants.
    if (!ToInt(w[1], 0, kScriptPads - 1, &e->a)) return *why = "pad index must be 0-7", false;
    if (w[2] == "button") {
      if (!need(5)) return false;
      e->kind = ScriptKind::kPadButton;
      if (!ToInt(w[3], 0, kScriptPadButtons - 1, &e->b)) return *why = "pad button must be 0-31", false;
      if (!UpDown(w[4], &e->c)) return *why = "pad button needs 'down' or 'up'", false;
      return true;
    }
    if (w[2] == "axis") {
      if (!need(5)) return false;
      e->kind = ScriptKind::kPadAxis;
      if (!ToInt(w[3], 0, kScriptPadAxes - 1, &e->b)) return *why = "pad axis must be 0-3", false;
      if (!ToInt(w[4], -32768, 32767, &e->c)) return *why = "pad axis value must be -32768..32767", false;
      return true;
    }
    if (w[2] == "hat") {
      if (!need(5)) return false;
      e->kind = ScriptKind::kPadHat;
      if (!ToInt(w[3], 0, kScriptPadHats - 1, &e->b)) return *why = "pad hat must be 0-3", false;
      if (!HatAngle(w[4], &e->c)) return *why = "unknown hat direction '" + w[4] + "'", false;
      return true;
    }
    return *why = "pad needs 'button', 'axis' or 'hat'", false;
  }
  if (what == "focus") {
    if (!need(2)) return false;
    e->kind = ScriptKind::kFocus;
    if (w[1] == "lost") e->a = 0;
    else if (w[1] == "gained") e->a = 1;
    else return *why = "focus needs 'lost' or 'gained'", false;
    return true;
  }
  return *why = "unknown event '" + what + "'", false;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptEvent>* events, std::string* error) {
  // Events collect here and reach the caller at the very end, so a fault leaves *events as it was.
  std::vector<ScriptEvent> out;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  // Time of the previous event. Equal times are allowed and keep their order in the file.
  uint32_t last = 0;
  while (std::getline(in, line)) {
    number++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    // Splitting at white space also drops the carriage return of a Windows line ending.
    for (std::string s; words >> s;) w.push_back(s);
    // Blank and comment lines are skipped after being counted, so reported line numbers match the
    // file.
    if (w.empty()) continue;
    // Zeroed, so the numbers an event kind does not use are 0.
    ScriptEvent e{};
    int time = 0;
    std::string why;
    if (!ToInt(w[0], 0, 0x7FFFFFFF, &time)) {
      why = "a line starts with its time in milliseconds";
    } else if (uint32_t(time) < last) {
      why = "time goes back";
    } else if (w.size() < 2) {
      why = "no event after the time";
    } else {
      w.erase(w.begin());
      ParseEvent(w, &e, &why);
    }
    if (!why.empty()) {
      *error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    e.time = last = uint32_t(time);
    out.push_back(e);
  }
  *events = std::move(out);
  return true;
}

}  // namespace lark_dinput
