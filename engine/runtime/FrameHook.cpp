#include "engine/runtime/FrameHook.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/FFLogger.h"

struct TFrameHookChain::TEntry {
  QvHookConfigureFunc configure = nullptr;
  QvHookProcessFunc process = nullptr;
  QvHookReleaseFunc release = nullptr;
  void* context = nullptr;
  // The arguments stay alive as long as the hook: Configure may keep them.
  std::vector<std::string> args;
  std::vector<char*> argv;
};

namespace {

// Plug-ins loaded so far, by path. They stay loaded until the process ends:
// a released hook may have left threads or callbacks behind.
std::mutex g_pluginMutex;
std::map<std::string, void*> g_plugins;

void LogError(const std::string& text) { qv::LogLibraryText(AV_LOG_ERROR, text); }

}  // namespace

TFrameHookChain::TFrameHookChain() = default;

TFrameHookChain::~TFrameHookChain() { ReleaseFrameHooks(*this); }

int AddFrameHook(TFrameHookChain& chain, const std::vector<std::string>& args) {
  if (args.empty()) return AVERROR(ENOENT);
  const std::string& path = args[0];
  // The plug-in's folder is not made current nor added to PATH: both are
  // process-wide, would race with running threads, and dlopen uses neither.
  void* module = nullptr;
  {
    std::lock_guard lock(g_pluginMutex);
    auto it = g_plugins.find(path);
    if (it != g_plugins.end()) {
      module = it->second;
    } else {
      ::dlerror();
      module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        const char* reason = ::dlerror();
        LogError(std::string(reason ? reason : "cannot load " + path) + "\n");
        return -1;
      }
      g_plugins.emplace(path, module);
    }
  }

  auto entry = std::make_unique<TFrameHookChain::TEntry>();
  entry->configure = reinterpret_cast<QvHookConfigureFunc>(::dlsym(module, "Configure"));
  entry->process = reinterpret_cast<QvHookProcessFunc>(::dlsym(module, "Process"));
  entry->release = reinterpret_cast<QvHookReleaseFunc>(::dlsym(module, "Release"));
  if (!entry->process) {
    LogError("Failed to find Process entrypoint in " + path + "\n");
    return AVERROR(ENOENT);
  }
  if (!entry->configure && args.size() > 1) {
    LogError("Failed to find Configure entrypoint in " + path + "\n");
    return AVERROR(ENOENT);
  }
  entry->args = args;
  for (std::string& a : entry->args) entry->argv.push_back(a.data());
  entry->argv.push_back(nullptr);
  if (entry->configure &&
      entry->configure(&entry->context, static_cast<int>(entry->args.size()), entry->argv.data()) != 0) {
    LogError("Failed to Configure " + path + "\n");
    return AVERROR(EINVAL);
  }
  chain.entries_.push_back(std::move(entry));
  return 0;
}

int AddFrameHook(TFrameHookChain& chain, int argc, char* argv[]) {
  if (argc <= 0 || !argv) return AVERROR(ENOENT);
  return AddFrameHook(chain, std::vector<std::string>(argv, argv + argc));
}

void ProcessFrameHooks(TFrameHookChain& chain, QvHookPicture* picture, int pixelFormat, int width, int height,
                       int64_t pts) {
  for (const auto& e : chain.entries_) e->process(e->context, picture, pixelFormat, width, height, pts);
}

void ReleaseFrameHooks(TFrameHookChain& chain) {
  for (const auto& e : chain.entries_) {
    if (e->release) e->release(e->context);
  }
  chain.entries_.clear();
}
