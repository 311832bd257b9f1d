// larkdata obj dump: prints what an object file holds.
#pragma once

#include <iosfwd>
#include <string>

// Formats an object file image for a person: header, class table, and per object its save index, class id
// and record words. Records of classes the dump does not know are split at the next expected class word.
// Returns false (with the reason in out) for an image that is not a well-formed object file.
bool ObjDumpImage(const unsigned char* data, size_t size, std::string& out);

// Loads the image through the game's own classes, as the game would, and says whether the game accepts it:
// "game: loads the file", or "game: refuses the file: " with the object and the reason.
bool ObjGameVerdict(const unsigned char* data, size_t size, std::string& out);

// "larkdata obj dump FILE": the dump, then the game's verdict; exit code 1 also when the game refuses it.
// "larkdata obj dump FILE": argv[0] is "dump", argv[1] the file. Returns the exit code (0 a well-formed
// file, 1 a broken or unreadable one, 2 bad usage).
int ObjDumpMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
int ObjDumpMain(int argc, char** argv);  // on the standard streams
