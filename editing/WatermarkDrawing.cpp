/*
 * Holds the installed text renderer and picture reader in atomics, so one thread can install while
 * another reads the pointer without a data race; ownership stays with the installer.
 */
#include "editing/WatermarkDrawing.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<ITextRenderer*> g_textRenderer{nullptr};
std::atomic<IPictureReader*> g_pictureReader{nullptr};

}  // namespace

void SetTextRenderer(ITextRenderer* renderer) { g_textRenderer = renderer; }
ITextRenderer* TextRenderer() { return g_textRenderer; }
void SetPictureReader(IPictureReader* reader) { g_pictureReader = reader; }
IPictureReader* PictureReader() { return g_pictureReader; }

}  // namespace qv
