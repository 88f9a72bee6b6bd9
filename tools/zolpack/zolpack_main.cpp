#include <cstdio>
int main() { std::puts("zolpack: not yet"); return 2; }
