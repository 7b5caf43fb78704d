#include "Sistema.h"

bool EmWindows() { return false; }
bool EmWine() { return false; }
