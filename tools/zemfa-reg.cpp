// zemfa-reg: import, export and edit the registry file of the Windows stand-ins.
#include <cstdio>

int main() {
    std::fputs("zemfa-reg: not built yet\n", stderr);
    return 1;
}
