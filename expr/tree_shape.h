// Whether a node read from outside has the operands its kind and code call
// for, so that the layers that walk trees may rely on them.
#pragma once

namespace tessil {

class TExpToken;

// True when `node` is of a known kind and, for operators and functions, of a
// known code with the operands (left, right, argument count) it needs. The
// children themselves are not looked at.
bool HasValidShape(const TExpToken& node);

}  // namespace tessil
