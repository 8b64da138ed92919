// Measures the pauses of the win32 adapter (Win32Os::sleep, as the step output makes them) beside
// plain Sleep, and prints how long each took. Console program; bench/pacing.sh runs it under Wine.
// Usage: pacing_probe [repetitions per length]   (default 20)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32_os.h"

namespace {

struct Figures {
  double min, median, max;  // ms
  int late;                 // pauses that ended more than 1 ms after their length
  int early;                // pauses that ended before their length
};

template <typename Pause>
Figures measure(Pause pause, std::uint32_t ms, int repetitions) {
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  std::vector<double> took;
  for (int i = 0; i < repetitions; ++i) {
    ::QueryPerformanceCounter(&start);
    pause(ms);
    ::QueryPerformanceCounter(&end);
    took.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                   static_cast<double>(frequency.QuadPart));
  }
  std::sort(took.begin(), took.end());
  Figures f{took.front(), took[took.size() / 2], took.back(), 0, 0};
  for (double t : took) {
    if (t > ms + 1.0) ++f.late;
    if (t < ms) ++f.early;
  }
  return f;
}

void print(const char* what, std::uint32_t ms, const Figures& f, int repetitions) {
  std::printf("%-7s %4lu ms: min %7.3f  median %7.3f  max %7.3f  late>1ms %d/%d  early %d/%d\n",
              what, static_cast<unsigned long>(ms), f.min, f.median, f.max, f.late, repetitions,
              f.early, repetitions);
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  Win32Os os;
  std::printf("pacer: %s\n", pacerName(os.pacerKind()));
  int late = 0;
  for (std::uint32_t ms : {0u, 1u, 2u, 5u, 10u, 20u}) {
    const Figures paced = measure([&os](std::uint32_t n) { os.sleep(n); }, ms, repetitions);
    const Figures plain = measure([](std::uint32_t n) { ::Sleep(n); }, ms, repetitions);
    print("paced", ms, paced, repetitions);
    print("Sleep", ms, plain, repetitions);
    late += paced.late;
  }
  std::printf("paced pauses more than 1 ms late: %d of %d\n", late, 6 * repetitions);
  std::fflush(stdout);
  return 0;
}
