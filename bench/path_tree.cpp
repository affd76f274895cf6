// Lookups in the runtime's name tree against std::unordered_map holding the same keys.
// The tree's nodes have fixed bucket counts (10 for most registry nodes, 100 for resource
// tables), so large nodes lean on the per-bucket search trees; the final lines print the
// tree's time per lookup over the map's for each size measured in this run.
#include "runtime/base/path_tree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"

namespace {

std::vector<std::u16string> Keys(int count) {
  std::vector<std::u16string> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::string k = "Frame_" + std::to_string(i * 7919 % 100003) + "_w" + std::to_string(i);
    keys.emplace_back(k.begin(), k.end());
  }
  return keys;
}

void BM_PathTreeFindChild(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const auto buckets = static_cast<uint32_t>(state.range(1));
  std::vector<std::u16string> keys = Keys(count);
  CPathTree tree;
  PathTreeNode* root = nullptr;
  PathTreeNode* node = nullptr;
  tree.CreateNode(nullptr, u"ROOT", 10, &root);
  tree.CreateNode(root, u"FFWH", buckets, &node);
  for (int i = 0; i < count; ++i) {
    tree.InsertEntry(node, keys[static_cast<size_t>(i)].c_str(), &keys, 0, 6);
  }
  size_t i = 0;
  for (auto _ : state) {
    PathTreeEntry* e = nullptr;
    benchmark::DoNotOptimize(tree.FindChild(node, keys[i].c_str(), &e));
    benchmark::DoNotOptimize(e);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFind(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::vector<std::u16string> keys = Keys(count);
  std::unordered_map<std::u16string, void*> map;
  for (const auto& k : keys) map.emplace(k, &keys);
  size_t i = 0;
  for (auto _ : state) {
    auto it = map.find(keys[i]);
    benchmark::DoNotOptimize(it);
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PathTreeFindPath(benchmark::State& state) {
  // The converter's typical walk: a three-component path from the root.
  CPathTree tree;
  PathTreeNode* root = nullptr;
  tree.CreateNode(nullptr, u"PLEXOS", 10, &root);
  PathTreeNode* description = nullptr;
  tree.CreateNode(root, u"DESCRIPTION", 10, &description);
  std::vector<std::u16string> keys = Keys(200);
  for (const auto& k : keys) tree.CreateNode(description, k.c_str(), 10, nullptr);
  std::vector<std::u16string> paths;
  for (const auto& k : keys) paths.push_back(u"/PLEXOS/DESCRIPTION/" + k);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.FindPath(paths[i].c_str()));
    if (++i == paths.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

const int kSizes[] = {10, 100, 1000, 10000};

BENCHMARK(BM_PathTreeFindChild)->ArgsProduct({{10, 100, 1000, 10000}, {10, 100}});
BENCHMARK(BM_UnorderedMapFind)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PathTreeFindPath);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
void PrintRatios(const plexo_bench::RatioReporter& r) {
  for (int size : kSizes) {
    const double map = r.Time("BM_UnorderedMapFind/" + std::to_string(size));
    if (map <= 0) continue;
    for (int buckets : {10, 100}) {
      const double tree =
          r.Time("BM_PathTreeFindChild/" + std::to_string(size) + "/" + std::to_string(buckets));
      if (tree <= 0) continue;
      std::printf("ratio path_tree/unordered_map, %d keys, %d buckets: %.2f\n", size, buckets,
                  tree / map);
    }
  }
}

}  // namespace

int main(int argc, char** argv) { return plexo_bench::RunAndPrint(argc, argv, PrintRatios); }
