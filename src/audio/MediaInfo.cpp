/*
 * Builds media records from streams and splits sound names. Extract reads the first 8 bytes and
 * sends RIFF data to TRiffInfo. Other data named .mp1/.mp2/.mp3 goes to TMpegInfo, and everything
 * else, or RIFF that TRiffInfo rejects, goes to the registered fallback hooks. The hook list is
 * process-wide, guarded by a mutex and indexed by increasing ids.
 */
#include "audio/MediaInfo.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "audio/MpegInfo.h"
#include "audio/RiffInfo.h"
#include "foundation/Numbers.h"

namespace dax::audio {
namespace {

struct THooks {
  std::mutex lock;
  std::vector<std::pair<int, TMediaInfoHook>> list;
  // Ids start at 1 and only increase, so a removed id is never handed out again.
  int nextId = 1;
};

THooks& Hooks() {
  static THooks hooks;
  return hooks;
}

bool AskFallbacks(TStream& stream, const std::string& extension, TMediaInfo& info) {
  std::vector<TMediaInfoHook> hooks;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    // The hooks are copied under the lock and called unlocked, so a hook may add or remove
    // fallbacks itself.
    for (auto& [id, hook] : Hooks().list) hooks.push_back(hook);
  }
  for (auto& hook : hooks) {
    // Each hook gets a fresh record and a rewound stream, so a failing hook leaves nothing behind
    // for the next one.
    info = TMediaInfo();
    stream.Seek(0, TSeekOrigin::Begin);
    if (hook(stream, extension, info)) return true;
  }
  // When no hook takes the stream, the caller gets an empty record.
  info = TMediaInfo();
  return false;
}

}  // namespace

TSoundName SplitSoundName(const std::string& name) {
  TSoundName result{name, 0};
  // Example: "a?b?3" gives file "a?b" and stream 3. "x?abc" or "x?-1" gives file "x" and stream 0.
  size_t q = name.rfind('?');
  if (q == std::string::npos) return result;
  result.fileName = name.substr(0, q);
  auto n = ParseInt64(name.substr(q + 1));
  if (n && *n >= 0 && *n <= INT32_MAX) result.streamIndex = static_cast<int>(*n);
  return result;
}

std::string SoundExtension(const std::string& fileName) {
  size_t dot = fileName.rfind('.');
  size_t slash = fileName.find_last_of("/\\");
  // A dot before the last slash belongs to a directory. Example: "dir.v/file" gives "", and
  // "Song.MP3" gives ".mp3".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = fileName.substr(dot);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool TMediaInfoExtractor::Extract(TStream& stream, const std::string& extension, TMediaInfo& info) {
  info = TMediaInfo();
  try {
    uint8_t head[8];
    stream.Seek(0, TSeekOrigin::Begin);
    // A stream shorter than 8 bytes is rejected before any parser or hook sees it.
    if (stream.ReadUpTo(head, 8) < 8) return false;
    if (std::memcmp(head, "RIFF", 4) == 0) {
      if (TRiffInfo::Read(stream, info)) return true;
      return AskFallbacks(stream, extension, info);
    }
    if (extension == ".mp3" || extension == ".mp2" || extension == ".mp1") {
      // Data recognised as MPEG by its extension never reaches the fallbacks; a failed parse just
      // gives false.
      if (TMpegInfo::Read(stream, 0, stream.Size(), 0, info)) return true;
      info = TMediaInfo();
      return false;
    }
    return AskFallbacks(stream, extension, info);
  } catch (const std::exception&) {
    // Any std::exception from the stream or parsers becomes false with an empty record.
    info = TMediaInfo();
    return false;
  }
}

int TMediaInfoExtractor::AddFallback(TMediaInfoHook hook) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  int id = Hooks().nextId++;
  Hooks().list.emplace_back(id, std::move(hook));
  return id;
}

void TMediaInfoExtractor::RemoveFallback(int id) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  auto& list = Hooks().list;
  list.erase(std::remove_if(list.begin(), list.end(), [id](auto& e) { return e.first == id; }),
             list.end());
}

void TMediaInfoExtractor::RemoveAllFallbacks() {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().list.clear();
}

}  // namespace dax::audio
