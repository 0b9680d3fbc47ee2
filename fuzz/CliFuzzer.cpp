// The command line's argument parser: the input is the argument list, the
// arguments separated by zero bytes. Parsing never runs anything; a usage
// error always comes with its reason.
#include "app/jobs/CommandLine.h"
#include "fuzz/FuzzSupport.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args =
      qv::fuzz::Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
  (void)qv::cli::IsCommandLineRequest(args);
  std::string error;
  if (!qv::cli::CheckArguments(args, &error)) QV_FUZZ_CHECK(!error.empty());
  return 0;
}
