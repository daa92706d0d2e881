/*
 * Stores live glyph outlines in per-font caches, each found by an owner string and the cache's
 * font name, inside one process-wide registry whose public calls each hold its mutex. Lookups go
 * through FindLocked, which expects that lock already held. Glyphs are handed out as copies, and
 * changing the default font name drops every cache.
 */
#include <algorithm>

#include "text/VectorText.h"

namespace dax::text {

const TGlyph* TGlyphCache::Find(int16_t key) const {
  for (const TGlyph& g : glyphs_)
    if (g.key == key) return &g;
  return nullptr;
}

// Replaces a glyph with the same key, so each key appears once in a cache and Find's first match
// is the only one.
void TGlyphCache::Add(TGlyph glyph) {
  for (TGlyph& g : glyphs_)
    if (g.key == glyph.key) {
      g = std::move(glyph);
      return;
    }
  glyphs_.push_back(std::move(glyph));
}

TFontCache& TFontCache::Instance() {
  static TFontCache* cache = new TFontCache;  // kept for the run
  return *cache;
}

TFontCache::TEntry* TFontCache::FindLocked(const std::string& owner, const std::string& font) {
  for (TEntry& e : caches_)
    if (e.owner == owner && e.cache->FontName() == font) return &e;
  return nullptr;
}

const TFontCache::TEntry* TFontCache::FindLocked(const std::string& owner,
                                                 const std::string& font) const {
  // Both overloads share one search; the const one casts away const only to reach it and changes
  // nothing.
  return const_cast<TFontCache*>(this)->FindLocked(owner, font);
}

std::optional<TGlyph> TFontCache::FindGlyph(const std::string& owner, const std::string& font,
                                            int16_t key) const {
  std::lock_guard guard(lock_);
  const TEntry* entry = FindLocked(owner, font);
  if (!entry) return std::nullopt;
  if (const TGlyph* glyph = entry->cache->Find(key)) return *glyph;
  return std::nullopt;
}

bool TFontCache::HasCache(const std::string& owner, const std::string& font) const {
  std::lock_guard guard(lock_);
  return FindLocked(owner, font) != nullptr;
}

bool TFontCache::HasGlyph(const std::string& owner, const std::string& font, int16_t key) const {
  std::lock_guard guard(lock_);
  const TEntry* entry = FindLocked(owner, font);
  return entry && entry->cache->Find(key);
}

void TFontCache::AddCache(const std::string& owner, TGlyphCache cache) {
  std::lock_guard guard(lock_);
  // The first cache for an owner and font wins; a later one is dropped even if it holds more
  // glyphs.
  if (FindLocked(owner, cache.FontName())) return;
  caches_.push_back({owner, std::make_shared<TGlyphCache>(std::move(cache))});
}

void TFontCache::AddGlyph(const std::string& owner, const std::string& font, TGlyph glyph) {
  std::lock_guard guard(lock_);
  TEntry* entry = FindLocked(owner, font);
  if (!entry) {
    caches_.push_back({owner, std::make_shared<TGlyphCache>(font)});
    entry = &caches_.back();
  }
  entry->cache->Add(std::move(glyph));
}

void TFontCache::SetDefaultFontName(const std::string& name) {
  std::lock_guard guard(lock_);
  // Setting the same name keeps the caches; a different name clears every one of them.
  if (name == defaultFontName_) return;
  defaultFontName_ = name;
  caches_.clear();
}

std::string TFontCache::DefaultFontName() const {
  std::lock_guard guard(lock_);
  return defaultFontName_;
}

void TFontCache::Clear() {
  std::lock_guard guard(lock_);
  caches_.clear();
}

size_t TFontCache::CacheCount() const {
  std::lock_guard guard(lock_);
  return caches_.size();
}

}  // namespace dax::text
