// The program a launcher starts in the benchmark: it only ends.
int main() { return 0; }
