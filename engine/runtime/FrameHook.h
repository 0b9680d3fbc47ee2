// The frame hook chain of a conversion: video hook plug-ins called in turn
// for every decoded picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/FrameHookPlugin.h"

class TFrameHookChain {
 public:
  TFrameHookChain();
  // Releases the hooks still in the chain.
  ~TFrameHookChain();
  TFrameHookChain(const TFrameHookChain&) = delete;
  TFrameHookChain& operator=(const TFrameHookChain&) = delete;

  bool Empty() const { return entries_.empty(); }
  size_t Size() const { return entries_.size(); }

 private:
  struct TEntry;
  friend int AddFrameHook(TFrameHookChain&, const std::vector<std::string>&);
  friend void ProcessFrameHooks(TFrameHookChain&, QvHookPicture*, int, int, int, int64_t);
  friend void ReleaseFrameHooks(TFrameHookChain&);
  std::vector<std::unique_ptr<TEntry>> entries_;
};

// Loads the plug-in args[0] (once per process; plug-ins stay loaded), looks up
// its entry points, configures it with args and appends it to the chain.
// Returns 0, or: -2 without arguments or without a needed entry point, -1
// when the library does not load, -22 when Configure fails. Failures are
// logged at error level.
int AddFrameHook(TFrameHookChain& chain, const std::vector<std::string>& args);
int AddFrameHook(TFrameHookChain& chain, int argc, char* argv[]);
// Calls every hook's Process in chain order.
void ProcessFrameHooks(TFrameHookChain& chain, QvHookPicture* picture, int pixelFormat, int width, int height,
                       int64_t pts);
// Calls every hook's Release and empties the chain.
void ReleaseFrameHooks(TFrameHookChain& chain);
