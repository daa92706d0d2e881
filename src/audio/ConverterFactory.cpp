/*
 * Picks and builds the decoder for a media record. Three kinds of hook live in one process-wide
 * store under a mutex: the special-name hook, four plug-in slots and the media-library hook.
 * Create copies them, asks the special hook first, then switches on the record's type. Built-in
 * types get a built-in converter, and plug-in and library types go to their hook or give null.
 */
#include "audio/ConverterFactory.h"

#include <mutex>

#include "audio/AdpcmConverter.h"
#include "audio/MpegConverter.h"
#include "foundation/Assert.h"

namespace dax::audio {
namespace {

// Slot k of plugins holds the hook for type Wma + k, so Wma uses slot 0 and Aac uses slot 3.
struct THooks {
  std::mutex lock;
  TConverterHook special;
  std::array<TConverterHook, 4> plugins;  // types 5..8
  TConverterHook mediaLibrary;
};

THooks& Hooks() {
  static THooks hooks;
  return hooks;
}

bool IsPluginType(TSoundType type) {
  return type >= TSoundType::Wma && type <= TSoundType::Aac;
}

}  // namespace

std::unique_ptr<TWavConverter> TConverterFactory::Create(TStream& stream, const TMediaInfo& info,
                                                         const std::string& name) {
  // The hooks are copied under the lock and called after it is released. A hook can therefore call
  // a setter without deadlocking, and a setter running at the same time cannot swap a hook out
  // mid-call.
  TConverterHook special, slot, library;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    special = Hooks().special;
    if (IsPluginType(info.type))
      slot = Hooks().plugins[static_cast<int>(info.type) - static_cast<int>(TSoundType::Wma)];
    library = Hooks().mediaLibrary;
  }
  // A null from the special hook falls through to the type switch, so the special hook only takes
  // the names it recognises.
  if (special) {
    if (auto converter = special(stream, info, name)) return converter;
  }
  switch (info.type) {
    case TSoundType::Pcm:
    case TSoundType::Float:
      return std::make_unique<TWavConverter>(stream);
    case TSoundType::MsAdpcm:
      return std::make_unique<TAdpcmConverter>(stream);
    case TSoundType::Mpeg:
      return std::make_unique<TMpegConverter>(stream);
    case TSoundType::Wma:
    case TSoundType::Ogg:
    case TSoundType::Ape:
    case TSoundType::Aac:
      // An empty slot gives null rather than an assertion, so the plug-in type is treated as
      // having no decoder.
      return slot ? slot(stream, info, name) : nullptr;
    case TSoundType::MediaLibrary:
      return library ? library(stream, info, name) : nullptr;
    default:
      // The Composite type has no case here, so it reaches this assertion unless the special hook
      // returned a decoder.
      AssertFailed("Unknown sound type " + std::to_string(static_cast<int>(info.type)), __FILE__,
                   __LINE__);
  }
}

void TConverterFactory::SetSpecialNameHook(TConverterHook hook) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().special = std::move(hook);
}

void TConverterFactory::SetPluginSlot(TSoundType type, TConverterHook hook) {
  DAX_ASSERT(IsPluginType(type), "Not a plug-in type");
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().plugins[static_cast<int>(type) - static_cast<int>(TSoundType::Wma)] = std::move(hook);
}

void TConverterFactory::SetMediaLibraryHook(TConverterHook hook) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().mediaLibrary = std::move(hook);
}

}  // namespace dax::audio
