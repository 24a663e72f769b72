// Entry point of the korvane desktop program.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: korvane [--version]\n");
            return 0;
        }
    }
    std::printf("korvane %s\n", KORVANE_VERSION);
    return 0;
}
