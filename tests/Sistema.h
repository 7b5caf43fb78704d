#pragma once

// Which system the tests run on, for the few cases where the systems honestly differ.

bool EmWindows();
// Windows as Wine provides it.
bool EmWine();
