/* Preloaded into the standalone application by its audio test: libjack cannot be opened, as on a
   machine without JACK. Every other library opens as usual. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen (const char* file, int mode)
{
    static void* (*next) (const char*, int) = NULL;

    if (file != NULL)
    {
        const char* name = strrchr (file, '/');
        name = name != NULL ? name + 1 : file;

        if (strncmp (name, "libjack.so", 10) == 0)
            return NULL;
    }

    if (next == NULL)
        next = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");

    return next (file, mode);
}
