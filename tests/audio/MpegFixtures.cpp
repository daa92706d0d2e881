/*
 * Builds MPEG test material and two decodings of it to compare. EncodeMpeg writes a stereo
 * multi-tone WAV and has the ffmpeg tool encode it. FrameOffsets walks the bytes from header to
 * header with ParseMpegHeader. LibavDecode cuts the data at those offsets and hands libavcodec one
 * frame per packet, so both decoders see the same frame split. DecodeMpeg runs the same bytes
 * through InfoOf and the converter that TConverterFactory builds.
 */
#include "MpegFixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

#include "SoundFixtures.h"
#include "audio/ConverterFactory.h"
#include "audio/MpegInfo.h"

namespace dax::audio::test {

std::string EncodeMpeg(const std::string& folder, const std::string& options, int rate,
                       int channels, const std::string& extension) {
  // Both names are fixed inside the folder, so two calls sharing one folder overwrite each other's
  // tone.wav and output.
  std::string source = folder + "/tone.wav", out = folder + "/encoded" + extension;
  // 88 200 frames at 44 100 Hz are the two seconds the header promises; ffmpeg's -ar and -ac then
  // resample and remix to the requested rate and channels.
  WriteFile(source, PcmWav(ToPcm16(MultiTone(88200, 2, 44100)), 2, 44100));
  // Options are inserted unquoted so one string can carry several flags; ffmpeg picks the output
  // container from the extension of the output name.
  RunTool("ffmpeg -v error -y -i " + Quote(source) + " -ar " + std::to_string(rate) + " -ac " +
          std::to_string(channels) + " " + options + " " + Quote(out));
  return ReadFile(out);
}

std::vector<size_t> FrameOffsets(const std::string& data) {
  std::vector<size_t> offsets;
  auto* b = reinterpret_cast<const uint8_t*>(data.data());
  size_t i = 0;
  TMpegHeader h;
  // The walk stops at the first position that does not parse as a header or has fewer than 4 bytes
  // left, so data that does not start with a frame yields an empty list.
  while (i + 4 <= data.size() && ParseMpegHeader(b + i, h)) {
    offsets.push_back(i);
    i += h.frameLength;
  }
  return offsets;
}

std::vector<double> LibavDecode(const std::string& data, int layer) {
  std::vector<double> out;
  // Layer 1 picks MP1 and layer 2 picks MP2; every other value falls through to MP3.
  const AVCodec* codec = avcodec_find_decoder(layer == 1   ? AV_CODEC_ID_MP1
                                              : layer == 2 ? AV_CODEC_ID_MP2
                                                           : AV_CODEC_ID_MP3);
  EXPECT_TRUE(codec);
  if (!codec) return out;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // Pulls every frame the decoder has ready and appends its samples interleaved, frame-major.
  // Float samples are scaled by 32768, so 0.5 becomes 16384, which puts every format in the 16-bit
  // range.
  auto drain = [&] {
    while (avcodec_receive_frame(context, frame) == 0) {
      int channels = frame->ch_layout.nb_channels;
      for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < channels; ++c) {
          double v = 0;
          switch (frame->format) {
            case AV_SAMPLE_FMT_FLTP:
              v = reinterpret_cast<float*>(frame->data[c])[i] * 32768.0;
              break;
            case AV_SAMPLE_FMT_FLT:
              v = reinterpret_cast<float*>(frame->data[0])[i * channels + c] * 32768.0;
              break;
            case AV_SAMPLE_FMT_S16P:
              v = reinterpret_cast<int16_t*>(frame->data[c])[i];
              break;
            case AV_SAMPLE_FMT_S16:
              v = reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c];
              break;
            default:
              ADD_FAILURE() << "sample format " << frame->format;
          }
          out.push_back(v);
        }
    }
  };
  std::vector<size_t> offsets = FrameOffsets(data);
  for (size_t k = 0; k < offsets.size(); ++k) {
    // The last frame runs to the end of the data, so any bytes after it are sent along with it.
    size_t end = k + 1 < offsets.size() ? offsets[k + 1] : data.size();
    std::string frameBytes = data.substr(offsets[k], end - offsets[k]);
    // Only the first frame is searched, and the tag text may sit anywhere in it; a match skips the
    // whole frame.
    if (k == 0 && (frameBytes.find("Xing") != std::string::npos ||
                   frameBytes.find("Info") != std::string::npos))
      continue;
    av_new_packet(packet, int(frameBytes.size()));
    std::memcpy(packet->data, frameBytes.data(), frameBytes.size());
    avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    drain();
  }
  // A null packet flushes the decoder, and the drain that follows collects the frames it still
  // held back.
  avcodec_send_packet(context, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

std::string DecodeMpeg(const std::string& bytes, TMediaInfo* infoOut) {
  TMediaInfo info;
  // A failed InfoOf is recorded but not fatal; infoOut still receives whatever info holds.
  EXPECT_TRUE(InfoOf(bytes, ".mp3", info));
  if (infoOut) *infoOut = info;
  TMemoryStream stream(bytes);
  auto converter = TConverterFactory::Create(stream, info, "x.mp3");
  // A converter whose Open fails is still handed to DecodeAll; only a null converter returns an
  // empty string.
  EXPECT_TRUE(converter && converter->Open(info));
  if (!converter) return "";
  return DecodeAll(*converter);
}

}  // namespace dax::audio::test
