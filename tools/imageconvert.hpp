// larkdata image convert: between .bmp, .pic, .scl (bitmap object file) and .raw, with a pixel format and mips.
#pragma once

// argv[0] is the command word ("convert"), then IN OUT [--format NAME] [--mips]. Returns the exit code:
// 0 success, 1 failure (a message on the standard error), 2 bad usage.
int ImageConvertMain(int argc, const char* const* argv);
