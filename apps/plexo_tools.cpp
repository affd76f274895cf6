// Lists the programs of this build and what each one does.
#include <cstdio>

int main() {
  std::puts("Plexos client platform tools:");
  std::puts("  plexo-tools     this list");
  return 0;
}
