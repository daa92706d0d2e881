/*
 * Wraps a libavfilter graph of buffer, then gblur, then buffersink over one 8-bit grey frame. The
 * constructor copies the plane into an AVFrame and then builds the graph, and Ready reports
 * whether both steps succeeded. Each Frame call pushes the kept input frame with a fresh
 * timestamp, pulls the blurred result and releases it at once, so every call does one full blur.
 * The destructor frees the graph and both frames.
 */
#include "GblurPeer.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <cstring>
#include <string>

namespace dax::bench {

struct TGblurPeer::TState {
  AVFilterGraph* graph = nullptr;
  AVFilterContext* source = nullptr;
  AVFilterContext* sink = nullptr;
  AVFrame* in = nullptr;
  AVFrame* out = nullptr;
  int64_t pts = 0;
  bool ready = false;

  // Slice threading is set before any filter is created. The buffer source arguments describe the
  // same size and gray format as the input frame. The && chain stops at the first failure and
  // leaves a partial graph, which the destructor frees.
  bool Build(int width, int height, double sigma, int threads) {
    graph = avfilter_graph_alloc();
    if (!graph) return false;
    graph->nb_threads = threads;
    graph->thread_type = AVFILTER_THREAD_SLICE;
    const std::string args = "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":pix_fmt=gray:frame_rate=25/1:time_base=1/25:pixel_aspect=1/1";
    const std::string blur = "sigma=" + std::to_string(sigma);
    AVFilterContext* gblur = nullptr;
    return avfilter_graph_create_filter(&source, avfilter_get_by_name("buffer"), "in", args.c_str(),
                                        nullptr, graph) >= 0 &&
           avfilter_graph_create_filter(&gblur, avfilter_get_by_name("gblur"), "gblur",
                                        blur.c_str(), nullptr, graph) >= 0 &&
           avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                        nullptr, graph) >= 0 &&
           avfilter_link(source, 0, gblur, 0) >= 0 && avfilter_link(gblur, 0, sink, 0) >= 0 &&
           avfilter_graph_config(graph, nullptr) >= 0;
  }
};

TGblurPeer::TGblurPeer(const TBitmap& plane, double sigma, int threads)
    : state_(std::make_unique<TState>()) {
  TState& s = *state_;
  s.in = av_frame_alloc();
  s.out = av_frame_alloc();
  if (!s.in || !s.out) return;
  s.in->format = AV_PIX_FMT_GRAY8;
  s.in->width = plane.Width();
  s.in->height = plane.Height();
  if (av_frame_get_buffer(s.in, 0) < 0) return;
  // The copy goes row by row because the frame's linesize can be larger than the width when rows
  // are padded.
  for (int y = 0; y < plane.Height(); ++y)
    std::memcpy(s.in->data[0] + y * s.in->linesize[0], plane.Scanline(y),
                static_cast<size_t>(plane.Width()));
  s.ready = s.Build(plane.Width(), plane.Height(), sigma, threads);
}

TGblurPeer::~TGblurPeer() {
  avfilter_graph_free(&state_->graph);
  av_frame_free(&state_->in);
  av_frame_free(&state_->out);
}

bool TGblurPeer::Ready() const {
  return state_->ready;
}

bool TGblurPeer::Frame() {
  TState& s = *state_;
  if (!s.ready) return false;
  // Each pushed frame gets a distinct pts that rises by one per call.
  s.in->pts = s.pts++;
  // The plane is shared, never copied: gblur writes a frame of its own (it is not in place on a
  // kept reference).
  if (av_buffersrc_add_frame_flags(s.source, s.in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) return false;
  if (av_buffersink_get_frame(s.sink, s.out) < 0) return false;
  // Unreferencing the output empties it for the next get_frame, so result buffers do not pile up
  // across calls.
  av_frame_unref(s.out);
  return true;
}

}  // namespace dax::bench
