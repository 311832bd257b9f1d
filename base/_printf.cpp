// The library's own printf engine, for 8-bit and 16-bit texts. It knows only d i x c s f; every other
// character after "%" prints as itself and takes no argument.
#include <cmath>
#include <cstdint>

#include "base/_types.hpp"

namespace {

// Collects the output of one Format call in a buffer of fixed size. Put drops what no longer fits
// and remembers that it did, so Emit and Format can write without checking lengths; Finish then
// ends the text.
template <typename C>
class Writer {
 public:
  Writer(C* dst, sInt size) : dst_(dst), size_(size) {}
  // More than one character of the size left?
  bool Room() const { return size_ - pos_ > 1; }
  void Put(C c) {
    if (Room()) dst_[pos_++] = c;
    else cut_ = true;
  }
  // Put keeps one element back, so pos_ is at most size_ - 1 and the terminator fits even after a
  // cut.
  void Finish() {
    if (size_ > 0) dst_[pos_] = 0;
  }
  // A text that fills the buffer exactly also counts as a failure: "abc" and its terminator fit
  // into size 4, but the result is true only from size 5 on.
  bool Result() const { return !cut_ && Room(); }

 private:
  C* dst_;
  sInt size_;
  sInt pos_ = 0;
  bool cut_ = false;
};

// Emits sign + body with the width's padding. body is a plain ASCII digit string or text of width C.
template <typename C, typename B>
void Emit(Writer<C>& w, char flag, sInt width, bool neg, const B* body, sInt len) {
  // The sign counts towards the width and goes before zeros but after spaces: -42 becomes "-0042"
  // with "%05d" and "  -42" with "%5d".
  sInt total = len + (neg ? 1 : 0);
  sInt pad = width > total ? width - total : 0;
  if (flag != '0' && flag != '-')
    for (sInt i = 0; i < pad; i++) w.Put(C(' '));
  if (neg) w.Put(C('-'));
  if (flag == '0')
    for (sInt i = 0; i < pad; i++) w.Put(C('0'));
  for (sInt i = 0; i < len; i++) w.Put(C(body[i]));
  if (flag == '-')
    for (sInt i = 0; i < pad; i++) w.Put(C(' '));
}

// Decimal digits of v into buf (at least min_digits, zero-filled); returns the count.
sInt Digits(char* buf, uint64_t v, sInt min_digits) {
  char tmp[32];
  sInt n = 0;
  // The loop runs at least once, so zero still gets its digit. Digits come out lowest first and
  // are turned round at the end.
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n < min_digits && n < 31) tmp[n++] = '0';
  for (sInt i = 0; i < n; i++) buf[i] = tmp[n - 1 - i];
  return n;
}

template <typename C>
bool Format(C* dst, sInt size, const C* fmt, va_list args) {
  Writer<C> w(dst, size);
  // With no room even for a terminator the destination stays untouched.
  if (size <= 0) return false;
  while (*fmt) {
    if (!w.Room()) break;
    if (*fmt != C('%')) {
      w.Put(*fmt++);
      continue;
    }
    fmt++;
    char flag = 0;
    if (*fmt == C('0') || *fmt == C('-')) flag = char(*fmt);
    if (*fmt == C('-')) fmt++;  // a '0' is read again as the width's first digit
    sInt width = 0;
    while (*fmt >= C('0') && *fmt <= C('9')) width = width * 10 + sInt(*fmt++ - C('0'));
    // A plain "%f" prints four decimals; "%.f" prints none, as the point resets the count to 0.
    sInt prec = 4;
    if (*fmt == C('.')) {
      fmt++;
      prec = 0;
      while (*fmt >= C('0') && *fmt <= C('9')) prec = prec * 10 + sInt(*fmt++ - C('0'));
    }
    // A format that ends inside a conversion ends the output there; what was written so far is
    // still terminated.
    if (!*fmt) break;
    C conv = *fmt++;
    char buf[48];
    switch (conv) {
      case C('d'):
      case C('i'): {
        int32_t v = va_arg(args, int32_t);
        bool neg = v < 0;
        // Widened before the negation, so that -2147483648 has a magnitude too.
        uint64_t mag = neg ? uint64_t(-int64_t(v)) : uint64_t(v);
        sInt n = Digits(buf, mag, 1);
        Emit(w, flag, width, neg, buf, n);
        break;
      }
      case C('x'): {
        uint32_t v = va_arg(args, uint32_t);
        char tmp[16];
        sInt n = 0;
        do {
          tmp[n++] = "0123456789abcdef"[v & 15];
          v >>= 4;
        } while (v);
        for (sInt i = 0; i < n; i++) buf[i] = tmp[n - 1 - i];
        Emit(w, flag, width, false, buf, n);
        break;
      }
      case C('c'): {
        C c = C(va_arg(args, int));
        Emit(w, flag, width, false, &c, 1);
        break;
      }
      case C('s'): {
        const C* s = va_arg(args, const C*);
        // A null text prints nothing, not even the padding of its width.
        if (!s) break;
        sInt n = 0;
        while (s[n]) n++;
        Emit(w, flag, width, false, s, n);
        break;
      }
      case C('f'): {
        double v = va_arg(args, double);
        if (std::isnan(v)) {
          Emit(w, flag, width, false, "#NAN", 4);
          break;
        }
        // Taken from the sign bit, so -0.0 and small negative values that round to zero keep their
        // minus.
        bool neg = std::signbit(v);
        double mag = neg ? -v : v;
        // The value becomes a rounded integer and the point is put back later: 3.14159 with "%.2f"
        // gives 314.659, then 314, then "3.14". At least prec + 1 digits are requested, so 0.05
        // gives "005" and prints as "0.05".
        for (sInt i = 0; i < prec; i++) mag *= 10.0;
        mag += 0.5;
        // Scaled values past the 32-bit range print their 64-bit digits, saturating at the top.
        uint64_t iv;
        if (mag < 2147483647.5) iv = uint64_t(int32_t(mag));
        else if (mag < 9223372036854775807.0) iv = uint64_t(int64_t(mag));
        else iv = uint64_t(INT64_MAX);
        char digits[32];
        sInt n = Digits(digits, iv, prec + 1);
        sInt len = 0;
        for (sInt i = 0; i < n; i++) {
          if (prec > 0 && i == n - prec) buf[len++] = '.';
          buf[len++] = digits[i];
        }
        Emit(w, flag, width, neg, buf, len);
        break;
      }
      default:
        w.Put(conv);
        break;
    }
  }
  w.Finish();
  return w.Result();
}

}  // namespace

sBool sVSPrintF(sChar* dst, sInt size, const sChar* format, va_list args) {
  va_list copy;
  // Format consumes the list it is given; working on a copy leaves the caller's list where it was.
  va_copy(copy, args);
  bool r = Format(dst, size, format, copy);
  va_end(copy);
  return r;
}

sBool sVSPrintFW(sChar16* dst, sInt size, const sChar16* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  bool r = Format(dst, size, format, copy);
  va_end(copy);
  return r;
}

// Returns the same success flag as sVSPrintF, not a character count as the C function of similar
// name does.
sBool sVSNPrintF(sChar* dst, sInt size, const sChar* format, va_list args) {
  return sVSPrintF(dst, size, format, args);
}

sBool sVSNPrintFW(sChar16* dst, sInt size, const sChar16* format, va_list args) {
  return sVSPrintFW(dst, size, format, args);
}

sBool sSPrintF(sChar* dst, sInt size, const sChar* format, ...) {
  va_list args;
  va_start(args, format);
  bool r = Format(dst, size, format, args);
  va_end(args);
  return r;
}

sBool sSPrintFW(sChar16* dst, sInt size, const sChar16* format, ...) {
  va_list args;
  va_start(args, format);
  bool r = Format(dst, size, format, args);
  va_end(args);
  return r;
}
