// render_track TRACK OUTPUT.wav [TICKS]: plays the tune through the speaker synth into a WAV
// file, for listening to it and looking at its spectrogram. TRACK is the score (.score) or the
// compiled music_track (little-endian divisors). TICKS defaults to one pass of the played loop
// (music_loop_entries ticks, 130.77 s).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/wav_writer.h"
#include "tools/render_track/track_player.h"
#include "tools/score/score.h"

namespace {

bool load_track(const std::string& path, std::vector<uint16_t>& track) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: error: cannot open it\n", path.c_str());
    return false;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (path.ends_with(".score")) {
    CompiledScore score = compile_score(bytes, path);
    for (const std::string& message : score.errors) {
      std::fprintf(stderr, "%s\n", message.c_str());
    }
    track = std::move(score.divisors);
    return score.ok();
  }
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    track.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                          static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  for (const std::string& message : check_music_track(track)) {
    std::fprintf(stderr, "%s: error: %s\n", path.c_str(), message.c_str());
  }
  return !track.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: render_track TRACK OUTPUT.wav [TICKS]\n");
    return 2;
  }
  std::vector<uint16_t> track;
  if (!load_track(argv[1], track)) {
    return 1;
  }
  const size_t loop_entries = std::min(music_track_shape.loop_ticks, track.size());
  const size_t ticks = argc == 4 ? std::strtoul(argv[3], nullptr, 10) : loop_entries;

  std::string error;
  std::optional<WavWriter> wav = WavWriter::open(argv[2], error);
  if (!wav) {
    std::fprintf(stderr, "render_track: error: %s\n", error.c_str());
    return 1;
  }
  SpeakerSynth synth;
  TrackPlayer player(track, loop_entries);
  std::vector<int16_t> samples;
  for (size_t done = 0; done < ticks; done += 60) {
    samples.clear();
    player.play_ticks(std::min<size_t>(60, ticks - done), synth, samples);
    wav->write(samples.data(), samples.size());
  }
  if (!wav->finish(error)) {
    std::fprintf(stderr, "render_track: error: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
