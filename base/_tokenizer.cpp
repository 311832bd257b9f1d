// Tokenizers: blanks and comments, keywords, numbers, strings, identifiers.
#include "base/_tokenizer.hpp"

// Turns zero-terminated text into tokens one at a time, with the same template code for both
// character widths. SetKeywords and AddKeyword prepare the table, SetText sets the cursor, and
// each Next skips blanks, then tries keywords, numbers, strings and identifiers in that order. The
// result lies in the public fields until the following Next overwrites it. The text is read in
// place and must stay alive while it is scanned. The typed reads of sTokenizer consume the current
// token, so one Next must come before the first of them.
static sBool IsLetter(sInt c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static sBool IsDigit(sInt c) { return c >= '0' && c <= '9'; }

sBool sIsIdentStart(sInt c) { return IsLetter(c); }
sBool sIsIdentStartW(sInt c) { return IsLetter(c); }

// Digit value in the base, or -1.
static sInt DigitValue(sInt c, sInt base) {
  if (IsDigit(c)) return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

template <class C>
sTokenizerBase<C>::~sTokenizerBase() {
  delete[] KeywordTexts;
  delete[] KeywordIds;
}

template <class C>
void sTokenizerBase<C>::SetKeywords(sInt capacity, sInt flags) {
  // Old tables go first, so the call can be repeated; keywords added earlier are lost.
  delete[] KeywordTexts;
  delete[] KeywordIds;
  KeywordTexts = nullptr;
  KeywordIds = nullptr;
  KeywordCapacity = capacity > 0 ? capacity : 0;
  if (KeywordCapacity > 0) {
    KeywordTexts = new const C*[KeywordCapacity];
    KeywordIds = new sInt[KeywordCapacity];
  }
  KeywordCount = 0;
  Flags = flags;
}

template <class C>
void sTokenizerBase<C>::AddKeyword(const C* text, sInt id) {
  sVERIFY(KeywordCount < KeywordCapacity);
  KeywordTexts[KeywordCount] = text;
  KeywordIds[KeywordCount] = id;
  KeywordCount++;
}

template <class C>
void sTokenizerBase<C>::SetText(const C* text) {
  // Keywords and flags survive, so one setup can serve several texts.
  Cursor = text;
  Line = 1;
  TokenLine = 1;
  Error = false;
  Type = sTOK_NONE;
}

template <class C>
void sTokenizerBase<C>::SkipBlanks() {
  for (;;) {
    sInt c = Cursor[0];
    if (c == ' ' || c == '\r' || c == '\t') {
      Cursor++;
    } else if (c == '\n') {
      Line++;
      Cursor++;
      // With the flag set, each line feed ends the skipping, so an empty line gives a token of its
      // own.
      if (Flags & sTOKF_LINEFEED) {
        Type = sTOK_LINEFEED;
        return;
      }
    } else if ((c == '#' && (Flags & sTOKF_HASHCOMMENT)) || (c == ';' && (Flags & sTOKF_SEMICOMMENT))) {
      while (Cursor[0] != 0 && Cursor[0] != '\r' && Cursor[0] != '\n') Cursor++;
    } else {
      return;
    }
  }
}

template <class C>
sBool sTokenizerBase<C>::MatchKeyword() {
  sBool wordStart = IsLetter(Cursor[0]);
  // The first match in table order wins, not the longest. A symbol such as "<=" must therefore be
  // added before "<", or it is read as "<" followed by "=".
  for (sInt k = 0; k < KeywordCount; k++) {
    const C* kw = KeywordTexts[k];
    sInt n = 0;
    while (kw[n] != 0 && Cursor[n] == kw[n]) n++;
    if (n == 0 || kw[n] != 0) continue;
    // Keeps the keyword "in" from matching the start of "int"; symbols skip this test.
    if (wordStart && IsLetter(Cursor[n])) continue;
    Type = KeywordIds[k];
    Cursor += n;
    // Only the stored text is cut to the buffer; the cursor has already passed the whole keyword.
    sInt len = n < sTOK_TEXTMAX ? n : sTOK_TEXTMAX;
    for (sInt i = 0; i < len; i++) Text[i] = kw[i];
    Text[len] = 0;
    return true;
  }
  return false;
}

template <class C>
void sTokenizerBase<C>::ReadNumber() {
  sInt sign = 1;
  if (Cursor[0] == '+') {
    Cursor++;
  } else if (Cursor[0] == '-') {
    Cursor++;
    sign = -1;
  }
  sInt base = 10;
  if (Cursor[0] == '0' && (Cursor[1] == 'x' || Cursor[1] == 'X')) {
    base = 16;
    Cursor += 2;
  }
  // Digits gather in unsigned arithmetic, so an overlong number wraps modulo 2^32 without
  // undefined behaviour. For "-0x10" the value is 16 and IntValue becomes -16.
  sU32 value = 0;
  for (sInt d; (d = DigitValue(Cursor[0], base)) >= 0; Cursor++) value = value * sU32(base) + sU32(d);
  sInt ivalue = sInt(value);
  Type = sTOK_INT;
  IntValue = sign < 0 ? sInt(0u - value) : ivalue;
  FloatValue = sF32(IntValue);
  if (Cursor[0] == '.') {
    Cursor++;
    // The fraction is added to the unsigned part and the sign applied last: "-1.25" builds 1 + 0.2
    // + 0.05, then negates. IntValue keeps -1.
    sF32 sum = sF32(ivalue);
    sF32 scale = 1.0f;
    for (; IsDigit(Cursor[0]); Cursor++) {
      scale = scale * 0.1f;
      sum = sum + sF32(Cursor[0] - '0') * scale;
    }
    Type = sTOK_FLOAT;
    FloatValue = sign < 0 ? -sum : sum;
  }
  // A letter directly after the digits, as in "12ab", makes the token an error.
  if (IsLetter(Cursor[0])) {
    Type = sTOK_ERROR;
    Error = true;
  }
}

template <class C>
void sTokenizerBase<C>::ReadString() {
  Cursor++;
  StringStart = Cursor;
  sInt n = 0;
  // Stops at 511 characters. Without a closing quote at that point, Type keeps the sTOK_ERROR that
  // Next set beforehand.
  while (n < sTOK_TEXTMAX - 1) {
    C c = Cursor[0];
    if (c == '"' || c == '\r' || c == '\n' || c == 0) break;
    Text[n++] = c;
    Cursor++;
  }
  Text[n] = 0;
  if (Cursor[0] == '"') {
    Cursor++;
    Type = sTOK_STRING;
  }
}

template <class C>
void sTokenizerBase<C>::ReadIdent() {
  sInt n = 0;
  for (;;) {
    sInt c = Cursor[0];
    if (!(IsLetter(c) || IsDigit(c) || ((c == '.' || c == '-') && (Flags & sTOKF_DOTIDENT)))) break;
    // Counting goes on past the buffer, so an overlong identifier is consumed whole and then
    // reported as sTOK_ERROR; exactly 512 characters still fit.
    if (n < sTOK_TEXTMAX) Text[n] = C(c);
    n++;
    Cursor++;
  }
  Text[n < sTOK_TEXTMAX ? n : sTOK_TEXTMAX] = 0;
  Type = n <= sTOK_TEXTMAX ? sTOK_IDENT : sTOK_ERROR;
}

template <class C>
sInt sTokenizerBase<C>::Next() {
  IntValue = 0;
  FloatValue = 0.0f;
  Text[0] = 0;
  // Error is the preset result, so a character that no branch accepts returns it. The cursor stays
  // on that character, and a reading loop must stop there.
  Type = sTOK_ERROR;
  StringStart = nullptr;
  TokenLine = Line;
  if (!Cursor) return Type;

  SkipBlanks();
  if (Type == sTOK_LINEFEED) return Type;

  sInt c = Cursor[0];
  if (c == 0) {
    Type = sTOK_END;
  } else if (MatchKeyword()) {
  } else if (IsDigit(c) || c == '+' || c == '-') {
    ReadNumber();
  } else if (c == '"') {
    ReadString();
  } else if (IsLetter(c)) {
    ReadIdent();
  }
  return Type;
}

// The member bodies are visible only here, so another character type needs its own instantiation.
template class sTokenizerBase<sChar>;
template class sTokenizerBase<sChar16>;

sInt sTokenizer::GetInt() {
  if (Type != sTOK_INT) {
    Error = true;
    return 0;
  }
  // The value is saved first because Next clears IntValue.
  sInt v = IntValue;
  Next();
  return v;
}

void sTokenizer::GetString(sChar* dst, sInt size) {
  if (Type != sTOK_STRING) {
    Error = true;
    return;
  }
  sStrCopy(dst, Text, size);
  Next();
}

void sTokenizer::Expect(sInt type) {
  if (Type != type) {
    Error = true;
    return;
  }
  Next();
}
