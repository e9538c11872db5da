// The C-API counterpart of TkvBench: times tkv_convert_buffer with a writer
// that only counts, on the same input.
//   tkv_c_bench <file> <inType> <outType> [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tkv.h"

namespace {

// Adds each piece's length to the size_t that user_data points at, so the total is the
// conversion's output size; returning 0 lets the conversion go on.
int count_writer(const char *, size_t length, void *user_data) {
    *static_cast<size_t *>(user_data) += length;
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: tkv_c_bench <file> <inType> <outType> [runs]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // The whole file is read into memory before any timing starts, so disk reads are not part of
    // the measured time.
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int in_type = std::atoi(argv[2]);
    const int out_type = std::atoi(argv[3]);
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    TkvInfo *ctx = create_tkv();
    if (!ctx) return 1;
    // Starts far above any real time, so the first run's duration always replaces it.
    double best = 1e300;
    size_t total = 0;
    for (int r = 0; r < runs; r++) {
        // Reset on each run, so the printed output size is that of the last run and not a sum over
        // runs.
        total = 0;
        const auto t0 = std::chrono::steady_clock::now();
        const int res = tkv_convert_buffer(ctx, data.data(), data.size(), in_type, out_type, 1, nullptr,
                                           count_writer, &total);
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        if (res != 0) {
            std::fprintf(stderr, "conversion failed: %d\n", res);
            return 1;
        }
        if (dt.count() < best) best = dt.count();
    }
    // Throughput is input bytes over the best time: for example, 50,000,000 bytes in 0.1 s prints
    // 500.0 MB/s.
    std::printf("C tkv_convert_buffer: %zu bytes in, %zu bytes out, best of %d: %.1f ms (%.1f MB/s)\n", data.size(),
                total, runs, best * 1e3, static_cast<double>(data.size()) / best / 1e6);
    release_tkv(ctx);
    return 0;
}
