#pragma once
// The small text routines shared by the OBJ readers and the writer: a fast
// float parser, the line tokenizer, the face-corner parser and the number
// formatter. Pure functions over caller-owned buffers; any thread.

#include <string>
#include <vector>

namespace ObjFileImportParallel {

// Parses a leading decimal number (optional sign, digits with one point, an
// optional exponent) and ignores whatever follows. No digits give a signed
// zero. Exponents beyond +-511 are clamped and set errno to ERANGE. Only the
// first 18 digits count; the exponent keeps the magnitude.
float parseObjFloat(const char* text);

} // namespace ObjFileImportParallel

// Splits a line in place at single spaces (tabs are ordinary characters;
// runs of spaces give no empty tokens): every token is NUL-terminated inside
// the line and pointed to from tokens, which is cleared first. The whole line
// counts, however long.
void splitObjLine(std::string& line, std::vector<char*>& tokens);

// Parses one face corner "v", "v/vt", "v/vt/vn" or "v//vn" (changing the token
// in place) into 0-based indices; an absent or zero part gives -1. Negative
// (end-relative) indices stay negative, one lower than written.
void parseObjFaceVertex(char* token, int& vertexIndex, int& texCoordIndex, int& normalIndex);

// Prints value with `decimals` decimals into buffer (bufferSize bytes,
// always NUL-terminated) and strips trailing zeros and a bare decimal point;
// a decimal comma of the C locale becomes a point.
void formatObjNumber(double value, int decimals, int bufferSize, char* buffer);
