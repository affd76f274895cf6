// Reads a transaction request body with the independent Python reader
// (testing/request_body_reader.py) and returns what it printed: one line per part, an
// envelope line after each dataset part, and "closed"; or "reader failed: ..." with its error.
#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "testing/command.h"
#include "testing/temp_dir.h"

namespace testkit {

inline std::string ReadRequestBodyWithPython(std::span<const uint8_t> body, int layout) {
  TempDir dir;
  const std::string path = dir / "body.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(body.data()),
              static_cast<std::streamsize>(body.size()));
  }
  const std::string reader = std::string(PLEXO_SOURCE_DIR) + "/testing/request_body_reader.py";
  const std::string command = "python3 " + reader + " " + std::to_string(layout) + " " + path +
                              " 2>" + (dir / "err.txt") + " || echo FAILED";
  std::string out = RunCommand(command);
  if (out.find("FAILED") != std::string::npos) return "reader failed: " + ReadFile(dir / "err.txt");
  return out;
}

}  // namespace testkit
