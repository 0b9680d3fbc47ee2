// The option dispatcher and the free-text option lists: the input is the
// extra-options text of an input record and of an output record ("name=value"
// lines), as a user may type them into a preset or on the command line.
#include "engine/options/TaskOptions.h"
#include "engine/runtime/FFmpegException.h"
#include "fuzz/FuzzSupport.h"

namespace {

// Options that load or read files by name are left out: a plug-in would run
// its own code. Reading a preset file by name stays in.
bool Loads(const std::string& line) {
  return line.starts_with("vhook") || line.find("vhook=") != std::string::npos;
}

class TFuzzTask : public qv::TTaskOptions {
 protected:
  int OutputFileCount() const override { return 1; }
  void NewStream(AVMediaType) override {}
};

}  // namespace

int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::LoadConversionLibraries();
  return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text up to the first zero byte is the input's list, the rest the output's.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t zero = text.find('\0');
  std::string inputText = text.substr(0, zero);
  std::string outputText = zero == std::string::npos ? std::string() : text.substr(zero + 1);
  for (std::string* list : {&inputText, &outputText})
    for (const std::string& line : qv::fuzz::Split(*list, '\n'))
      if (Loads(line)) return 0;

  TFuzzTask task;
  try {
    TInputOptions in;
    in.ExtOptions = inputText;
    task.ApplyInputOptions(in);
  } catch (const FFmpegException&) {
  }
  try {
    TOutputOptions out;
    out.ExtOptions = outputText;
    qv::TOutputPlan plan = task.ApplyOutputOptions(out);
    task.AddExtraStreams(plan);
  } catch (const FFmpegException&) {
  }
  // Single options as the component's SetOption applies them.
  for (const std::string& line : qv::fuzz::Split(outputText, '\n')) {
    const size_t eq = line.find('=');
    try {
      task.SetOption(line.substr(0, eq), eq == std::string::npos ? std::string() : line.substr(eq + 1));
    } catch (const FFmpegException&) {
    }
  }
  return 0;
}
