// Tokenizers for the 8-bit scripts and the 16-bit data files.
#pragma once

#include "base/_types.hpp"

// Token types; keyword ids are the caller's and must not collide with 0 to 6.
constexpr sInt sTOK_NONE = -1;  // before the first token
constexpr sInt sTOK_END = 0;
constexpr sInt sTOK_ERROR = 1;
constexpr sInt sTOK_INT = 2;
constexpr sInt sTOK_FLOAT = 3;
constexpr sInt sTOK_IDENT = 4;
constexpr sInt sTOK_STRING = 5;
constexpr sInt sTOK_LINEFEED = 6;

// Flags.
constexpr sInt sTOKF_HASHCOMMENT = 1;  // "#" starts a comment
constexpr sInt sTOKF_SEMICOMMENT = 2;  // ";" starts a comment
constexpr sInt sTOKF_LINEFEED = 4;     // a line feed is returned as a token
constexpr sInt sTOKF_DOTIDENT = 8;     // "." and "-" may continue an identifier

constexpr sInt sTOK_TEXTMAX = 512;  // characters of a token text (plus the terminator)

sBool sIsIdentStart(sInt c);
sBool sIsIdentStartW(sInt c);

// The state and rules both widths share; C is the character type.
template <class C>
class sTokenizerBase {
 public:
  sTokenizerBase() = default;
  ~sTokenizerBase();
  sTokenizerBase(const sTokenizerBase&) = delete;
  sTokenizerBase& operator=(const sTokenizerBase&) = delete;

  // New keyword tables for that many keywords (none for 0); the count starts at 0.
  void SetKeywords(sInt capacity, sInt flags);
  // Appends a keyword; the text is not copied and must outlive the tokenizer's use. Full table: assertion.
  void AddKeyword(const C* text, sInt id);
  // No keywords, "#" comments; loaders call it before they free the tokenizer.
  void Reset() { SetKeywords(0, sTOKF_HASHCOMMENT); }
  // Starts on a text: line 1, no error, no token yet.
  void SetText(const C* text);
  // Reads the next token and returns its type.
  sInt Next();

  const C* Cursor = nullptr;
  const C* StringStart = nullptr;  // inside the quotes of the last string token
  const C** KeywordTexts = nullptr;
  sInt* KeywordIds = nullptr;
  sInt KeywordCapacity = 0;
  sInt KeywordCount = 0;
  sInt Line = 1;
  sInt Flags = sTOKF_HASHCOMMENT;
  sInt Type = sTOK_NONE;
  C Text[sTOK_TEXTMAX + 1] = {};
  sInt IntValue = 0;
  sF32 FloatValue = 0.0f;
  sBool Error = false;
  sInt TokenLine = 1;

 private:
  void SkipBlanks();
  sBool MatchKeyword();
  void ReadNumber();
  void ReadString();
  void ReadIdent();
};

extern template class sTokenizerBase<sChar>;
extern template class sTokenizerBase<sChar16>;

// 8-bit tokenizer with typed reads. Each typed read checks the current token and then reads the next; on a
// mismatch it sets Error, returns 0 or nothing and does not advance.
class sTokenizer : public sTokenizerBase<sChar> {
 public:
  sInt GetInt();
  void GetString(sChar* dst, sInt size);
  void Expect(sInt type);
};

// 16-bit tokenizer of the UTF-16 data files.
class sTokenizerW : public sTokenizerBase<sChar16> {};
