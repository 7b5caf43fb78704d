#include "Sistema.h"

bool EmWindows() { return false; }
bool EmWine() { return false; }

std::optional<std::vector<std::u16string>> ArgumentosDoWindows(std::u16string_view /*linha*/) {
  return std::nullopt;
}
