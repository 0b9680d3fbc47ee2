// The media libraries are loaded at run time only: no executable of the
// product, nor this test that reads media through the bound tables, links
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

namespace {

std::string Ldd(const std::string& path) {
  std::string output;
  FILE* pipe = ::popen(("ldd '" + path + "' 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  ::pclose(pipe);
  return output;
}

TEST(NoLinkedLibraries, LddShowsNoMediaLibrary) {
  std::vector<std::string> binaries{std::filesystem::read_symlink("/proc/self/exe").string()};
  const std::filesystem::path product = std::filesystem::path(QV_BIN_DIR) / "quorvex";
  if (std::filesystem::exists(product)) binaries.push_back(product.string());
  const std::regex media(R"((^|\s)lib(av[a-z]+|sw[a-z]+|postproc|SDL[0-9-.]*)\.so)");
  for (const std::string& binary : binaries) {
    const std::string output = Ldd(binary);
    EXPECT_NE(output.find("libc.so"), std::string::npos) << "ldd did not run on " << binary << ":\n" << output;
    EXPECT_FALSE(std::regex_search(output, media)) << binary << " links a media library:\n" << output;
  }
}

}  // namespace
