// Writes the media target's seeds into a folder: short, small clips of the
// containers and codecs the converter meets most, so that mutations start
// from files the libraries understand.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "support/Fixtures.h"

// Exits with 2 for a wrong argument count, with 1 at the first seed that cannot be written, and
// with 0 once all ten seeds are written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  // The throwing overload is used: a folder that already exists is fine, but a failure here is not
  // caught and ends the program.
  std::filesystem::create_directories(dir);
  struct TSeed {
    const char* name;
    const char* container;
    const char* video;
    const char* audio;
  };
  // The three tone seeds leave the video codec empty, and every seed gets the same small picture,
  // sound and length settings below.
  const TSeed seeds[] = {
      {"clip.mov", "mov", "mpeg4", "pcm_s16le"},    {"clip.mp4", "mp4", "libx264", "aac"},
      {"clip.ts", "mpegts", "mpeg2video", "mp2"},   {"clip.avi", "avi", "mpeg4", "libmp3lame"},
      {"clip.mkv", "matroska", "mjpeg", "libopus"}, {"tone.wav", "wav", "", "pcm_s16le"},
      {"tone.mp3", "mp3", "", "libmp3lame"},        {"tone.ogg", "ogg", "", "libvorbis"},
      {"clip.mpg", "mpeg", "mpeg1video", "mp2"},    {"clip.asf", "asf", "wmv2", "wmav2"},
  };
  for (const TSeed& seed : seeds) {
    qv::test::MediaSpec media;
    media.container = seed.container;
    media.videoCodec = seed.video;
    media.audioCodec = seed.audio;
    media.width = 64, media.height = 48;
    media.sampleRate = 22050, media.channels = 1;
    media.durationSec = 0.4;
    // The Opus encoder does not take 22050 Hz, so its seed switches to 48000.
    if (std::string(seed.audio) == "libopus") media.sampleRate = 48000;
    try {
      qv::test::WriteTestMedia(media, dir / seed.name);
    } catch (const std::exception& e) {
      // Seeds written before a failure stay in the folder.
      std::fprintf(stderr, "%s: %s\n", seed.name, e.what());
      return 1;
    }
  }
  return 0;
}
