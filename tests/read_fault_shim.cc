// Test-only preload library: a read error in the library on demand.
//
// With TRELVOX_FAIL_READ=N in the environment, the Nth call of fread in the process fails the way
// a device error does: no bytes, errno EIO and the stream's error indicator set. trelvox reads
// the library in pieces (header, then name and levels of each record), so N picks the piece.
// Linux and glibc only: it sets the indicator through glibc's FILE flags.

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

using FreadFunction = std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*);

long fail_at() {
  const char* setting = std::getenv("TRELVOX_FAIL_READ");
  return setting == nullptr ? 0 : std::strtol(setting, nullptr, 10);
}

}  // namespace

extern "C" std::size_t fread(void* bytes, std::size_t size, std::size_t count, std::FILE* stream) {
  static const auto real_fread = reinterpret_cast<FreadFunction>(dlsym(RTLD_NEXT, "fread"));
  static const long failing_call = fail_at();
  static long calls = 0;
  if (++calls == failing_call) {
    errno = EIO;
    stream->_flags |= _IO_ERR_SEEN;
    return 0;
  }
  return real_fread(bytes, size, count, stream);
}
