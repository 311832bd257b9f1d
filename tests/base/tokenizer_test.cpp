// Tokenizers of both widths: one table of (text, flags) -> tokens, plus limits and the typed reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/_tokenizer.hpp"

namespace {

// Runs the same texts through the 8-bit and the 16-bit tokenizer and compares each run, written as
// one line of token descriptions, with a shared table. AddKeywords gives both widths the same two
// keywords, whose codes come back from Next as the token type, and Tokens calls Next until the
// end. SetKeywords has to come before AddKeyword, and SetText before Next. Further tests check
// line numbers, length limits, typed reads and the full keyword table.
constexpr sInt kSemicolon = 100, kEnd = 101;

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

template <class T>
void AddKeywords(T& t, sInt flags);
template <>
void AddKeywords(sTokenizer& t, sInt flags) {
  t.SetKeywords(4, flags);
  t.AddKeyword(";", kSemicolon);
  t.AddKeyword("end", kEnd);
}
template <>
void AddKeywords(sTokenizerW& t, sInt flags) {
  t.SetKeywords(4, flags);
  t.AddKeyword(u";", kSemicolon);
  t.AddKeyword(u"end", kEnd);
}

template <class C>
std::string Narrow(const C* s) {
  std::string out;
  for (; *s; s++) out += char(*s);
  return out;
}

// Runs the tokenizer to the end and describes every token: i:int f:float|int id:text s:text kN lf, err for an
// error token (err! when it set the error flag, err:text with a string's text); an error that does not move
// the cursor ends the run as "stuck".
template <class T, class C>
std::string Tokens(T& t, const C* text) {
  t.SetText(text);
  std::string out;
  // The limit of 32 tokens ends a run that has not reached sTOK_END by then; it shows as "..." in
  // the result.
  for (int n = 0; n < 32; n++) {
    const C* before = t.Cursor;
    // Error stays set once raised, so the old value is needed to tell an error token that raised
    // it from one that did not.
    sBool hadError = t.Error;
    sInt type = t.Next();
    std::string tok;
    char num[64];
    switch (type) {
      case sTOK_END: return out + "end";
      case sTOK_INT: std::snprintf(num, sizeof num, "i:%d", t.IntValue); tok = num; break;
      case sTOK_FLOAT: std::snprintf(num, sizeof num, "f:%.9g|%d", double(t.FloatValue), t.IntValue); tok = num; break;
      case sTOK_IDENT: tok = "id:" + Narrow(t.Text); break;
      case sTOK_STRING: tok = "s:" + Narrow(t.Text); break;
      case sTOK_LINEFEED: tok = "lf"; break;
      case sTOK_ERROR:
        if (t.Cursor == before) return out + "stuck";
        tok = t.Error && !hadError ? "err!" : "err";
        if (t.StringStart) tok += ":" + Narrow(t.Text);
        break;
      default: tok = "k" + std::to_string(type); break;
    }
    out += tok + " ";
  }
  return out + "...";
}

struct Case {
  const char* text;
  sInt flags;
  const char* tokens;
};

// Flag 1 skips # comments, 2 skips ; comments even though ; is a keyword, 4 returns line ends as
// tokens and 8 lets names contain . and -. A keyword does not match when a letter follows: "end1"
// is k101 and i:1, but "ends" is a name. A number followed by a letter or _ is an error, and
// reading goes on at that character.
const Case kCases[] = {
    {"-12;", 1, "i:-12 k100 end"},
    {"0x1F 0XfF", 1, "i:31 i:255 end"},
    {"0x ", 1, "i:0 end"},
    {"007", 1, "i:7 end"},
    {"3.25", 1, "f:3.25|3 end"},
    {"-0.5", 1, "f:-0.5|0 end"},
    {"0x10.5", 1, "f:16.5|16 end"},
    {"1.9999999", 1, "f:2|1 end"},             // the float accumulation, not the nearest float
    {"0.0001", 1, "f:0.000100000005|0 end"},
    {"4294967297 -2147483648", 1, "i:1 i:-2147483648 end"},  // wraps in 32 bits
    {"+ - +.5 -.", 1, "i:0 i:0 f:0.5|0 f:-0|0 end"},
    {"12abc", 1, "err! id:abc end"},
    {"1e5", 1, "err! id:e5 end"},
    {"-x", 1, "err! id:x end"},
    {"1.5_", 1, "err! id:_ end"},
    {"abc.def", 8, "id:abc.def end"},
    {"a-b.c", 8, "id:a-b.c end"},
    {"abc.def", 1, "id:abc stuck"},
    {"_x9 Y", 1, "id:_x9 id:Y end"},
    {"end1 ends end;", 1, "k101 i:1 id:ends k101 k100 end"},
    {";;", 1, "k100 k100 end"},
    {"\"hello world\" x", 1, "s:hello world id:x end"},
    {"\"\"", 1, "s: end"},
    {"\"open\nx", 1, "err:open id:x end"},
    {"\"open\nx", 5, "err:open lf id:x end"},
    {"\"open", 1, "err:open end"},
    {"# comment\n5 # more", 1, "i:5 end"},
    {"# comment", 0, "stuck"},
    {"5 ; rest\n6", 2, "i:5 i:6 end"},
    {"1\r\n\t2\n", 4, "i:1 lf i:2 lf end"},
    {"@", 1, "stuck"},
    {"", 1, "end"},
};

TEST(Tokenizer, TableOfTextsAndFlags) {
  for (const Case& c : kCases) {
    sTokenizer t;
    AddKeywords(t, c.flags);
    EXPECT_EQ(Tokens(t, c.text), c.tokens) << "8-bit: " << c.text << " flags " << c.flags;
    sTokenizerW w;
    AddKeywords(w, c.flags);
    // The tokenizer keeps a pointer into the text, so the wide copy must live until Tokens
    // returns.
    std::u16string wide = Widen(c.text);
    EXPECT_EQ(Tokens(w, wide.c_str()), c.tokens) << "16-bit: " << c.text << " flags " << c.flags;
  }
}

TEST(Tokenizer, LinesEndAndNoText) {
  sTokenizerW t;
  t.Reset();
  EXPECT_EQ(t.Next(), sTOK_ERROR);  // no text yet
  std::u16string text = u"a\n\"broken\nb # c\n\n";
  t.SetText(text.c_str());
  EXPECT_EQ(t.Type, sTOK_NONE);
  EXPECT_EQ(t.Next(), sTOK_IDENT);
  EXPECT_EQ(t.TokenLine, 1);
  EXPECT_EQ(t.Next(), sTOK_ERROR);
  EXPECT_EQ(t.TokenLine, 1);  // the line where the search began
  EXPECT_EQ(t.Line, 2);
  EXPECT_EQ(t.Next(), sTOK_IDENT);
  EXPECT_EQ(t.Line, 3);
  EXPECT_EQ(t.Next(), sTOK_END);
  EXPECT_EQ(t.Line, 5);
  EXPECT_EQ(t.Next(), sTOK_END);
  EXPECT_EQ(t.Next(), sTOK_END);
}

TEST(Tokenizer, LongStringsAndIdentifiers) {
  sTokenizer t;
  // Strings may have up to 511 characters, names up to 512.
  std::string s511 = "\"" + std::string(511, 's') + "\"";
  std::string s512 = "\"" + std::string(512, 's') + "\"";
  std::string i512(512, 'i'), i513(513, 'i');
  t.SetText(s511.c_str());
  EXPECT_EQ(t.Next(), sTOK_STRING);
  EXPECT_EQ(std::string(t.Text).size(), 511u);
  t.SetText(s512.c_str());
  EXPECT_EQ(t.Next(), sTOK_ERROR);
  // The opening quote and 511 copied characters make 512; the last letter and the closing quote
  // are still unread.
  EXPECT_EQ(t.Cursor, s512.c_str() + 512);  // stays where the copy stopped
  t.SetText(i512.c_str());
  EXPECT_EQ(t.Next(), sTOK_IDENT);
  EXPECT_EQ(t.Next(), sTOK_END);
  t.SetText(i513.c_str());
  EXPECT_EQ(t.Next(), sTOK_ERROR);  // consumed whole, error flag not set
  EXPECT_FALSE(t.Error);
  EXPECT_EQ(std::string(t.Text), i512);
  EXPECT_EQ(t.Next(), sTOK_END);
}

TEST(Tokenizer, TypedReadsCheckAndAdvance) {
  sTokenizer t;
  AddKeywords(t, 1);
  t.SetText("7 \"Kuusamo\" ; x");
  // The typed reads work on the current token and then advance, so the first token has to be
  // fetched by hand.
  t.Next();
  EXPECT_EQ(t.GetInt(), 7);
  // Room for four letters and the terminator; cutting the string does not set Error.
  char name[5];
  t.GetString(name, sizeof name);
  EXPECT_STREQ(name, "Kuus");
  EXPECT_FALSE(t.Error);
  t.Expect(kSemicolon);
  EXPECT_EQ(t.Type, sTOK_IDENT);
  EXPECT_EQ(t.GetInt(), 0);  // mismatch: error, no advance
  EXPECT_TRUE(t.Error);
  EXPECT_EQ(t.Type, sTOK_IDENT);
  t.Expect(sTOK_IDENT);
  EXPECT_EQ(t.Type, sTOK_END);
  t.SetText("1");
  EXPECT_FALSE(t.Error);  // cleared by a new text
}

TEST(TokenizerDeathTest, FullKeywordTableIsFatal) {
  sTokenizer t;
  t.SetKeywords(1, 1);
  t.AddKeyword(";", kSemicolon);
  EXPECT_EXIT(t.AddKeyword(",", 102), testing::ExitedWithCode(1), "Assertion");
  // Reset leaves a table without room, so even a single keyword is fatal now.
  t.Reset();
  EXPECT_EXIT(t.AddKeyword(";", kSemicolon), testing::ExitedWithCode(1), "Assertion");
}

}  // namespace
