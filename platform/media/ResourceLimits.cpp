// Probes for the resources a media graph needs, asked only after an open
// failed: opens a graph's worth of descriptors and starts one thread, and
// gives each back at once.
#include "platform/media/ResourceLimits.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Descriptors a graph takes while it is built (its file, the engine's
// wake-up pipes and sockets): with fewer free, building it fails.
constexpr int kGraphDescriptors = 8;

void* Nothing(void*) { return nullptr; }

}  // namespace

std::string ResourceLimitReached() {
  int descriptors[kGraphDescriptors];
  int opened = 0;
  while (opened < kGraphDescriptors && (descriptors[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) ++opened;
  const int open_error = errno;
  for (int i = 0; i < opened; ++i) close(descriptors[i]);
  if (opened < kGraphDescriptors && (open_error == EMFILE || open_error == ENFILE)) {
    struct rlimit limit;
    if (open_error == EMFILE && getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      return "too many open files (the limit is " + std::to_string(limit.rlim_cur) + ")";
    }
    return "too many open files";
  }

  pthread_t thread;
  const int thread_error = pthread_create(&thread, nullptr, Nothing, nullptr);
  if (thread_error == 0) {
    pthread_join(thread, nullptr);
    return std::string();
  }
  if (thread_error == EAGAIN) return "too many threads (the process cannot start another one)";
  return std::string("cannot start a thread: ") + strerror(thread_error);
}
