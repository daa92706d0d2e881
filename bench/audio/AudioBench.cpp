// Ten minutes of 44.1 kHz stereo sound decoded: MP3 through TMpegConverter against libmpg123
// alone and libavcodec; MS ADPCM through TAdpcmConverter against libavcodec. The files are made
// with ffmpeg and sox when the program starts.
#include <benchmark/benchmark.h>
#include <mpg123.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio/AdpcmConverter.h"
#include "audio/MpegConverter.h"
#include "audio/MpegInfo.h"

namespace {

using namespace dax::audio;

// Both encoded files are held whole in memory with their media info, so every benchmark decodes
// the same bytes and no disk read is timed.
struct TFiles {
  std::string mp3, adpcm;
  TMediaInfo mp3Info, adpcmInfo;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A function-local static set up by the lambda: the files are made once, on the first call, and
// shared by every later benchmark; any failure aborts the process.
const TFiles& Files() {
  static TFiles files = [] {
    TFiles f;
    char folder[] = "/tmp/dax_audio_bench_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    std::string dir = folder;
    std::string mp3 = dir + "/ten.mp3", adpcm = dir + "/ten.wav";
    // Two channels, each a sum of two sines, at 44100 Hz for d=600 seconds; both commands use this
    // source.
    std::string source =
        "-f lavfi -i \"aevalsrc=0.2*sin(2*PI*440*t)+0.15*sin(2*PI*1234.5*t)|"
        "0.2*sin(2*PI*554*t)+0.15*sin(2*PI*3210*t):s=44100:d=600\"";
    // std::system returns nonzero when a command fails; the ADPCM file is encoded by sox from
    // ffmpeg's WAV output.
    if (std::system(
            ("ffmpeg -v error -y " + source + " -c:a libmp3lame -b:a 192k " + mp3).c_str()) ||
        std::system(
            ("ffmpeg -v error -y " + source + " -f wav - | sox -V1 -t wav - -e ms-adpcm " + adpcm)
                .c_str()))
      std::abort();
    f.mp3 = ReadAll(mp3);
    f.adpcm = ReadAll(adpcm);
    std::remove(mp3.c_str());
    std::remove(adpcm.c_str());
    std::remove(folder);
    // Extract fills dataOffset and dataSize, which the library peers use to skip the container
    // headers.
    dax::TMemoryStream s1(f.mp3), s2(f.adpcm);
    if (!TMediaInfoExtractor::Extract(s1, ".mp3", f.mp3Info) ||
        !TMediaInfoExtractor::Extract(s2, ".wav", f.adpcmInfo))
      std::abort();
    return f;
  }();
  return files;
}

// Returns the total output bytes. Convert runs even after ReadRaw reports no more input, and the
// loop stops only when a round read nothing and produced nothing, so output still held after the
// last read is counted.
size_t Drain(TWavConverter& converter) {
  size_t bytes = 0;
  for (;;) {
    bool got = converter.ReadRaw();
    converter.Convert();
    bytes += converter.Output().Fill();
    bool produced = !converter.Output().Empty();
    converter.Output().Clear();
    if (!got && !produced) return bytes;
  }
}

// Our converter of a whole file, drained block by block as a voice drains it.
template <class TConverter, class TBytes, class TInfo>
void DrainWhole(benchmark::State& state, const TBytes& bytes, const TInfo& info) {
  for (auto _ : state) {
    dax::TMemoryStream stream(bytes);
    TConverter converter(stream);
    if (!converter.Open(info)) state.SkipWithError("open");
    benchmark::DoNotOptimize(Drain(converter));
  }
}

void BM_MpegConverter(benchmark::State& state) {
  DrainWhole<TMpegConverter>(state, Files().mp3, Files().mp3Info);
}

void BM_Mpg123Alone(benchmark::State& state) {
  const TFiles& f = Files();
  std::vector<unsigned char> out(65536);
  for (auto _ : state) {
    // Each iteration makes a new decoder with gapless handling off and output fixed to 44100 Hz
    // stereo signed 16-bit, fed from memory.
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    size_t total = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(f.mp3.data()) + f.mp3Info.dataOffset;
    // Data goes in as 4096-byte pieces with a shorter last one: a dataSize of 10000 gives 4096,
    // 4096 and 1808.
    for (size_t pos = 0; pos < f.mp3Info.dataSize; pos += 4096) {
      size_t n = std::min<size_t>(4096, f.mp3Info.dataSize - pos);
      size_t done = 0;
      int r = mpg123_decode(h, in + pos, n, out.data(), out.size(), &done);
      total += done;
      // Output is pulled with no new input while mpg123 reports OK or a new format; any other
      // result, such as needing more input, moves on to the next piece.
      while (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
        r = mpg123_decode(h, nullptr, 0, out.data(), out.size(), &done);
        total += done;
      }
    }
    mpg123_delete(h);
    benchmark::DoNotOptimize(total);
  }
}

// Frames are found once, outside the timed loop, by walking headers from dataOffset until a header
// fails to parse or fewer than four bytes remain.
void BM_LibavMp3(benchmark::State& state) {
  const TFiles& f = Files();
  std::vector<std::pair<size_t, size_t>> frames;
  const auto* b = reinterpret_cast<const uint8_t*>(f.mp3.data());
  for (size_t i = f.mp3Info.dataOffset; i + 4 <= f.mp3Info.dataOffset + f.mp3Info.dataSize;) {
    TMpegHeader h;
    if (!ParseMpegHeader(b + i, h)) break;
    frames.emplace_back(i, h.frameLength);
    i += h.frameLength;
  }
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    // The context is made and freed on each iteration, while the packet and frame are reused by
    // all iterations.
    AVCodecContext* c = avcodec_alloc_context3(codec);
    avcodec_open2(c, codec, nullptr);
    size_t samples = 0;
    // One packet per frame; after each send, every frame the decoder has ready is received and its
    // per-channel samples are added.
    for (auto [at, length] : frames) {
      av_new_packet(packet, int(length));
      std::memcpy(packet->data, b + at, length);
      avcodec_send_packet(c, packet);
      av_packet_unref(packet);
      while (avcodec_receive_frame(c, frame) == 0) samples += frame->nb_samples;
    }
    avcodec_free_context(&c);
    benchmark::DoNotOptimize(samples);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
}

void BM_AdpcmConverter(benchmark::State& state) {
  DrainWhole<TAdpcmConverter>(state, Files().adpcm, Files().adpcmInfo);
}

void BM_LibavAdpcm(benchmark::State& state) {
  const TFiles& f = Files();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_MS);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const size_t align = f.adpcmInfo.format.blockAlign;
  const auto* data = reinterpret_cast<const uint8_t*>(f.adpcm.data()) + f.adpcmInfo.dataOffset;
  for (auto _ : state) {
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // Raw blocks carry no header, so the rate, channel layout and block size are set before
    // opening.
    c->sample_rate = int(f.adpcmInfo.format.samplesPerSec);
    av_channel_layout_default(&c->ch_layout, f.adpcmInfo.format.channels);
    c->block_align = int(align);
    avcodec_open2(c, codec, nullptr);
    size_t samples = 0;
    // Only whole blocks are sent: a dataSize of 10000 with a blockAlign of 2048 sends four blocks
    // and leaves 1808 bytes unsent.
    for (size_t at = 0; at + align <= f.adpcmInfo.dataSize; at += align) {
      av_new_packet(packet, int(align));
      std::memcpy(packet->data, data + at, align);
      avcodec_send_packet(c, packet);
      av_packet_unref(packet);
      while (avcodec_receive_frame(c, frame) == 0) samples += frame->nb_samples;
    }
    avcodec_free_context(&c);
    benchmark::DoNotOptimize(samples);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
}

BENCHMARK(BM_MpegConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123Alone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdpcmConverter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibavAdpcm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
