// A native test program for the reader's embedded programs. With
// LQG_TEST_CHILD=crash it dies of SIGSEGV at once. Otherwise it writes what
// it found into the file named by LQG_TEST_CHILD_OUT (its argument count,
// the name it was started under, the mode of that file's folder, its
// current folder and its process id), waits LQG_TEST_CHILD_MS milliseconds and ends with code 3.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

int main(int argc, char** argv) {
  const char* what = std::getenv("LQG_TEST_CHILD");
  if (what != nullptr && std::strcmp(what, "crash") == 0) std::raise(SIGSEGV);
  const char* out = std::getenv("LQG_TEST_CHILD_OUT");
  if (out == nullptr) return 1;
  std::FILE* f = std::fopen(out, "w");
  if (f == nullptr) return 1;
  const char* slash = std::strrchr(argv[0], '/');
  std::string_view folder(argv[0], slash != nullptr ? static_cast<std::size_t>(slash - argv[0]) : 0);
  char path[4096];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(folder.size()), folder.data());
  struct stat st {};
  const unsigned mode = ::stat(path, &st) == 0 ? st.st_mode & 0777 : 0;
  char cwd[4096] = "";
  if (::getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = '\0';
  std::fprintf(f, "argc %d\nname %s\nfolder %o\ncwd %s\npid %d\n", argc, slash != nullptr ? slash + 1 : argv[0], mode,
               cwd, static_cast<int>(::getpid()));
  std::fclose(f);
  const char* ms = std::getenv("LQG_TEST_CHILD_MS");
  const long wait = ms != nullptr ? std::atol(ms) : 0;
  timespec t{wait / 1000, (wait % 1000) * 1'000'000};
  while (nanosleep(&t, &t) != 0) {
  }
  return 3;
}
