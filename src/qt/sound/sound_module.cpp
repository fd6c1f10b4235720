// The sound module: Qt Multimedia behind one C entry point, so that the program loads the
// multimedia stack (and its GStreamer and FFmpeg libraries) only when a sound first plays.
#include <QFileInfo>
#include <QSoundEffect>
#include <QString>
#include <QUrl>
#include <list>
#include <memory>

namespace {

struct CachedEffect {
  QUrl source;
  std::unique_ptr<QSoundEffect> effect;
};

// The few sounds in use stay loaded; the oldest goes when another one is asked for.
constexpr size_t kCachedEffects = 4;
std::list<CachedEffect>& Cache() {
  static std::list<CachedEffect> cache;
  return cache;
}

}  // namespace

// Plays the sound at `source` (a file or qrc: URL) without waiting; a busy effect restarts.
// UI thread only.
extern "C" __attribute__((visibility("default"))) void zuvek_sound_play(const QUrl* source) {
  auto& cache = Cache();
  auto it = cache.begin();
  while (it != cache.end() && it->source != *source) ++it;
  if (it == cache.end()) {
    auto effect = std::make_unique<QSoundEffect>();
    effect->setSource(*source);
    cache.push_front({*source, std::move(effect)});
    if (cache.size() > kCachedEffects) cache.pop_back();
  } else if (it != cache.begin()) {
    cache.splice(cache.begin(), cache, it);
  }
  QSoundEffect& effect = *cache.front().effect;
  if (effect.isPlaying()) effect.stop();
  effect.play();
}

// Drops every loaded sound (before the application object goes).
extern "C" __attribute__((visibility("default"))) void zuvek_sound_release() { Cache().clear(); }
