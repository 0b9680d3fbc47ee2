#include "TranscoderTestSupport.h"
