// The smallest Windows program, to carry the resources of the version reader's cases.
int main() { return 0; }
