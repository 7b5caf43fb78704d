// A stand-in for the managed program in the tests: it does nothing until it is ended.

#include <chrono>
#include <thread>

int main() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
