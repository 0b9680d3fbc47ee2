// One SDL audio output device per player. SDL's audio subsystem is started
// with a reference count, so closing one player's device never silences
// another. When no device can be opened, the process falls back once to
// SDL's "dummy" driver, which consumes sound at real-time pace, so playback
// keeps its timing on machines without sound. The dummy driver opens one
// device at a time; further players then get a silent device of our own
// that asks for samples at the same pace.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace qv {

class TAudioDevice {
 public:
  // Fills `len` bytes of signed 16-bit interleaved samples; runs on SDL's
  // audio thread. The buffer is not pre-filled.
  using TFill = std::function<void(uint8_t* stream, int len)>;

  TAudioDevice() = default;
  ~TAudioDevice() { Close(); }
  TAudioDevice(const TAudioDevice&) = delete;
  TAudioDevice& operator=(const TAudioDevice&) = delete;

  // Opens a paused device for signed 16-bit samples in the machine's byte
  // order at `rate` with `channels`, 1024 samples per callback. False with
  // SDL's error text in `error`.
  bool Open(int rate, int channels, TFill fill, std::string& error);
  // Starts or pauses the callbacks.
  void Run(bool running);
  // Closes the device; waits for a callback in progress.
  void Close();
  bool IsOpen() const { return device_ != 0 || silent_.joinable(); }
  // The name of the driver SDL uses ("dummy" after the fallback).
  static std::string DriverName();
  // Frees what SDL keeps for the calling thread (its error text); call it
  // at the end of a thread of ours that opened or closed a device.
  static void EndThread();

 private:
  static void Callback(void* self, uint8_t* stream, int len);

  void RunSilent(int rate, int channels);

  uint32_t device_ = 0;
  std::thread silent_;
  std::atomic<bool> silentRunning_{false}, silentStop_{false};
  bool subsystem_ = false;
  TFill fill_;
};

}  // namespace qv
