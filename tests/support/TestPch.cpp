// The program of the test programs' precompiled header target (tests/CMakeLists.txt),
// which compiles the header once for all of them; it does nothing.
int main() {
    return 0;
}
