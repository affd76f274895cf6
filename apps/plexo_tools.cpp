// Lists the programs of this build and what each one does.
#include <cstdio>

int main() {
  std::puts("Plexos client platform tools:");
  std::puts("  plexo-tools     this list");
  std::puts("  plexo-convert   converts form documents into pages, makes and reads .pxd files,");
  std::puts("                  prints the source-line pairs of a document's script blocks");
  std::puts("  plexo-broker    the local broker: serves form documents as converted pages");
  std::puts("  plexo-host      shows a form document headless: its frames as PNG and window tree");
  return 0;
}
