// Probes for the resources a media pipeline needs, asked only after an
// open or a run failed: opens a pipeline's worth of descriptors and starts
// a pipeline's worth of threads, and gives each back at once.
#include "platform/media/ResourceLimits.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Descriptors a pipeline takes while it is built (its file, the engine's
// wake-up pipes and sockets): with fewer free, building it fails.
constexpr int kPipelineDescriptors = 8;
// Threads a pipeline of a seeking graph starts (demuxer, queues, decoder
// and colour threads): with fewer free, the engine fails to build or
// start one, and by the time it reports that, it has let go of what it
// had started. Probed with small stacks: only the count matters.
constexpr int kPipelineThreads = 16;
constexpr size_t kProbeStack = 64 * 1024;

// Each probe thread lives until all were started (one that ended would
// make room for the next).
void* WaitForRelease(void* gate) {
  pthread_mutex_lock(static_cast<pthread_mutex_t*>(gate));
  pthread_mutex_unlock(static_cast<pthread_mutex_t*>(gate));
  return nullptr;
}

std::string Limited(int resource, const char* what, const char* whose) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return std::string("too many ") + what + " (the limit is " + std::to_string(limit.rlim_cur) + whose + ")";
  }
  return std::string("too many ") + what;
}

// 0, or the error of the first thread that could not start.
int StartThreads() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kProbeStack);
  pthread_mutex_t gate = PTHREAD_MUTEX_INITIALIZER;
  pthread_mutex_lock(&gate);
  pthread_t threads[kPipelineThreads];
  int started = 0;
  int error = 0;
  while (started < kPipelineThreads &&
         (error = pthread_create(&threads[started], &attr, WaitForRelease, &gate)) == 0) {
    ++started;
  }
  pthread_mutex_unlock(&gate);
  for (int i = 0; i < started; ++i) pthread_join(threads[i], nullptr);
  pthread_attr_destroy(&attr);
  return error;
}

}  // namespace

std::string ResourceLimitReached() {
  int descriptors[kPipelineDescriptors];
  int opened = 0;
  while (opened < kPipelineDescriptors && (descriptors[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) {
    ++opened;
  }
  const int open_error = errno;
  for (int i = 0; i < opened; ++i) close(descriptors[i]);
  if (opened < kPipelineDescriptors && (open_error == EMFILE || open_error == ENFILE)) {
    return open_error == EMFILE ? Limited(RLIMIT_NOFILE, "open files", "") : "too many open files in the system";
  }

  const int thread_error = StartThreads();
  if (thread_error == 0) return std::string();
  if (thread_error == EAGAIN) return Limited(RLIMIT_NPROC, "threads", " for this user");
  return std::string("cannot start a thread: ") + strerror(thread_error);
}
