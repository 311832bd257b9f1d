// The reader the career and jumper data files share: a UTF-16 text tokenised with ";" ending each record.
#pragma once

#include "base/_tokenizer.hpp"

constexpr sInt sTOK_RECORD_END = 13;  // the ";" keyword

class sDataFile {
 public:
  sDataFile();
  ~sDataFile();
  sDataFile(const sDataFile&) = delete;
  sDataFile& operator=(const sDataFile&) = delete;

  // Loads a text from the packfiles (sLoadText) or from disk (sLoadTextDisk); false when it is missing.
  sBool Open(const sChar* name);
  sBool OpenDisk(const sChar* name);
  // Starts on a text the caller keeps.
  void SetText(const sChar16* text);

  // Skips the header record, up to and including the first ";".
  void SkipHeader();
  // The next token's type. A character that starts no token is stepped over as an error token.
  sInt Next();
  // Skips tokens up to and including the next ";" (nothing when the token just read was the ";").
  void SkipRecord();
  // The last token as it stood in the text (8-bit, at most 63 characters), for messages.
  const sChar* TokenText() const { return Source; }

  sTokenizerW Tok;

 private:
  sChar16* Owned = nullptr;
  sChar Source[64] = {};
};
