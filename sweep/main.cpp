// Replaced by the program's entry as the sweep is built.
int main() { return 0; }
