#pragma once

// Which system the tests run on, for the few cases where the systems honestly differ.

bool EmWindows();
// Windows as Wine provides it.
bool EmWine();

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The arguments that Windows' own CommandLineToArgvW reads from `linha`, program name first;
// nothing where that function is not to be had.
std::optional<std::vector<std::u16string>> ArgumentosDoWindows(std::u16string_view linha);
