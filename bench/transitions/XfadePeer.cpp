/*
 * Mixes two still bitmaps through a libavfilter graph of two buffer sources feeding xfade into a
 * buffersink, and counts the mixed frames that come out. The constructor converts both bitmaps to
 * gbrap frames once and builds the graph. Each Frame stamps both frames with the next pts, pushes
 * them in and pulls one result. Once pts reaches the transition's frame count, Restart must
 * rebuild the graph, which also sets pts back to zero. TState holds the graph, its filter
 * contexts, the frames and the counters that these calls share.
 */
#include "XfadePeer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <string>

namespace dax::bench {

namespace {

// This is both the sources' frame rate and their time base, so the fade lasts frames/kRate
// seconds; for example, 12 frames give 0.48 s.
constexpr int kRate = 25;

// A gbrap frame of the bitmap (A8R8G8B8 words).
AVFrame* PlanarFrame(const TBitmap& b) {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_GBRAP;
  f->width = b.Width();
  f->height = b.Height();
  // On failure this returns null, so the constructor skips Build and Ready stays false.
  if (av_frame_get_buffer(f, 0) < 0) {
    av_frame_free(&f);
    return nullptr;
  }
  for (int y = 0; y < b.Height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(b.Scanline(y));
    // gbrap orders its planes G, B, R, A, so green goes to plane 0 and red to plane 2. Each
    // plane's row start uses its own linesize, which can be wider than the picture.
    uint8_t* g = f->data[0] + y * f->linesize[0];
    uint8_t* bl = f->data[1] + y * f->linesize[1];
    uint8_t* r = f->data[2] + y * f->linesize[2];
    uint8_t* a = f->data[3] + y * f->linesize[3];
    for (int x = 0; x < b.Width(); ++x) {
      const uint32_t p = row[x];
      a[x] = static_cast<uint8_t>(p >> 24);
      r[x] = static_cast<uint8_t>(p >> 16);
      g[x] = static_cast<uint8_t>(p >> 8);
      bl[x] = static_cast<uint8_t>(p);
    }
  }
  return f;
}

}  // namespace

struct TXfadePeer::TState {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* from = nullptr;
  AVFilterContext* to = nullptr;
  AVFilterContext* sink = nullptr;
  AVFrame* fromFrame = nullptr;
  AVFrame* toFrame = nullptr;
  AVFrame* out = nullptr;
  // pts counts the frame pairs fed since the last Build, and frames is the transition's length.
  int width = 0, height = 0, threads = 1, frames = 1;
  int64_t pts = 0;
  int64_t framesOut = 0;
  bool ready = false;

  void Free() {
    // Freeing the graph also frees its filter contexts, so their pointers are cleared. The
    // AVFrames are kept for the next Build.
    avfilter_graph_free(&graph);
    from = to = sink = nullptr;
    ready = false;
  }
  bool Build() {
    Free();
    pts = 0;
    graph = avfilter_graph_alloc();
    if (!graph) return false;
    graph->nb_threads = threads;
    graph->thread_type = AVFILTER_THREAD_SLICE;
    const std::string source = "video_size=" + std::to_string(width) + "x" +
                               std::to_string(height) +
                               ":pix_fmt=gbrap:frame_rate=" + std::to_string(kRate) +
                               "/1:time_base=1/" + std::to_string(kRate) + ":pixel_aspect=1/1";
    // The whole transition in `frames` frames, from the first one on.
    const std::string fade =
        "transition=fade:offset=0:duration=" + std::to_string(static_cast<double>(frames) / kRate);
    AVFilterContext* xfade = nullptr;
    // If any create, link or configure step fails, the partly built graph is freed and ready stays
    // false.
    if (avfilter_graph_create_filter(&from, avfilter_get_by_name("buffer"), "from", source.c_str(),
                                     nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&to, avfilter_get_by_name("buffer"), "to", source.c_str(),
                                     nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&xfade, avfilter_get_by_name("xfade"), "xfade", fade.c_str(),
                                     nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "sink", nullptr,
                                     nullptr, graph) < 0 ||
        avfilter_link(from, 0, xfade, 0) < 0 || avfilter_link(to, 0, xfade, 1) < 0 ||
        avfilter_link(xfade, 0, sink, 0) < 0 || avfilter_graph_config(graph, nullptr) < 0) {
      Free();
      return false;
    }
    ready = true;
    return true;
  }
};

TXfadePeer::TXfadePeer(const TBitmap& from, const TBitmap& to, int threads, int frames)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.width = from.Width();
  s.height = from.Height();
  s.threads = threads;
  s.frames = frames;
  s.fromFrame = PlanarFrame(from);
  s.toFrame = PlanarFrame(to);
  s.out = av_frame_alloc();
  if (s.fromFrame && s.toFrame && s.out) s.Build();
}

TXfadePeer::~TXfadePeer() {
  state_->Free();
  av_frame_free(&state_->fromFrame);
  av_frame_free(&state_->toFrame);
  av_frame_free(&state_->out);
}

bool TXfadePeer::Ready() const {
  return state_->ready;
}

bool TXfadePeer::NeedsRestart() const {
  // With frames = 12, this turns true after the twelfth Frame call.
  return state_->pts >= state_->frames;
}

bool TXfadePeer::Restart() {
  return state_->Build();
}

int64_t TXfadePeer::FramesOut() const {
  return state_->framesOut;
}

bool TXfadePeer::Frame() {
  TState& s = *state_;
  if (!s.ready) return false;
  // Both inputs carry the same pts so that xfade pairs them.
  s.fromFrame->pts = s.pts;
  s.toFrame->pts = s.pts;
  ++s.pts;
  // The slides' pixels are shared, never copied: the filter only reads them.
  if (av_buffersrc_add_frame_flags(s.from, s.fromFrame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
      av_buffersrc_add_frame_flags(s.to, s.toFrame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
    return false;
  }
  const int got = av_buffersink_get_frame(s.sink, s.out);
  // EAGAIN means no output is ready yet; it counts as success, but framesOut does not grow.
  if (got < 0) return got == AVERROR(EAGAIN);
  ++s.framesOut;
  // This releases the output's buffers so that out can be filled again on the next call.
  av_frame_unref(s.out);
  return true;
}

}  // namespace dax::bench
