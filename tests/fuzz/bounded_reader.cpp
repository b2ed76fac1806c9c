// Fuzz target: the bounded reader driven by a program of reads, skips,
// windows and boxes over an arbitrary file, held against a model of the
// window it should keep: every value read equals the model's bytes, a read
// or skip that does not fit fails the reader for good and moves nothing, a
// window or box never reaches past its parent, and `Fits` never claims more
// than remains, however large the count.
//
// Input: a program length (1 byte), that many operation bytes, then the
// file. An operation's low three bits choose it, its high five bits (and
// for counts, the next file-independent bytes of the program) its size.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/media/BoundedReader.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "bounded_reader: %s\n", what);
    std::abort();
  }
}

// What a reader should be: its window and position over `file`, and
// whether it has failed.
struct Model {
  uint64_t begin, position, end;
  bool ok;
};

uint64_t ModelRead(const std::vector<uint8_t>& file, Model* model, int bytes, bool big_endian) {
  if (!model->ok || static_cast<uint64_t>(bytes) > model->end - model->position) {
    model->ok = false;
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const uint64_t b = file[static_cast<size_t>(model->position) + static_cast<size_t>(big_endian ? i : bytes - 1 - i)];
    value = (value << 8) | b;
  }
  model->position += static_cast<uint64_t>(bytes);
  return value;
}

void Agrees(const BoundedReader& reader, const Model& model) {
  Check(reader.ok() == model.ok, "ok differs from the model");
  if (!model.ok) return;
  Check(reader.position() == model.position && reader.end() == model.end, "window differs from the model");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t program_size = std::min<size_t>(data[0], size - 1);
  const uint8_t* program = data + 1;
  const std::vector<uint8_t> file(data + 1 + program_size, data + size);

  const int fd = memfd_create("bounded_reader", 0);
  if (fd < 0) std::abort();
  if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) std::abort();
  BoundedReader reader = BoundedReader::Open("/proc/self/fd/" + std::to_string(fd));
  Model model{0, 0, file.size(), !file.empty()};
  Agrees(reader, model);
  std::vector<std::pair<BoundedReader, Model>> parents;

  for (size_t pc = 0; pc < program_size; ++pc) {
    const uint8_t op = program[pc] & 7;
    const uint64_t n = program[pc] >> 3;
    switch (op) {
      case 0: Check(reader.U8() == ModelRead(file, &model, 1, true), "U8"); break;
      case 1: Check(reader.Le32() == ModelRead(file, &model, 4, false), "Le32"); break;
      case 2: Check(reader.Be64() == ModelRead(file, &model, 8, true), "Be64"); break;
      case 3: {  // skip n, or n << 40 (far past any file)
        const uint64_t bytes = n < 16 ? n : (n - 15) << 40;
        reader.Skip(bytes);
        if (model.ok && bytes <= model.end - model.position)
          model.position += bytes;
        else
          model.ok = false;
        break;
      }
      case 4: {  // descend into the next n bytes
        const Model before = model;
        BoundedReader part = reader.Take(n);
        if (model.ok && n <= model.end - model.position) {
          model.position += n;
          parents.emplace_back(reader, model);
          reader = part;
          model = Model{before.position, before.position, before.position + n, true};
        } else {
          model.ok = false;
          Check(!part.ok(), "a part past the window");
        }
        break;
      }
      case 5: {  // back to the parent
        if (parents.empty()) break;
        reader = parents.back().first;
        model = parents.back().second;
        parents.pop_back();
        break;
      }
      case 6: {  // counts: never more entries than remain, even huge ones
        const uint64_t count = n < 16 ? n : ~uint64_t{0} >> (n - 16);
        const uint64_t entry = (program[pc] & 0x18) + 1;
        const bool fits = reader.Fits(count, entry);
        Check(!fits || (model.ok && static_cast<unsigned __int128>(count) * entry <= model.end - model.position),
              "Fits claims more than remains");
        break;
      }
      case 7: {  // a box of either format: inside its parent
        Box box;
        const uint64_t end = reader.end();
        if (NextBox(&reader, (n & 1) != 0 ? BoxFormat::kRiff : BoxFormat::kMp4, &box)) {
          Check(box.payload.ok() && box.payload.position() >= model.position && box.payload.end() <= end,
                "a box outside its parent");
          Check(reader.position() >= box.payload.end() && reader.position() <= end, "the parent did not move past it");
          model.position = reader.position();
        } else if (!reader.ok()) {
          model.ok = false;
        } else {
          model.position = reader.position();
        }
        break;
      }
    }
    Agrees(reader, model);
  }
  close(fd);
  return 0;
}
