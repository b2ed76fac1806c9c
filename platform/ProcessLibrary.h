// What there is one of per process, however many of our modules are loaded
// (the band workers' threads, the allocator's setting for large arrays),
// lives in a shared library of its own on Linux, libmovex_process.so,
// beside the modules and found through their $ORIGIN run path: the modules
// keep their own code hidden from each other, so state linked into each
// of them would be one per module. The library is never unloaded (linked
// -z nodelete): its threads never outlive their code, and clearing every
// module keeps what it knows. On Windows its code is linked into each
// module, as before.
#pragma once

#if defined(_WIN32)
#define MOVEX_PROCESS_API
#else
#define MOVEX_PROCESS_API __attribute__((visibility("default")))
#endif
