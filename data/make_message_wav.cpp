// Writes the default message sound, "message.wav": a short two-note chime (A5 then E6, each
// struck and fading), 16-bit mono PCM at 22050 Hz. Run by the build, so the program ships no
// sound file of unknown origin.
//   make_message_wav <output file>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kAmplitude = 0.45 * 32767;

struct Note {
  double start;      // seconds
  double length;     // seconds
  double frequency;  // Hz
};
constexpr Note kNotes[] = {{0.0, 0.09, 880.0}, {0.09, 0.16, 1318.51}};
constexpr double kLength = 0.25;

void Put16(std::vector<char>& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::vector<char>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

void PutTag(std::vector<char>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_message_wav <output file>\n");
    return 2;
  }
  const int count = static_cast<int>(kLength * kRate);
  std::vector<double> samples(static_cast<size_t>(count), 0.0);
  for (const Note& note : kNotes) {
    const int first = static_cast<int>(note.start * kRate);
    const int length = static_cast<int>(note.length * kRate);
    for (int i = 0; i < length && first + i < count; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // A 3 ms rise and an exponential fade, so that neither end clicks.
      const double rise = std::min(1.0, t / 0.003);
      const double fade = std::exp(-t * 5.0 / note.length);
      samples[static_cast<size_t>(first + i)] +=
          rise * fade * std::sin(2 * std::numbers::pi * note.frequency * t);
    }
  }

  const uint32_t dataBytes = static_cast<uint32_t>(count) * 2;
  std::vector<char> out;
  PutTag(out, "RIFF");
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);         // size of the format block
  Put16(out, 1);          // PCM
  Put16(out, 1);          // mono
  Put32(out, kRate);      // samples per second
  Put32(out, kRate * 2);  // bytes per second
  Put16(out, 2);          // bytes per sample frame
  Put16(out, 16);         // bits per sample
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (double sample : samples) {
    const double scaled = std::clamp(sample * kAmplitude, -32768.0, 32767.0);
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(scaled))));
  }

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "make_message_wav: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
