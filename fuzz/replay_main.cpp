// Runs a fuzz target over every file of the given folders, so that the
// kept corpus is checked by every build, with any compiler.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> read_all(const std::string& path, bool& ok) {
  std::vector<std::uint8_t> content;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ok = f != nullptr;
  if (!ok) return content;
  int c;
  while ((c = std::getc(f)) != EOF) content.push_back(static_cast<std::uint8_t>(c));
  ok = !std::ferror(f);
  std::fclose(f);
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    DIR* dir = opendir(argv[i]);
    if (dir == nullptr) {
      std::perror(argv[i]);
      return 1;
    }
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string path = std::string(argv[i]) + "/" + entry->d_name;
      bool ok = false;
      const std::vector<std::uint8_t> input = read_all(path, ok);
      if (!ok) {
        std::perror(path.c_str());
        return 1;
      }
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++files;
    }
    closedir(dir);
  }
  std::printf("replayed %d inputs\n", files);
  return files > 0 ? 0 : 1;
}
