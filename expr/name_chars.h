// The characters an identifier of the expression language and of SQL starts
// with, and goes on with (the lexer reads names by them).
#pragma once

namespace tessil {

bool IsNameStart(char c);
bool IsNamePart(char c);

}  // namespace tessil
