// A program that does nothing; it is linked with one library of the stack
// taken whole and only the libraries that one declares, so that an object
// needing a layer above it breaks the build.
int main() { return 0; }
