#include "player/AudioDevice.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/runtime/FFApi.h"
#include "engine/runtime/MainThread.h"

namespace qv {
namespace {

std::mutex& AudioMutex() {
  static std::mutex m;
  return m;
}
int g_users = 0;
bool g_fellBack = false;

std::string SdlError() {
  const char* e = ff::SDL_GetError();
  return e ? e : "";
}

// With AudioMutex held.
bool AcquireSubsystem(std::string& error) {
  // SDL's audio brings up its event subsystem, which by default catches
  // SIGINT and SIGTERM; the program must stay stoppable by them.
  if (g_users == 0) ff::SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (g_users == 0 && ff::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (g_fellBack) {
      error = SdlError();
      return false;
    }
    g_fellBack = true;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (ff::SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SdlError();
      return false;
    }
  }
  ++g_users;
  return true;
}

void ReleaseSubsystem() {
  if (g_users > 0 && --g_users == 0) {
    ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Nothing else of SDL is in use in this process: let it free what its
    // start-up made too.
    if (ff::SDL_WasInit(SDL_INIT_EVERYTHING) == 0) ff::SDL_Quit();
  }
}

}  // namespace

bool TAudioDevice::Open(int rate, int channels, TFill fill, std::string& error) {
  Close();
  std::lock_guard lock(AudioMutex());
  if (!AcquireSubsystem(error)) return false;
  subsystem_ = true;
  fill_ = std::move(fill);
  SDL_AudioSpec want{}, have{};
  want.freq = rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<uint8_t>(channels);
  want.silence = 0;
  want.samples = 1024;
  want.callback = &TAudioDevice::Callback;
  want.userdata = this;
  device_ = ff::SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0 && !g_fellBack && g_users == 1) {
    // No sound device: the dummy driver, chosen before any device of this
    // process is open, so re-initialising resets nothing.
    error = SdlError();
    g_fellBack = true;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ff::SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (ff::SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
      device_ = ff::SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    else
      g_users = 0, subsystem_ = false;
  }
  if (device_ == 0) {
    const char* driver = ff::SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") == 0) {
      // No sound either way: keep the pace without SDL.
      silentStop_ = false;
      silentRunning_ = false;
      silent_ = std::thread(&TAudioDevice::RunSilent, this, rate, channels);
      return true;
    }
    error = SdlError();
    if (subsystem_) ReleaseSubsystem();
    subsystem_ = false;
    fill_ = nullptr;
    return false;
  }
  return true;
}

void TAudioDevice::Run(bool running) {
  if (device_) ff::SDL_PauseAudioDevice(device_, running ? 0 : 1);
  silentRunning_ = running;
}

void TAudioDevice::RunSilent(int rate, int channels) {
  constexpr int kSamples = 1024;
  std::vector<uint8_t> buffer(static_cast<size_t>(kSamples) * 2 * channels);
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(kSamples) / rate));
  auto next = std::chrono::steady_clock::now();
  while (!silentStop_) {
    if (silentRunning_) Callback(this, buffer.data(), static_cast<int>(buffer.size()));
    next += period;
    const auto now = std::chrono::steady_clock::now();
    if (next < now - std::chrono::seconds(1)) next = now;  // after a long stall, no catching up
    std::this_thread::sleep_until(next);
  }
}

void TAudioDevice::Close() {
  if (silent_.joinable()) {
    silentStop_ = true;
    silent_.join();
  }
  if (device_) {
    ff::SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
  }
  if (subsystem_) {
    std::lock_guard lock(AudioMutex());
    ReleaseSubsystem();
    subsystem_ = false;
  }
  fill_ = nullptr;
}

std::string TAudioDevice::DriverName() {
  std::lock_guard lock(AudioMutex());
  const char* name = g_users > 0 ? ff::SDL_GetCurrentAudioDriver() : nullptr;
  return name ? name : "";
}

void TAudioDevice::EndThread() {
  if (ff::SDL_TLSCleanup) ff::SDL_TLSCleanup();
}

void TAudioDevice::Callback(void* self, uint8_t* stream, int len) {
  TNoMainThreadWait noWait;  // SDL's audio thread, or our silent one
  auto* device = static_cast<TAudioDevice*>(self);
  if (device->fill_)
    device->fill_(stream, len);
  else
    std::memset(stream, 0, static_cast<size_t>(len));
}

}  // namespace qv
