// How close visura_read comes to the floor of its work: reading a 5 MB PDF whole and encoding it
// in Base64 once, against Archive::VisuraRead on the same file (id check, folders, read, encode).
#include "shell/archive.h"
#include "shell/base64.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times each call of fn on its own and returns the middle time, so a few slow runs don't shift the
// result. With 41 runs that is element 20 of the sorted times; with an even count, the upper of
// the two middle ones. runs must be at least 1.
template <class Fn>
double MedianMs(int runs, Fn&& fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    fn();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::stoul(argv[1]) : 5 * 1024 * 1024;
  const int runs = argc > 2 ? std::stoi(argv[2]) : 41;

  // mkdtemp writes the final name over the X's, so it needs a mutable buffer.
  std::string pattern = (fs::temp_directory_path() / "zolvira-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  const zolvira::Archive archive(dir);

  std::string pdf = "%PDF-1.7\n";
  // The fixed seed gives the same bytes on every launch, so results stay comparable.
  std::mt19937 random(42);
  while (pdf.size() < size) pdf += static_cast<char>(random());
  if (!archive.VisuraStore("2024000001", zolvira::Base64Encode(pdf))) return 1;
  // The floor opens this path directly, so it must match where the archive stores that id.
  const fs::path file = dir / "archive" / "visure" / "2024000001.pdf";

  std::size_t sink = 0;  // keeps the work from being optimised away
  const double floor_ms = MedianMs(runs, [&] {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(fs::file_size(file), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    sink += zolvira::Base64Encode(bytes).size();
  });
  const double read_ms = MedianMs(runs, [&] {
    auto base64 = archive.VisuraRead("2024000001");
    sink += base64 ? base64.value().size() : 0;
  });
  fs::remove_all(dir);

  std::printf("file            %zu bytes, median of %d runs\n", pdf.size(), runs);
  std::printf("floor           %.3f ms  (read whole + Base64Encode)\n", floor_ms);
  std::printf("VisuraRead      %.3f ms\n", read_ms);
  std::printf("ratio           %.2f  (VisuraRead / floor)\n", read_ms / floor_ms);
  // Decimal megabytes over seconds, file read included: 5242880 bytes in 5 ms print as 1049 MB/s.
  std::printf("encode speed    %.0f MB/s\n", pdf.size() / 1e6 / (floor_ms / 1e3));
  // Exits with 0 once some text has been encoded, otherwise 1.
  return sink == 0;
}
