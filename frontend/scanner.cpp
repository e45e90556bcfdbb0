// Input reading and the scanner's record; the token rules are in scanner.l.
#include "frontend/scanner.h"

namespace tarnwick {

ScannerState::~ScannerState() = default;

}  // namespace tarnwick
