/*
 * Loads the conversion libraries before each suite, failing setup with the loader's message.
 */
#include "support/LibraryTest.h"

#include "engine/runtime/FFmpegLoader.h"

namespace qv::test {

void LibraryTest::SetUpTestSuite() {
  ASSERT_TRUE(FFLoader().LoadLibraries(ConversionLibrarySet)) << FFLoader().LastErrorMessage();
}

}  // namespace qv::test
