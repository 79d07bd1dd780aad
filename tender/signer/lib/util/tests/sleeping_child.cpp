// Test child: a process with a name of its own that waits until it is killed (at most a minute).
#include <chrono>
#include <thread>

int main() { std::this_thread::sleep_for(std::chrono::minutes(1)); }
