// Stands in for a Fixed Version runtime's msedgewebview2.exe, whose version resource the
// built-in loader reads.
int main() { return 0; }
