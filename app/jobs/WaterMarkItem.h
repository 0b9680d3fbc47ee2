// The watermark item moved to the editing library; this name still works.
#pragma once

#include "editing/WaterMarkItem.h"
