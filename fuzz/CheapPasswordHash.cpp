// Linked into the fuzz targets whose readers hash a password read as plain
// text: the salt they ask for carries the lowest cost the hash method has,
// instead of its default. The default cost is meant to slow down guessing and
// makes each such input take tens of milliseconds, which would leave the
// fuzzer a few hundred inputs a run; the reader's path is the same at any
// cost.
#include <crypt.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" char* crypt_gensalt_rn(const char* prefix, unsigned long /*count*/, const char* rbytes, int nrbytes,
                                  char* output, int output_size)
{
    using GenSalt = char* (*)(const char*, unsigned long, const char*, int, char*, int);
    static const auto real = reinterpret_cast<GenSalt>(::dlsym(RTLD_NEXT, "crypt_gensalt_rn"));
    if (real == nullptr) {
        std::fprintf(stderr, "crypt_gensalt_rn not found\n");
        std::abort();
    }
    return real(prefix, 1, rbytes, nrbytes, output, output_size);
}
